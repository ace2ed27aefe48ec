// Which run the main program's command line asks for. Switches are found by case-sensitive
// substring search, in this order: "--assoc", "--disassoc", "--open-apk-file".
#pragma once
#include <string>

enum class StartupRun { Assoc, Disassoc, ApkFile, Normal };

StartupRun ChooseRun(const std::wstring& cmdLine);

// The file text of the APK file run, from a command line such as
//   "--open-apk-file" "C:\a b\c.apk"
// Pieces split at blanks, trimmed, empty ones dropped, double quotes removed; every piece after
// the first one equal to "--open-apk-file" is appended followed by one blank ("C:\a b\c.apk ").
// False when no piece equals the switch exactly (as in "--open-apk-file=x.apk").
bool ApkFileFromCommandLine(const std::wstring& cmdLine, std::wstring* fileText);
