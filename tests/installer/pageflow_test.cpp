// The three pages inside a real installer, pressed through by the driver.
#include <gtest/gtest.h>

#include "setupwindow/resource.h"
#include "tests/installer/setup_driver.h"

namespace {

using setup_driver::ReadLines;
using setup_driver::SetupRun;

// Each case starts pageflow_setup.exe from the binary folder, telling it with /OUT= to write its
// trace into a fresh scratch flow.txt and giving a fixed /FOLDER=; Lines() then reads that trace
// back, one entry per CRLF line.
class PageFlow : public ::testing::Test {
  protected:
    bool Start(const std::wstring& extra = L"") {
        return run_.Start(L"pageflow_setup.exe", L"/OUT=" + out_ + L" /FOLDER=C:\\zumflow " + extra);
    }
    std::vector<std::string> Lines() { return ReadLines(out_); }
    testing_support::ScratchFolder dir_;
    // Relies on dir_ being declared, and so built, before out_; swapping the two members would
    // read the path of an unbuilt folder.
    std::wstring out_ = dir_.Path() + L"flow.txt";
    SetupRun run_;
};

TEST_F(PageFlow, ClosingTheWelcomePagePushesNothingAndEndsTheInstaller) {
    ASSERT_TRUE(Start());
    ASSERT_NE(run_.Control(L"WelcomeView", IDC_CLOSE), nullptr) << run_.DescribeWindows();
    run_.Click(L"WelcomeView", IDC_CLOSE);
    ASSERT_EQ(run_.WaitExit(), 0);
    // Closing the welcome page leaves only the welcome line and "closed", with no progress,
    // section or finish line after them.
    std::vector<std::string> expected = {"welcome folder=below length=5 autorun= openapk= then=", "closed"};
    EXPECT_EQ(Lines(), expected) << "no section ran";
}

TEST_F(PageFlow, AgreementBoxGatesInstallAndValuesComeBackInOrder) {
    ASSERT_TRUE(Start());
    HWND install = run_.Control(L"WelcomeView", IDC_INSTALL);
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(IsWindowEnabled(install));
    for (int id : {IDC_AGREE, IDC_AUTORUN, IDC_OPEN_APK}) {
        EXPECT_EQ(SendMessageW(run_.Control(L"WelcomeView", id), BM_GETCHECK, 0, 0), BST_CHECKED) << id;
    }
    // The agreement box starts checked; unchecking it disables install, so the click below must
    // not leave the page, and checking it again enables the button.
    run_.Click(L"WelcomeView", IDC_AGREE);
    EXPECT_FALSE(IsWindowEnabled(install));
    run_.Click(L"WelcomeView", IDC_INSTALL);  // disabled: nothing happens
    run_.Click(L"WelcomeView", IDC_AGREE);
    EXPECT_TRUE(IsWindowEnabled(install));

    // Unchecking start-automatically is what the welcome line reports as autorun=0, while openapk
    // stays 1.
    run_.Click(L"WelcomeView", IDC_AUTORUN);
    run_.Click(L"WelcomeView", IDC_INSTALL);
    ASSERT_NE(run_.WaitPage(L"FinishView"), nullptr);
    run_.Click(L"FinishView", IDC_FINISH);
    ASSERT_EQ(run_.WaitExit(), 0);
    // The trace keeps the installer's order: welcome values, progress page, the section, the
    // finish function, then the finish page ending.
    std::vector<std::string> expected = {
        "welcome folder=C:\\zumflow length=10 autorun=0 openapk=1 then=below",
        "progress page",
        "section",
        "finish function",
        "finish page done",
    };
    EXPECT_EQ(Lines(), expected);
}

// With /LONG the installer hands the page an overlong folder, and the welcome line reports the cut
// length.
TEST_F(PageFlow, LongFolderIsCutAndClosingTheFinishPageRunsNothing) {
    ASSERT_TRUE(Start(L"/LONG"));
    run_.Click(L"WelcomeView", IDC_INSTALL);
    ASSERT_NE(run_.WaitPage(L"FinishView"), nullptr);
    run_.Click(L"FinishView", IDC_CLOSE);
    ASSERT_EQ(run_.WaitExit(), 0);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // 1023 units reached the page whole; its folder box holds at most 260 of them.
    EXPECT_EQ(lines[0], "welcome folder=C:\\012345678901234567890 length=260 autorun=1 openapk=1 then=below");
    EXPECT_EQ(lines.back(), "finish page done");
    // Closing the finish page still ends it ("finish page done") but never runs the finish
    // function.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "finish function"), 0);
}

}  // namespace
