// What the launcher does for its command line (the text after the program name).
#pragma once
#include <string>

enum class LauncherCommand { Launch, Uninstall, OpenFile, AddAutorun, RemoveAutorun, AddFileType, RemoveFileType };

struct LauncherChoice {
    LauncherCommand command = LauncherCommand::Launch;
    std::wstring file;  // OpenFile's file: the argument after the switch, whatever it holds
};

// The command line is split as Windows splits it. The one argument "launch" or "uninstall"
// (case-sensitive) names those commands. Otherwise the switches count as whole arguments before
// the file, first in this order: "--open-apk-file" (the next argument is the file),
// "--add-autorun", "--remove-autorun", "--add-open-apk", "--remove-open-apk".
//   "--open-apk-file" "C:\a b\--assoc.apk"    OpenFile, whatever the file's name
// Anything else, the empty text included, launches.
LauncherChoice ChooseCommand(const std::wstring& cmdLine);

// The main program's parameters for opening `file`:  "--open-apk-file" "C:\a b\c.apk"
std::wstring OpenFileParameters(const std::wstring& file);

// Carries out `choice`; nothing is reported, whatever happens.
void RunLauncherCommand(const LauncherChoice& choice);
