/*
 * Wraps minizip's unzip API, using the Win32 64-bit file functions so that wide paths open. The
 * helpers read the current member's header and whole raw name, judge whether a name stays inside a
 * folder, turn a raw name into text, and copy one member to a file. The copy has a shared byte
 * cap, a cancel event, and a disk-full result. The caller positions the current member before
 * calling CurrentMember or CopyCurrent.
 */
#include "transfer/zip_members.h"

#include <windows.h>

// after unzip.h, which brings the zlib macros it uses
#include <minizip/iowin32.h>

#include "base/folders.h"
#include "base/handles.h"
#include "base/strings.h"
#include "transfer/file_names.h"

namespace zipread {

namespace {

// Bit 0 of a member's zip flags marks encrypted data; bit 11 marks UTF-8 names.
constexpr uLong kEncrypted = 1;
constexpr uLong kUtf8Names = 1 << 11;
// Members are read and written in 64 KiB chunks.
constexpr int kChunk = 64 * 1024;

}  // namespace

UniqueZip Open(const std::wstring& archive) {
    zlib_filefunc64_def io;
    // The Win32 wide-name functions let the path go to unzOpen2_64 as wchar_t text.
    fill_win32_filefunc64W(&io);
    return UniqueZip(unzOpen2_64(archive.c_str(), &io));
}

// Checks the name part by part, as split at "/". For example, "a/../x" fails at "..", "a//b" fails
// at its empty part, and "data/" loses its last "/" and passes as "data".
bool IsSafeMemberName(std::wstring_view name) {
    if (name.empty() || name[0] == L'/') return false;
    std::wstring_view rest = name;
    if (rest.back() == L'/') rest.remove_suffix(1);  // a folder entry
    while (true) {
        size_t slash = rest.find(L'/');
        std::wstring_view part = rest.substr(0, slash);
        if (part.empty() || part == L"." || part == L"..") return false;
        for (wchar_t c : part) {
            // Rejects control characters and every character in the list, which includes "\\" and
            // ":".
            if (c < 0x20 || wcschr(L"\\:<>\"|?*", c)) return false;
        }
        // A part such as "x." or "x " fails, because Windows would store it as "x".
        if (part.back() == L'.' || part.back() == L' ') return false;
        if (IsReservedDeviceName(part)) return false;
        if (slash == std::wstring_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// The first call only learns size_filename. The second fills a string sized exactly to it, which
// needs no terminator.
bool CurrentMember(unzFile archive, unz_file_info64* info, std::string* raw) {
    if (unzGetCurrentFileInfo64(archive, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    raw->assign(info->size_filename, '\0');
    // A zero-length name leaves raw empty and still counts as read.
    if (info->size_filename == 0) return true;
    return unzGetCurrentFileInfo64(archive, info, &(*raw)[0], info->size_filename, nullptr, 0, nullptr, 0) == UNZ_OK;
}

std::wstring MemberName(const std::string& raw, uLong flags) {
    return (flags & kUtf8Names) ? str::Utf8ToWide(raw) : str::AnsiToWide(raw);
}

bool IsEncrypted(const unz_file_info64& info) { return (info.flag & kEncrypted) != 0; }

// Makes folders, creates or truncates the file, opens the member, then loops: check cancel, read,
// add to the count, check the cap, write.
CopyResult CopyCurrent(unzFile archive, const std::wstring& target, uint64_t& written, uint64_t maxBytes,
                       HANDLE cancel) {
    if (!folders::MakeFolders(target)) return CopyResult::Failed;
    UniqueFile out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return CopyResult::Failed;
    if (unzOpenCurrentFile(archive) != UNZ_OK) return CopyResult::Failed;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    CopyResult result = CopyResult::Ok;
    for (;;) {
        // A zero timeout only looks at the event and never waits.
        if (cancel && WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) {
            result = CopyResult::Cancelled;
            break;
        }
        int n = unzReadCurrentFile(archive, buf.get(), kChunk);
        // A read of 0 ends the member; a negative value is a read error.
        if (n == 0) break;
        if (n < 0) {
            result = CopyResult::Failed;
            break;
        }
        // `written` is added to and never reset, so a caller passing one counter for every member
        // caps the whole archive.
        written += (uint64_t)n;
        // The chunk that crosses the cap is never written. For example, with a cap of 100,000 and
        // 90,000 counted, a 65,536-byte chunk gives 155,536 and TooLarge.
        if (written > maxBytes) {
            result = CopyResult::TooLarge;
            break;
        }
        DWORD done = 0;
        if (!WriteFile(out.Get(), buf.get(), (DWORD)n, &done, nullptr) || done != (DWORD)n) {
            DWORD error = GetLastError();
            bool full = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
            result = full ? CopyResult::DiskFull : CopyResult::Failed;
            break;
        }
    }
    // A checksum mismatch shows once the member was read to its end.
    int closed = unzCloseCurrentFile(archive);
    // A close error only turns Ok into Failed; an earlier result keeps its own kind.
    if (result == CopyResult::Ok && closed != UNZ_OK) result = CopyResult::Failed;
    return result;
}

}  // namespace zipread
