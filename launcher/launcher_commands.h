// What the launcher does for its command line (the text after the program name).
#pragma once
#include <string>

enum class LauncherCommand { Launch, Uninstall, OpenFile, AddAutorun, RemoveAutorun, AddFileType, RemoveFileType };

// Whole text "launch" or "uninstall" first (case-sensitive), then the switches by substring:
// "--open-apk-file", "--add-autorun", "--remove-autorun", "--add-open-apk", "--remove-open-apk".
// Anything else, the empty text included, launches.
LauncherCommand ChooseCommand(const std::wstring& cmdLine);

// Carries out `command`; nothing is reported, whatever happens.
void RunLauncherCommand(LauncherCommand command, const std::wstring& cmdLine);
