/*
 * Picks the start-up run from the command line, split as Windows splits it: the first argument
 * that is one of the switches decides, and everything after "--open-apk-file" is taken as the
 * file.
 */
#include "app/command_line.h"

#include <vector>

#include "base/command_line.h"

StartupChoice ChooseRun(const std::wstring& cmdLine) {
    StartupChoice choice;
    std::vector<std::wstring> args = cmdline::SplitArguments(cmdLine);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--assoc") return {StartupRun::Assoc, L""};
        if (args[i] == L"--disassoc") return {StartupRun::Disassoc, L""};
        // A prefix test: any argument beginning with "--open-apk-file=" refuses the run.
        if (args[i].rfind(L"--open-apk-file=", 0) == 0)
            return {StartupRun::Refused, L"the file must follow \"--open-apk-file\" as an argument of its own"};
        if (args[i] != L"--open-apk-file") continue;
        choice.run = StartupRun::ApkFile;
        // Example: "--open-apk-file" "C:\a" "b.apk" gives "C:\a b.apk"; with nothing after the
        // switch, file stays empty.
        for (size_t f = i + 1; f < args.size(); ++f) choice.file += (f > i + 1 ? L" " : L"") + args[f];
        return choice;
    }
    return choice;
}
