/*
 * Reads the Global section of config.ini afresh on each call to pick the folders and server base
 * addresses, falling back to built-in defaults.
 */
#include "shell/settings.h"

#include "base/folders.h"
#include "base/reg_key.h"
#include "base/strings.h"

namespace folders {

std::wstring InstallFolder() {
    std::wstring install = ReadProductValue(L"Install");
    // An empty or missing registry value falls back to the program folder.
    return install.empty() ? ProgramFolder() : install;
}

std::wstring DownloadFolder() {
    std::wstring path = GlobalSettings().getString(L"DownloadPath", DataFolder() + L"download\\");
    path = WithBackslash(path);
    // The path is returned even when MakeFolders cannot create it.
    MakeFolders(path);
    return path;
}

std::wstring BackupFolder() {
    // Works like DownloadFolder, but the key is the lower-case backuppath.
    std::wstring path = WithBackslash(GlobalSettings().getString(L"backuppath", DataFolder() + L"backup\\"));
    MakeFolders(path);
    return path;
}

}  // namespace folders

IniSection GlobalSettings() { return IniSection(folders::DataFolder() + L"config.ini", L"Global"); }

static std::wstring ServerSetting(const wchar_t* key, const wchar_t* def) {
    std::wstring base = GlobalSettings().getString(key, def);
    while (str::EndsWith(base, L"/")) base.pop_back();
    return base;
}

std::wstring ApiServer() { return ServerSetting(L"ApiServer", L"http://api.minizum.example"); }
std::wstring WebServer() { return ServerSetting(L"WebServer", L"http://www.minizum.example"); }
std::wstring VideoServer() { return ServerSetting(L"VideoServer", L"http://video.minizum.example"); }
std::wstring StatServer() { return ServerSetting(L"StatServer", L"http://stat.minizum.example"); }
