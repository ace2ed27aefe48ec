// The main program's runs, started as real processes.
#include <gtest/gtest.h>

#include "base/folders.h"
#include "tests/support/test_support.h"

using testing_support::BinFolder;
using testing_support::ChildProcess;
using testing_support::FindProcessWindow;
using testing_support::PumpUntil;

static std::wstring Minizum(const std::wstring& args) {
    return L"\"" + BinFolder() + L"minizum.exe\" " + args;
}

// Runs `args` and waits for the process to end; false if a window of it became visible first.
static bool EndsWithoutShowingAWindow(const std::wstring& args, long* exitCode) {
    ChildProcess p;
    if (!p.Start(Minizum(args))) return false;
    bool shown = false;
    PumpUntil([&] {
        HWND w = FindProcessWindow(p.Pid(), L"迷你柯维萨应用安装器");
        shown = shown || (w && IsWindowVisible(w));
        return shown || !p.Running();
    }, 30000);
    *exitCode = p.WaitExit(10000);
    return !shown;
}

// The APK file run with something that is no readable APK: no dialog is shown and the run ends.
// (Readable APKs, the dialog and its install are tested with real APKs in tests/ui/apk.)
TEST(Startup, ApkFileRunWithoutAReadableApkShowsNothing) {
    const wchar_t* cases[] = {
        L"\"--open-apk-file\" \"C:\\a b\\c.apk\"",  // no such file
        L"--open-apk-file",                            // an empty file text
        L"--open-apk-file=x.apk",                      // no piece equals the switch
        L"--open-apk-file C:\\windows",                // a folder
    };
    for (const wchar_t* args : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(args)));
        long exitCode = -1;
        EXPECT_TRUE(EndsWithoutShowingAWindow(args, &exitCode));
        EXPECT_EQ(exitCode, 0);
    }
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

// The float window of process `pid` (the main window shares its title, never its tool-window
// style), or null.
static HWND FloatWindowOf(DWORD pid) {
    struct Find {
        DWORD pid;
        HWND found;
    } find = {pid, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = (Find*)lp;
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(w, title, 64);
            if (owner != f->pid || wcscmp(title, L"迷你柯维萨") != 0) return TRUE;
            RECT r;
            GetWindowRect(w, &r);
            if (!(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) || r.right - r.left > 150) return TRUE;
            f->found = w;
            return FALSE;
        },
        (LPARAM)&find);
    return find.found;
}

// An exit must end the program at any moment after its start. The float window's thread starts
// before the main window is made: the float window closed the moment it exists (often before the
// main window does) still ends the process, and the single-instance mark goes with it.
TEST(Startup, FloatWindowClosedTheMomentItExistsEndsTheProgram) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ChildProcess p;
        ASSERT_TRUE(p.Start(Minizum(L"")));
        HWND floatWnd = nullptr;
        DWORD start = GetTickCount();
        while (!floatWnd && p.Running() && GetTickCount() - start < 30000) {
            floatWnd = FloatWindowOf(p.Pid());
            if (!floatWnd) SwitchToThread();  // no pause: the window is caught as soon as it is there
        }
        ASSERT_NE(floatWnd, nullptr) << "no float window";
        PostMessageW(floatWnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.WaitExit(20000), 0) << "the program kept running";
        HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, L"I_AM_ONLY_ONE_INSTACE_FOR_ZEDO_KORVESSA2");
        EXPECT_EQ(mark, nullptr) << "the single-instance mark is still held";
        if (mark) CloseHandle(mark);
    }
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
