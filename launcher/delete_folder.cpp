/*
 * Deletes a folder tree depth first, clearing attributes before each file or folder goes. A
 * reparse-point folder is removed as a link without entering it. Entries whose names start with a
 * dot are skipped, so a folder holding one is left, and its removal fails. The first error stops
 * the walk and is returned; 0 means the whole tree went.
 */
#include "launcher/delete_folder.h"

static std::wstring WithoutBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\') path.pop_back();
    return path;
}

static DWORD RemoveFolder(const std::wstring& folder) {
    if (!SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL) || !RemoveDirectoryW(folder.c_str()))
        return GetLastError();
    return 0;
}

static DWORD DeleteOneFile(const std::wstring& file) {
    if (!SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL) || !DeleteFileW(file.c_str()))
        return GetLastError();
    return 0;
}

DWORD DeleteFolderWithContents(const std::wstring& folderPath) {
    std::wstring folder = WithoutBackslash(folderPath);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = 0;
    do {
        if (fd.cFileName[0] == L'.') continue;  // ".", ".." and every other dot-name stay
        std::wstring entry = folder + L"\\" + fd.cFileName;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) error = DeleteOneFile(entry);
        else if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) error = RemoveFolder(entry);
        else error = DeleteFolderWithContents(entry);
    } while (!error && FindNextFileW(find, &fd));
    // The loop also ends when FindNextFileW fails; only ERROR_NO_MORE_FILES means the listing
    // finished.
    if (!error && GetLastError() != ERROR_NO_MORE_FILES) error = GetLastError();
    FindClose(find);
    return error ? error : RemoveFolder(folder);
}
