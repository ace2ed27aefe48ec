// The settings of the program: the settings file "config.ini" in the data folder (section
// "Global"), the server addresses and the folders the settings choose. Read afresh at each use.
#pragma once
#include <string>

#include "base/ini_section.h"

namespace folders {

std::wstring InstallFolder();   // registry "Install", else the program folder
std::wstring DownloadFolder();  // "DownloadPath" of config.ini, with a backslash, created
std::wstring BackupFolder();    // "backuppath" of config.ini (default <data folder>\backup\), with a backslash, created

}  // namespace folders

// Section "Global" of the settings file.
IniSection GlobalSettings();

// Server addresses, read afresh at each use; each is a base address without a trailing slash.
std::wstring ApiServer();    // catalogue API, also the address of the "pcid" cookie
std::wstring WebServer();    // catalogue pages
std::wstring VideoServer();  // video catalogue
std::wstring StatServer();   // statistics sink
