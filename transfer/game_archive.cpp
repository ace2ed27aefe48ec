/*
 * Unpacks game archives and makes the choices that follow. Unpack first scans every member name
 * with FindUnsafeMember and refuses the archive before anything is written. UnpackAll then walks
 * the members again: it checks each target's length and resolved location, makes folders for names
 * ending in a separator, and copies files while a running byte total guards the size limit. Every
 * failure goes through Fail, which logs the archive and the reason and passes the result on.
 */
#include "transfer/game_archive.h"

#include <windows.h>

#include <algorithm>

#include "base/handles.h"
#include "base/strings.h"
#include "base/folders.h"
#include "base/ini_section.h"
#include "base/log.h"
#include "transfer/zip_members.h"

namespace game {

namespace {

// True when `path`, made absolute, stays under `folder`.
bool IsInside(const std::wstring& path, const std::wstring& folder) {
    wchar_t full[MAX_PATH * 2];
    // Resolving the full path collapses "." and "..", so the prefix test sees where the file would
    // really land.
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    // A zero return means failure, and one at or above the buffer size means the path did not fit;
    // either case counts as outside.
    if (n == 0 || n >= MAX_PATH * 2) return false;
    std::wstring f(full, n);
    return str::StartsWithNoCase(f, folder);
}

UnpackResult FromCopy(zipread::CopyResult r) {
    switch (r) {
        case zipread::CopyResult::Ok: return UnpackResult::Ok;
        case zipread::CopyResult::TooLarge: return UnpackResult::TooLarge;
        case zipread::CopyResult::DiskFull: return UnpackResult::DiskFull;
        // A failed copy and a cancelled copy both report plain Failed.
        case zipread::CopyResult::Failed:
        case zipread::CopyResult::Cancelled: break;
    }
    return UnpackResult::Failed;
}

UnpackResult Fail(const std::wstring& archive, UnpackResult result, const std::wstring& what) {
    zlog::Error(str::Format(L"unpacking %ls failed: %ls", archive.c_str(), what.c_str()));
    return result;
}

// The first member whose name could leave the work folder, or false when all are safe.
bool FindUnsafeMember(unzFile zip, std::wstring* unsafe) {
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        std::string raw;
        // An unreadable header is left for UnpackAll, which fails the archive with its own
        // message.
        if (!zipread::CurrentMember(zip, &info, &raw)) return false;  // the unpacking pass reports it
        std::wstring name = zipread::MemberName(raw, info.flag);
        if (!zipread::IsSafeMemberName(name)) {
            *unsafe = name;
            return true;
        }
    }
    return false;
}

UnpackResult UnpackAll(const std::wstring& archive, unzFile zip, const std::wstring& folder, uint64_t maxBytes) {
    uint64_t written = 0;
    for (int at = unzGoToFirstFile(zip); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip)) {
        // Only the end-of-list code ends the loop normally; any other non-OK code met while moving
        // through the directory fails the archive.
        if (at != UNZ_OK) return Fail(archive, UnpackResult::Failed, str::Format(L"zip directory unreadable (%d)", at));
        unz_file_info64 info;
        std::string raw;
        if (!zipread::CurrentMember(zip, &info, &raw)) return Fail(archive, UnpackResult::Failed, L"a member's header is unreadable");
        std::wstring name = zipread::MemberName(raw, info.flag);
        if (!zipread::IsSafeMemberName(name)) return Fail(archive, UnpackResult::UnsafeName, L"member " + name + L" is unsafe");
        // Zip names use "/"; Windows separators are needed for the target path and for the folder
        // test below.
        std::replace(name.begin(), name.end(), L'/', L'\\');
        std::wstring target = folder + name;
        if (target.size() >= MAX_PATH) {
            return Fail(archive, UnpackResult::NameTooLong,
                        str::Format(L"a member's name of %llu bytes does not fit a Windows path under %ls", (unsigned long long)raw.size(),
                                    folder.c_str()));
        }
        // This is a second guard after the name check: the resolved target must still start with
        // the work folder.
        if (!IsInside(target, folder)) return Fail(archive, UnpackResult::Failed, L"member " + name + L" leaves the folder");
        // A member whose name ends with a separator is a folder entry, so it is created and
        // nothing is copied.
        if (name.back() == L'\\') {
            if (!folders::MakeFolders(target))
                return Fail(archive, UnpackResult::Failed,
                            L"folder " + target + L" cannot be made: " + str::Utf8ToWide(zlog::ErrorText(GetLastError())));
            continue;
        }
        // `written` lives across the loop, so the limit counts all members together rather than
        // each one alone.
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
    std::wstring unsafe;
    if (FindUnsafeMember(zip.get(), &unsafe)) {
        zlog::Refused(str::Format(L"archive %ls: member name \"%ls\" could leave its folder (\"..\", \":\", a drive, "
                                  L"a leading \"/\", a \"\\\" or a device name)",
                                  archive.c_str(), unsafe.c_str()));
        return UnpackResult::UnsafeName;
    }
    return UnpackAll(archive, zip.get(), folder, maxBytes);
}

std::wstring ChooseDataEntry(const std::vector<std::wstring>& entries) {
    for (const std::wstring& entry : entries) {
        // Listing order decides: with the entries ".../application.apk" and ".../com.x.y", the
        // second is the data pack.
        if (entry.find(L"application.apk") == std::wstring::npos) return entry;
    }
    return std::wstring();
}

std::vector<std::string> DataPushTargets(int sdkLevel, const std::string& dataPath) {
    // For example, level 19 with "/sdcard/Android/obb/com.x" gives two targets, the fixed one
    // first; level 16, or a path without "/obb", gives only the path itself.
    if (sdkLevel >= 17 && dataPath.find("/obb") != std::string::npos) return {"/mnt/shell/emulated/obb", dataPath};
    return {dataPath};
}

int ParseSdkLevel(const char* answer) {
    if (!answer) return 0;
    // The narrow answer is widened before its leading number is read, so "19\r\n" yields 19 and
    // text without leading digits yields 0.
    return ParseLeadingInt(str::AnsiToWide(answer));
}

}  // namespace game
