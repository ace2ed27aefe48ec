#include <gtest/gtest.h>

#include "app/command_line.h"

struct RunCase {
    const wchar_t* cmdLine;
    StartupRun run;
};

TEST(CommandLine, SwitchesAreFoundInOrder) {
    const RunCase cases[] = {
        {L"", StartupRun::Normal},
        {L"--something-else", StartupRun::Normal},
        {L"--assoc", StartupRun::Assoc},
        {L"--disassoc", StartupRun::Disassoc},
        {L"\"--open-apk-file\" \"C:\\x.apk\"", StartupRun::ApkFile},
        {L"--open-apk-file --assoc", StartupRun::Assoc},  // assoc wins over the APK file run
        {L"--disassoc --open-apk-file", StartupRun::Disassoc},
        {L"--ASSOC", StartupRun::Normal},                 // case-sensitive
        {L"x--open-apk-file=y", StartupRun::ApkFile},     // substring anywhere
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseRun(c.cmdLine), c.run) << testing::PrintToString(std::wstring(c.cmdLine));
}

struct ApkCase {
    const wchar_t* cmdLine;
    bool found;
    const wchar_t* text;
};

TEST(CommandLine, ApkFileTextFromPieces) {
    const ApkCase cases[] = {
        {L"--open-apk-file \"C:\\a b\\c.apk\"", true, L"C:\\a b\\c.apk "},
        {L"\"--open-apk-file\" \"C:\\a b\\c.apk\"", true, L"C:\\a b\\c.apk "},  // as the launcher passes it
        {L"--open-apk-file", true, L""},
        {L"  --open-apk-file   ", true, L""},
        {L"--open-apk-file=x.apk", false, L""},
        {L"--open-apk-file \"C:\\two  blanks.apk\"", true, L"C:\\two blanks.apk "},  // empty pieces dropped
        {L"a --open-apk-file b c", true, L"b c "},
        {L"--open-apk-file x --open-apk-file y", true, L"x --open-apk-file y "},
    };
    for (const auto& c : cases) {
        std::wstring text = L"unset";
        bool found = ApkFileFromCommandLine(c.cmdLine, &text);
        EXPECT_EQ(found, c.found) << testing::PrintToString(std::wstring(c.cmdLine));
        if (c.found) {
            EXPECT_EQ(text, c.text) << testing::PrintToString(std::wstring(c.cmdLine));
        }
    }
}
