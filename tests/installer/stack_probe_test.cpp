// The plug-in's stack functions inside a real installer: its nodes, its string size, its calls.
#include <gtest/gtest.h>

#include "tests/installer/setup_driver.h"

namespace {

TEST(StackInInstaller, ValuesRoundTripThroughTheInstallersStack) {
    testing_support::ScratchFolder dir;
    std::wstring out = dir.Path() + L"stack.txt";
    setup_driver::SetupRun run;
    ASSERT_TRUE(run.Start(L"stackprobe_setup.exe", L"/S /OUT=" + out));
    ASSERT_EQ(run.WaitExit(), 0);
    std::vector<std::string> expected = {
        "echo=hello ?? below=below",  // the installer writes its file in the ANSI code page
        "ints=31,15,-42,12",
        "long=1023 same",
        "cut=abcd",
        "pop-empty=empty",
        "callee ran",
        "done",
    };
    EXPECT_EQ(setup_driver::ReadLines(out), expected);
}

}  // namespace
