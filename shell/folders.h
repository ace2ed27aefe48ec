// Where the program keeps its files, and the settings file "config.ini" in the data folder.
#pragma once
#include <string>
#include <vector>

#include "shell/ini_section.h"

namespace folders {

std::wstring DataFolder();      // local application data + "\minizum2\", created
std::wstring ProgramFolder();   // the executable's folder with its last backslash, or empty
std::wstring InstallFolder();   // registry "Install", else the program folder
std::wstring DownloadFolder();  // "DownloadPath" of config.ini, with a backslash, created

// Makes every missing level of `path` up to its last "\" or "/"; a last part without a
// following separator is not created. False at the first level that cannot be made.
bool MakeFolders(const std::wstring& path);

enum class ListKind { All, FilesOnly };
// Full paths ("folder\name") of the entries matching `pattern`, without "." and "..".
std::vector<std::wstring> ListEntries(const std::wstring& folder, const std::wstring& pattern, ListKind kind);

// Appends a backslash unless the text already ends with one.
std::wstring WithBackslash(std::wstring path);

}  // namespace folders

// Section "Global" of the settings file.
IniSection GlobalSettings();

// Server addresses, read afresh at each use; each is a base address without a trailing slash.
std::wstring ApiServer();    // catalogue API, also the address of the "pcid" cookie
std::wstring WebServer();    // catalogue pages
std::wstring VideoServer();  // video catalogue
std::wstring StatServer();   // statistics sink
