/*
 * Opens an APK through minizip using the wide-character Win32 file functions, then reads one named
 * member at a time into a string. Open must succeed before Read does anything, and the zip handle
 * it stores is kept until the destructor closes it.
 */
#include "tools/aapt/apk_file.h"

#include <windows.h>

// unzip.h first: iowin32.h needs its declarations.
#include <minizip/unzip.h>

#include <minizip/iowin32.h>

namespace aapt {

ApkFile::~ApkFile() {
    if (zip_) unzClose(zip_);
}

ApkFile::Status ApkFile::Open(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path or a directory is reported as kCannotOpen before minizip runs, so kNotZip is
    // left for a file that exists but does not open as a zip archive.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kCannotOpen;
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);  // wide paths: Chinese and other non-ANSI names open too
    zip_ = unzOpen2_64(path.c_str(), &io);
    return zip_ ? kOk : kNotZip;
}

bool ApkFile::Read(const char* name, std::string* out, size_t limit) const {
    out->clear();
    // The third argument makes the name lookup case-sensitive. A successful lookup also makes that
    // member the archive's current file for the calls below.
    if (!zip_ || unzLocateFile(zip_, name, 1) != UNZ_OK) return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > limit || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    char buf[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof(buf))) > 0) {
        if (out->size() + size_t(n) > limit) break;  // the header lied about the size
        out->append(buf, size_t(n));
    }
    bool crcOk = unzCloseCurrentFile(zip_) == UNZ_OK;
    // n is 0 only when the member was read to its end. A read error (negative n), a stop at the
    // limit (positive n) or a failed check at close all return false.
    return n == 0 && crcOk;
}

}  // namespace aapt
