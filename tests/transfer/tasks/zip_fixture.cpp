/*
 * Writes a zip with minizip through its Win32 wide-character file functions, so wide scratch paths
 * open. Each member is opened, written and closed in turn under its name exactly as given, and
 * once a step fails the remaining calls are skipped, while the archive is still closed.
 */
#include "tests/transfer/tasks/zip_fixture.h"

#include <minizip/zip.h>
// after zip.h, which brings the zlib macros it uses
#include <minizip/iowin32.h>

bool WriteZip(const std::wstring& path, const std::vector<ZipMember>& members, bool compress) {
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip) return false;
    bool ok = true;
    for (const ZipMember& m : members) {
        zip_fileinfo info = {};
        // Method 0 stores the data uncompressed.
        int method = compress ? Z_DEFLATED : 0;
        // Bit 11 of the general-purpose flags is the zip format's UTF-8 name flag.
        uLong flags = m.utf8Name ? (1 << 11) : 0;
        // A negative window size makes zlib write raw deflate data, as zip members require.
        ok = ok && zipOpenNewFileInZip4(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                        Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                        nullptr, 0, 0, flags) == ZIP_OK;
        // Empty members, such as folder entries, get no write call.
        ok = ok && (m.data.empty() || zipWriteInFileInZip(zip, m.data.data(), (unsigned)m.data.size()) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose is called even after a failed member, and the result is true only when both
    // succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}
