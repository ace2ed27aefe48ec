// The main program's runs, started as real processes.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "shell/folders.h"
#include "tests/support/test_support.h"

using testing_support::BinFolder;
using testing_support::ChildProcess;
using testing_support::FindProcessWindow;
using testing_support::PumpUntil;

static std::wstring Minizum(const std::wstring& args) {
    return L"\"" + BinFolder() + L"minizum.exe\" " + args;
}

static HWND WaitForWindow(DWORD pid, const std::wstring& title, DWORD timeoutMs) {
    HWND found = nullptr;
    // A dialog is listed before its initialisation has run; it is shown after it.
    PumpUntil([&] { return (found = FindProcessWindow(pid, title)) != nullptr && IsWindowVisible(found); },
              timeoutMs);
    return found;
}

static std::wstring ControlText(HWND dlg, int id) {
    wchar_t buf[512] = {};
    SendMessageW(GetDlgItem(dlg, id), WM_GETTEXT, 512, (LPARAM)buf);
    return buf;
}

TEST(Startup, ApkFileRunShowsTheFileText) {
    ChildProcess p;
    ASSERT_TRUE(p.Start(Minizum(L"\"--open-apk-file\" \"C:\\a b\\c.apk\"")));
    HWND dlg = WaitForWindow(p.Pid(), L"迷你柯维萨应用安装器", 20000);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ControlText(dlg, IDC_APK_FILE_TEXT), L"C:\\a b\\c.apk ");
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.WaitExit(10000), 0);
}

TEST(Startup, TwoApkFileRunsBothShowTheirDialog) {
    ChildProcess a, b;
    ASSERT_TRUE(a.Start(Minizum(L"--open-apk-file")));
    ASSERT_TRUE(b.Start(Minizum(L"--open-apk-file x.apk")));
    HWND da = WaitForWindow(a.Pid(), L"迷你柯维萨应用安装器", 20000);
    HWND db = WaitForWindow(b.Pid(), L"迷你柯维萨应用安装器", 20000);
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ControlText(da, IDC_APK_FILE_TEXT), L"");
    EXPECT_EQ(ControlText(db, IDC_APK_FILE_TEXT), L"x.apk ");
    PostMessageW(da, WM_CLOSE, 0, 0);
    PostMessageW(db, WM_CLOSE, 0, 0);
    EXPECT_EQ(a.WaitExit(10000), 0);
    EXPECT_EQ(b.WaitExit(10000), 0);
}

TEST(Startup, SwitchGluedToAFileNameShowsNothing) {
    ChildProcess p;
    ASSERT_TRUE(p.Start(Minizum(L"--open-apk-file=x.apk")));
    EXPECT_EQ(p.WaitExit(20000), 0);
}

TEST(Startup, SecondNormalStartEndsAtOnceAndFloatCloseEndsTheFirst) {
    ChildProcess first;
    ASSERT_TRUE(first.Start(Minizum(L"")));
    HWND floatWnd = nullptr;
    PumpUntil([&] {
        floatWnd = FindProcessWindow(first.Pid(), L"迷你柯维萨");
        // The main window shares the title but stays hidden; wait for the visible float window.
        return floatWnd && IsWindowVisible(floatWnd);
    }, 20000);
    ASSERT_NE(floatWnd, nullptr);
    ASSERT_TRUE(IsWindowVisible(floatWnd));

    ChildProcess second;
    ASSERT_TRUE(second.Start(Minizum(L"")));
    EXPECT_EQ(second.WaitExit(10000), 0);
    EXPECT_TRUE(first.Running());

    PostMessageW(floatWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitExit(10000), 0);
}

TEST(Startup, ForcedCrashLeavesADumpFile) {
    std::wstring dumps = folders::DataFolder() + L"dump\\";
    testing_support::DeleteTree(dumps);
    ChildProcess p;
    ASSERT_TRUE(p.Start(L"\"" + BinFolder() + L"crash_child.exe\""));
    EXPECT_NE(p.WaitExit(30000), -1);
    auto files = folders::ListEntries(dumps, L"dump_*.dmp", folders::ListKind::FilesOnly);
    ASSERT_EQ(files.size(), 1u);
    std::string bytes = testing_support::ReadFileText(files[0]);
    EXPECT_EQ(bytes.substr(0, 4), "MDMP");
}
