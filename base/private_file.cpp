/*
 * Writes small files whole through a temporary sibling that only the current user can access, and
 * reads files back with a size cap. UserOnlySddl turns the user SID from the process token into an
 * SDDL string. WriteAtomically converts that string into a security descriptor and applies it when
 * creating the temporary file. It then renames the temporary file over the target. ReadCapped
 * reads in 16 KB chunks and gives up as soon as the total would pass the cap.
 */
#include "base/private_file.h"

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"

namespace private_file {

// "D:P(A;;FA;;;S-1-5-21-...)": full access for the current user, nothing inherited, nobody else.
static std::wstring UserOnlySddl() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return L"";
    UniqueHandle token(raw);
    DWORD size = 0;
    // The first call passes no buffer and only reports the size that TOKEN_USER needs.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return L"";
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return L"";
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(((TOKEN_USER*)buffer.data())->User.Sid, &sid)) return L"";
    std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    return sddl;
}

bool WriteAtomically(const std::wstring& path, const std::string& bytes, std::string* why) {
    std::wstring sddl = UserOnlySddl();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
        *why = "the user's access list cannot be made: " + zlog::ErrorText(GetLastError());
        return false;
    }
    // The descriptor was allocated by the system; this frees it with LocalFree on every return
    // below.
    std::unique_ptr<void, decltype(&LocalFree)> hold(sd, &LocalFree);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
    std::wstring tmp = path + L".tmp";
    {
        // Share mode 0 keeps others out while writing. CREATE_ALWAYS truncates any existing .tmp
        // file.
        UniqueFile file(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            *why = "cannot create " + str::WideToUtf8(tmp) + ": " + zlog::ErrorText(GetLastError());
            return false;
        }
        DWORD written = 0;
        // Empty content skips WriteFile and leaves an empty file.
        bool ok = bytes.empty() || (WriteFile(file.Get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
                                    written == bytes.size());
        if (ok) ok = FlushFileBuffers(file.Get()) != FALSE;
        if (!ok) {
            *why = "cannot write " + str::WideToUtf8(tmp) + ": " + zlog::ErrorText(GetLastError());
            // The handle is closed before deleting, since the file was opened without delete
            // sharing.
            file.Reset();
            DeleteFileW(tmp.c_str());
            return false;
        }
    }
    // The rename runs only after the block closed the handle. Write-through makes the call return
    // only once the move reaches the disk.
    if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = "cannot replace " + str::WideToUtf8(path) + ": " + zlog::ErrorText(GetLastError());
        DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

ReadResult ReadCapped(const std::wstring& path, size_t cap, std::string* out) {
    out->clear();
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD e = GetLastError();
        // Only "not found" errors count as Missing; access or sharing errors are Failed.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ReadResult::Missing : ReadResult::Failed;
    }
    std::vector<char> chunk(16384);
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(file.Get(), chunk.data(), (DWORD)chunk.size(), &got, nullptr)) {
            out->clear();
            return ReadResult::Failed;
        }
        if (got == 0) break;
        // With a cap of 10000 and a 16384-byte file, the first chunk already exceeds the cap, so
        // nothing is kept. A file of exactly `cap` bytes is Ok.
        if (out->size() + got > cap) {
            out->clear();
            return ReadResult::TooLarge;
        }
        out->append(chunk.data(), got);
    }
    return ReadResult::Ok;
}

}  // namespace private_file
