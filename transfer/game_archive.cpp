#include "transfer/game_archive.h"

#include <windows.h>

#include "base/handles.h"
#include "base/strings.h"
#include "base/folders.h"
#include "base/ini_section.h"
#include "base/log.h"
#include "transfer/zip_members.h"

namespace game {

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// One pass of the cleaning rules; true when something was dropped.
bool CleanOnce(std::wstring& name) {
    if (name.size() >= 2 && iswalpha(name[0]) && name[1] == L':') {
        name.erase(0, 2);
        return true;
    }
    if (!name.empty() && IsSep(name[0])) {
        name.erase(0, 1);
        return true;
    }
    for (size_t i = 0; i + 3 < name.size(); i++) {
        if (IsSep(name[i]) && name[i + 1] == L'.' && name[i + 2] == L'.' && IsSep(name[i + 3])) {
            name.erase(0, i + 4);
            return true;
        }
    }
    // A name that begins with ".." climbs out just the same.
    if (name.size() >= 3 && name[0] == L'.' && name[1] == L'.' && IsSep(name[2])) {
        name.erase(0, 3);
        return true;
    }
    return false;
}

}  // namespace

std::wstring CleanMemberName(std::wstring name) {
    while (CleanOnce(name)) {
    }
    // Nothing like "..\" is left anywhere; only a last part ".." could still climb out.
    size_t n = name.size();
    if (name == L".." || (n >= 3 && IsSep(name[n - 3]) && name[n - 2] == L'.' && name[n - 1] == L'.')) {
        return std::wstring();
    }
    return name;
}

namespace {

// True when `path`, made absolute, stays under `folder`.
bool IsInside(const std::wstring& path, const std::wstring& folder) {
    wchar_t full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return false;
    std::wstring f(full, n);
    return str::StartsWithNoCase(f, folder);
}

UnpackResult FromCopy(zipread::CopyResult r) {
    switch (r) {
        case zipread::CopyResult::Ok: return UnpackResult::Ok;
        case zipread::CopyResult::TooLarge: return UnpackResult::TooLarge;
        case zipread::CopyResult::DiskFull: return UnpackResult::DiskFull;
        case zipread::CopyResult::Failed: break;
    }
    return UnpackResult::Failed;
}

UnpackResult Fail(const std::wstring& archive, UnpackResult result, const std::wstring& what) {
    zlog::Error(str::Format(L"unpacking %ls failed: %ls", archive.c_str(), what.c_str()));
    return result;
}

UnpackResult UnpackAll(const std::wstring& archive, unzFile zip, const std::wstring& folder, uint64_t maxBytes) {
    uint64_t written = 0;
    for (int at = unzGoToFirstFile(zip); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip)) {
        if (at != UNZ_OK) return Fail(archive, UnpackResult::Failed, str::Format(L"zip directory unreadable (%d)", at));
        unz_file_info64 info;
        std::string raw;
        if (!zipread::CurrentMember(zip, &info, &raw)) return Fail(archive, UnpackResult::Failed, L"a member's header is unreadable");
        std::wstring name = CleanMemberName(zipread::MemberName(raw, info.flag));
        if (name.empty()) continue;  // a bare root or parent entry: nothing to make
        std::wstring target = folder + name;
        if (target.size() >= MAX_PATH) {
            return Fail(archive, UnpackResult::NameTooLong,
                        str::Format(L"a member's name of %llu bytes does not fit a Windows path under %ls", (unsigned long long)raw.size(),
                                    folder.c_str()));
        }
        if (!IsInside(target, folder)) return Fail(archive, UnpackResult::Failed, L"member " + name + L" leaves the folder");
        if (IsSep(name.back())) {
            if (!folders::MakeFolders(target))
                return Fail(archive, UnpackResult::Failed,
                            L"folder " + target + L" cannot be made: " + str::Utf8ToWide(zlog::ErrorText(GetLastError())));
            continue;
        }
        UnpackResult r = FromCopy(zipread::CopyCurrent(zip, target, written, maxBytes));
        if (r == UnpackResult::TooLarge)
            return Fail(archive, r, str::Format(L"it unpacks to more than %llu bytes", (unsigned long long)maxBytes));
        if (r != UnpackResult::Ok) {
            return Fail(archive, r, L"member " + name + L" to " + target + L": " +
                                        str::Utf8ToWide(zlog::ErrorText(GetLastError())));
        }
    }
    return UnpackResult::Ok;
}

}  // namespace

UnpackResult Unpack(const std::wstring& archive, const std::wstring& folder, uint64_t maxBytes) {
    zipread::UniqueZip zip = zipread::Open(archive);
    if (!zip) return Fail(archive, UnpackResult::Failed, L"not a readable zip archive");
    return UnpackAll(archive, zip.get(), folder, maxBytes);
}

std::wstring ChooseDataEntry(const std::vector<std::wstring>& entries) {
    for (const std::wstring& entry : entries) {
        if (entry.find(L"application.apk") == std::wstring::npos) return entry;
    }
    return std::wstring();
}

std::vector<std::string> DataPushTargets(int sdkLevel, const std::string& dataPath) {
    if (sdkLevel >= 17 && dataPath.find("/obb") != std::string::npos) return {"/mnt/shell/emulated/obb", dataPath};
    return {dataPath};
}

int ParseSdkLevel(const char* answer) {
    if (!answer) return 0;
    return ParseLeadingInt(str::AnsiToWide(answer));
}

bool DeleteFolder(const std::wstring& folder) {
    std::wstring dir = folders::WithBackslash(folder);
    for (const std::wstring& entry : folders::ListEntries(dir, L"*", folders::ListKind::All)) {
        DWORD attrs = GetFileAttributesW(entry.c_str());
        // A link to a folder is removed as a link; what it points to stays.
        if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
            DeleteFolder(entry);
        } else {
            if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(entry.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
            if (!DeleteFileW(entry.c_str())) RemoveDirectoryW(entry.c_str());
        }
    }
    if (RemoveDirectoryW(dir.c_str())) return true;
    DWORD error = GetLastError();
    if (GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    zlog::Error(str::Format(L"folder %ls cannot be deleted: %hs", dir.c_str(), zlog::ErrorText(error).c_str()));
    return false;
}

}  // namespace game
