// Where the program keeps its files, and making and listing folders.
#pragma once
#include <string>
#include <vector>


namespace folders {

std::wstring DataFolder();      // local application data + "\minizum2\", created
std::wstring ProgramFolder();   // the executable's folder with its last backslash, or empty
// The full file name of a loaded module (a DLL, or null for the executable); empty on failure.
std::wstring ModulePath(void* module);
// The folder of a loaded module (a DLL, or null for the executable), with its last backslash.
std::wstring ModuleFolder(void* module);
// The module that holds `address` (code or data of this program or of a DLL), or null.
void* ModuleOf(const void* address);

// Makes every missing level of `path` up to its last "\" or "/"; a last part without a
// following separator is not created. False at the first level that cannot be made.
bool MakeFolders(const std::wstring& path);

enum class ListKind { All, FilesOnly };
// Full paths ("folder\name") of the entries matching `pattern`, without "." and "..".
std::vector<std::wstring> ListEntries(const std::wstring& folder, const std::wstring& pattern, ListKind kind);

// Appends a backslash unless the text already ends with one.
std::wstring WithBackslash(std::wstring path);

}  // namespace folders

