// Which run the main program's command line asks for, read as Windows splits command lines.
// A switch counts only as a whole argument, and only before the file: the argument after
// "--open-apk-file" is the file whatever it holds, so any file name opens.
//   --assoc                              the association run
//   --disassoc                           the removal of the association
//   "--open-apk-file" "C:\a b\c.apk"     the APK file run for C:\a b\c.apk
// Arguments that are no switch of ours (the launcher's "LaunchParam") are passed over; the first
// switch decides. "--open-apk-file=C:\x.apk" is no way to name the file: that run is refused.
#pragma once
#include <string>

enum class StartupRun { Assoc, Disassoc, ApkFile, Normal, Refused };

struct StartupChoice {
    StartupRun run = StartupRun::Normal;
    // The APK file run's file: the argument after the switch (more than one argument there, as
    // from an unquoted path with blanks, are joined with one blank); empty when none follows.
    // For Refused: why.
    std::wstring file;
};

StartupChoice ChooseRun(const std::wstring& cmdLine);
