/*
 * Deletes folder trees only inside a folder the program owns. Both paths are first made canonical,
 * and the target must lie strictly below the root. The target must exist. No level from the target
 * up to the root may be a link, and the target must be a folder. Only then does the recursive walk
 * delete entries. Links found inside are removed as links and never entered. A refusal is logged
 * and deletes nothing. A failed delete keeps the system's code of the first failing step.
 */
#include "base/folder_delete.h"

#include <windows.h>

#include "base/log.h"
#include "base/strings.h"

namespace folders {

namespace {

// "\\?\" and "\\.\" paths skip normal path parsing, so they never count as inside.
bool IsDevicePath(const std::wstring& p) { return str::StartsWith(p, L"\\\\?\\") || str::StartsWith(p, L"\\\\.\\"); }

// A ":" anywhere but after a drive letter names a stream, not a folder.
bool HasStreamName(const std::wstring& p) {
    size_t colon = p.find(L':');
    if (colon == std::wstring::npos) return false;
    // Examples: "C:\a" has its only colon at 1 and passes; "C:\a:s" has a second colon and "a:b" a
    // colon at 2, so both are stream names.
    return colon != 1 || p.find(L':', 2) != std::wstring::npos;
}

std::wstring WithoutTrailingBackslash(std::wstring p) {
    while (p.size() > 1 && p.back() == L'\\' && !(p.size() == 3 && p[1] == L':')) p.pop_back();
    return p;
}

// INVALID_FILE_ATTRIBUTES has every bit set, reparse bit included, so it must be excluded first.
bool IsLink(DWORD attrs) { return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT); }

DeleteResult Refuse(const std::wstring& folder, const std::wstring& root, const wchar_t* why) {
    zlog::Refused(str::Format(L"deleting folder %ls (owned root %ls): %ls", folder.c_str(), root.c_str(), why));
    DeleteResult r;
    r.outcome = DeleteResult::Refused;
    return r;
}

DWORD ClearAttributes(const std::wstring& path, DWORD attrs) {
    // Read-only, hidden and system bits are cleared because a read-only file or folder makes the
    // delete calls fail.
    if (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesW(path.c_str(), attrs & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    return 0;
}

// A link (to a folder or a file) goes as a link: removing it never touches what it points to.
DWORD RemoveLink(const std::wstring& path, DWORD attrs) {
    ClearAttributes(path, attrs);
    // A linked folder goes with RemoveDirectoryW; when that fails, or for a file link, DeleteFileW
    // is tried.
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(path.c_str())) return 0;
    if (DeleteFileW(path.c_str())) return 0;
    return GetLastError();
}

// Deletes the contents of `folder` (no trailing "\") and the folder; the system's code of the
// first step that failed, or 0. The caller checked that `folder` is no link.
DWORD DeleteTree(const std::wstring& folder, DotNames dots) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    // An unreadable or vanished folder gives its system code at once.
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = 0;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        // Kept dot entries give no error, but the folder is then not empty and the final
        // RemoveDirectoryW fails with the system's code.
        if (dots == DotNames::Keep && name[0] == L'.') continue;
        std::wstring entry = folder + L"\\" + name;
        DWORD attrs = fd.dwFileAttributes;
        DWORD e = 0;
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            e = RemoveLink(entry, attrs);
        } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
            e = DeleteTree(entry, dots);
        } else {
            ClearAttributes(entry, attrs);
            if (!DeleteFileW(entry.c_str())) e = GetLastError();
        }
        // Only the first entry's error is kept; later ones are dropped.
        if (e && !error) error = e;
        // Keep going: the rest is deleted even when one entry stays.
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    // The folder itself is only removed once every entry went.
    if (error) return error;
    DWORD attrs = GetFileAttributesW(folder.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) ClearAttributes(folder, attrs);
    return RemoveDirectoryW(folder.c_str()) ? 0 : GetLastError();
}

}  // namespace

std::wstring CanonicalPath(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    // The first call returns the size needed, terminator included.
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return std::wstring();
    std::wstring full(need, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    // A result at or above the size means the answer changed between the two calls, so the path is
    // treated as unmakeable.
    if (n == 0 || n >= need) return std::wstring();
    full.resize(n);
    DWORD longNeed = GetLongPathNameW(full.c_str(), nullptr, 0);
    // GetLongPathNameW fails for a path that does not exist; the full path is then kept with any
    // short names.
    if (longNeed > 0) {
        std::wstring longer(longNeed, L'\0');
        DWORD m = GetLongPathNameW(full.c_str(), longer.data(), longNeed);
        if (m > 0 && m < longNeed) full = longer.substr(0, m);
    }
    return WithoutTrailingBackslash(full);
}

bool IsStrictlyInside(const std::wstring& target, const std::wstring& root) {
    if (target.empty() || root.empty()) return false;
    if (IsDevicePath(target) || IsDevicePath(root) || HasStreamName(target) || HasStreamName(root)) return false;
    // The trailing backslash keeps "C:\dl\game2" from counting as inside "C:\dl\game".
    std::wstring head = root.back() == L'\\' ? root : root + L"\\";
    // The target must be longer than root plus "\", so the root itself is never inside.
    return target.size() > head.size() && str::StartsWithNoCase(target, head);
}

DeleteResult DeleteOwnedFolder(const std::wstring& folder, const std::wstring& ownedRoot, DotNames dots) {
    std::wstring target = CanonicalPath(folder), root = CanonicalPath(ownedRoot);
    if (!IsStrictlyInside(target, root)) return Refuse(folder, ownedRoot, L"it does not lie inside the owned folder");
    DeleteResult r;
    // A missing target is reported as Missing with the system's code, not refused, so callers
    // treat it as gone.
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        r.outcome = DeleteResult::Missing;
        r.error = GetLastError();
        return r;
    }
    // Every level from the target up to (not including) the root: a link there would lead the
    // delete somewhere else.
    for (std::wstring level = target; level.size() > root.size(); level = level.substr(0, level.rfind(L'\\'))) {
        if (IsLink(GetFileAttributesW(level.c_str())))
            return Refuse(folder, ownedRoot, (L"it passes through the link " + level).c_str());
    }
    // The target exists, so the attributes are real bits here and not INVALID_FILE_ATTRIBUTES.
    if (!(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
        return Refuse(folder, ownedRoot, L"it is a file, not a folder");
    r.error = DeleteTree(target, dots);
    if (r.error == 0) {
        r.outcome = DeleteResult::Deleted;
    } else {
        r.outcome = DeleteResult::Failed;
        // The error is logged here; the caller gets Failed and the code.
        zlog::Error(str::Format(L"folder %ls cannot be deleted whole: %hs", target.c_str(), zlog::ErrorText(r.error).c_str()));
    }
    return r;
}

}  // namespace folders
