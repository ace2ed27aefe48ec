// The main program's command line, split as Windows splits it: switches are whole arguments,
// and whatever follows "--open-apk-file" is the file.
#include <gtest/gtest.h>

#include "app/command_line.h"

struct RunCase {
    const wchar_t* cmdLine;
    StartupRun run;
    const wchar_t* file;  // the APK file run's file, or for Refused its reason's start
};

TEST(CommandLine, SwitchesAreWholeArgumentsBeforeTheFile) {
    const RunCase cases[] = {
        {L"", StartupRun::Normal, L""},
        {L"--something-else", StartupRun::Normal, L""},
        {L"--from-kickoff", StartupRun::Normal, L""},  // the launcher's LaunchParam
        {L"--assoc", StartupRun::Assoc, L""},
        {L"\"--assoc\"", StartupRun::Assoc, L""},
        {L"--disassoc", StartupRun::Disassoc, L""},
        {L"--ASSOC", StartupRun::Normal, L""},  // case-sensitive
        {L"--assoc --open-apk-file x.apk", StartupRun::Assoc, L""},
        {L"--disassoc --open-apk-file x.apk", StartupRun::Disassoc, L""},
        // What Explorer runs through the launcher, and what the tests and the setup use.
        {L"\"--open-apk-file\" \"C:\\a b\\c.apk\"", StartupRun::ApkFile, L"C:\\a b\\c.apk"},
        {L"--open-apk-file \"C:\\a b\\c.apk\"", StartupRun::ApkFile, L"C:\\a b\\c.apk"},
        {L"--open-apk-file \"C:\\two  blanks.apk\"", StartupRun::ApkFile, L"C:\\two  blanks.apk"},
        {L"--open-apk-file", StartupRun::ApkFile, L""},
        {L"  --open-apk-file   ", StartupRun::ApkFile, L""},
        {L"--open-apk-file C:\\a b\\c.apk", StartupRun::ApkFile, L"C:\\a b\\c.apk"},  // unquoted blanks
        // File names that hold a switch open as files.
        {L"\"--open-apk-file\" \"C:\\d\\x--disassoc.apk\"", StartupRun::ApkFile, L"C:\\d\\x--disassoc.apk"},
        {L"\"--open-apk-file\" \"C:\\a b\\--assoc.apk\"", StartupRun::ApkFile, L"C:\\a b\\--assoc.apk"},
        {L"--open-apk-file --assoc", StartupRun::ApkFile, L"--assoc"},
        {L"--open-apk-file \"--disassoc\"", StartupRun::ApkFile, L"--disassoc"},
        {L"\"x --assoc.apk\"", StartupRun::Normal, L""},
        {L"x--assoc", StartupRun::Normal, L""},
        // Quotes and backslashes as Windows reads them.
        {L"--open-apk-file \"C:\\dir\\\\\"", StartupRun::ApkFile, L"C:\\dir\\"},
        {L"--open-apk-file \"C:\\a \\\"q\\\".apk\"", StartupRun::ApkFile, L"C:\\a \"q\".apk"},
        {L"--open-apk-file C:\\a\"\"b.apk", StartupRun::ApkFile, L"C:\\ab.apk"},
        {L"\"--open-apk-file\"\t\"C:\\tab.apk\"", StartupRun::ApkFile, L"C:\\tab.apk"},
        // The switch joined to its file is no switch: refused, not a normal start.
        {L"--open-apk-file=x.apk", StartupRun::Refused, L"the file must follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cmdLine)));
        StartupChoice choice = ChooseRun(c.cmdLine);
        EXPECT_EQ(choice.run, c.run);
        if (c.run == StartupRun::Refused) {
            EXPECT_EQ(choice.file.rfind(c.file, 0), 0u) << testing::PrintToString(choice.file);
        } else {
            EXPECT_EQ(choice.file, c.file);
        }
    }
}
