/*
 * Gives the program's and the data folder's paths and makes, lists and names folders. MakeFolders
 * walks a path separator by separator and creates each missing level. DataFolder builds on it and
 * creates the data folder on every call. ModulePath reads a loaded module's file name into a
 * buffer of the long-path size. ModuleFolder and ProgramFolder cut that name after its last
 * backslash.
 */
#include "base/folders.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>

#include "base/strings.h"

namespace folders {

std::wstring WithBackslash(std::wstring path) {
    if (!str::EndsWith(path, L"\\")) path += L'\\';
    return path;
}

bool MakeFolders(const std::wstring& path) {
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] != L'\\' && path[i] != L'/') continue;
        // Each level keeps its separator, e.g. "C:\a\" then "C:\a\b\".
        std::wstring level = path.substr(0, i + 1);
        // Drive roots ("C:\") and UNC prefixes ("\\", "\\server\") are not folders to make.
        if (level.size() <= 3 && (level.size() < 3 || level[1] == L':')) continue;
        // For UNC paths, levels up to "\\server\share\" (four backslashes) are skipped, so the
        // first folder made is inside the share.
        if (str::StartsWith(path, L"\\\\") && std::count(level.begin(), level.end(), L'\\') <= 4) continue;
        DWORD attrs = GetFileAttributesW(level.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A folder made by someone else between the check and the create counts as made.
        if (!CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

std::wstring DataFolder() {
    wchar_t base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    std::wstring path = std::wstring(base) + L"\\minizum2\\";
    // Called on every request, so the folder is made again if it was deleted.
    MakeFolders(path);
    return path;
}

std::wstring ProgramFolder() { return ModuleFolder(nullptr); }

std::wstring ModulePath(void* module) {
    // 32768 characters is the system's longest path.
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW((HMODULE)module, buf.data(), (DWORD)buf.size());
    // A result equal to the buffer size means the name was cut, so empty is returned.
    buf.resize(n < buf.size() ? n : 0);  // a cut name is no name
    return buf;
}

std::wstring ModuleFolder(void* module) {
    std::wstring path = ModulePath(module);
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void* ModuleOf(const void* address) {
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT the module is not held, so nothing needs freeing; on failure module
    // stays null.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)address, &module);
    return module;
}

std::vector<std::wstring> ListEntries(const std::wstring& folder, const std::wstring& pattern, ListKind kind) {
    std::vector<std::wstring> out;
    std::wstring dir = WithBackslash(folder);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + pattern).c_str(), &fd);
    // No match, or a missing folder, gives an empty list.
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
        // With FilesOnly, any entry with the directory bit is skipped.
        if (kind == ListKind::FilesOnly && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        out.push_back(dir + fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return out;
}

}  // namespace folders
