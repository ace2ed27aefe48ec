// The float window's links to the manage and main windows, as start-up connects them: the float
// window's thread only posts, so its calls return while the windows' own thread is busy, and
// the windows act when their thread takes the messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/float_links.h"
#include "device/usb_connection_helper.h"
#include "tests/support/test_support.h"
#include "tests/ui/recording_engine.h"
#include "tests/ui/window_test_support.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"

using testing_support::PumpUntil;

namespace {

class FloatLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(manage.Create(nullptr));
        ShowWindow(manage.GetHwnd(), SW_HIDE);
        ASSERT_TRUE(main.Create(nullptr));
        main.SetManageWindow(&manage);
        manage.ManageDlg()->Page().SetMainWindow(&main);
    }

    // Runs `calls` on a thread of its own, as the float window's thread would, while this
    // thread (the windows' owner) takes no message; true when they all returned.
    template <class F>
    bool OnAnotherThread(F calls) {
        std::atomic<bool> done{false};
        std::thread floatThread([&] {
            calls();
            done = true;
        });
        for (int i = 0; i < 500 && !done; ++i) Sleep(10);  // no pumping here: a sent message would hang
        bool returned = done;
        if (!returned) PumpUntil([&] { return done.load(); }, 10000);  // let a stuck caller go
        floatThread.join();
        return returned;
    }

    RecordingEngines engines;
    EventLog events;
    testing_support::ScratchFolder downloads;
    StandInWindow floatWindow{RECT{600, 500, 700, 560}};
    USBConnectionHelper monitor;  // this test's own, with no phone
    CManageDlgShell manage{&monitor, downloads.Path()};
    CMinizumDlg* cell = &main;
    CMinizumDlg main{&cell, &monitor};
    ProgramFloatPeers peers{&monitor, &manage, &main};
};

TEST_F(FloatLinks, CallsFromTheFloatThreadPostAndTheWindowsActOnTheirOwnThread) {
    ASSERT_TRUE(OnAnotherThread([&] {
        peers.RegisterFloatWindow(floatWindow.hwnd);
        peers.ShowManage(floatWindow.hwnd);
        peers.ShowMainWindow();
    }));
    // Nothing has happened to the windows yet: their thread has not taken the messages.
    EXPECT_FALSE(IsWindowVisible(manage.GetHwnd()));
    EXPECT_FALSE(IsWindowVisible(main.GetHwnd()));
    EXPECT_EQ(manage.ManageDlg()->FloatWindow(), floatWindow.hwnd);

    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(manage.GetHwnd()) && IsWindowVisible(main.GetHwnd()); }, 10000));
    RECT shell, face;
    GetWindowRect(manage.GetHwnd(), &shell);
    GetWindowRect(floatWindow.hwnd, &face);
    POINT at = ManagePlacement(face);
    EXPECT_EQ(shell.left, at.x);  // beside the float window it was told of
    EXPECT_EQ(shell.top, at.y);
    EXPECT_TRUE(peers.IsManageVisible());

    ASSERT_TRUE(OnAnotherThread([&] { peers.HideManage(); }));
    EXPECT_TRUE(IsWindowVisible(manage.GetHwnd()));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(manage.GetHwnd()); }, 10000));
    EXPECT_FALSE(peers.IsManageVisible());
}

TEST_F(FloatLinks, EndingTheProgramEndsTheMainWindowOnItsOwnThread) {
    HWND h = main.GetHwnd();
    ASSERT_TRUE(OnAnotherThread([&] { peers.EndProgram(); }));
    EXPECT_TRUE(IsWindow(h));  // the exit command waits for this thread
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }, 10000));
}

// The float window's thread starts before the main window is made. What it asks in between is
// not lost: an exit ends the main window's modal loop as soon as it runs, a double click shows
// the window once it is made.
class FloatLinksBeforeTheMainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(manage.Create(nullptr));
        ShowWindow(manage.GetHwnd(), SW_HIDE);
    }
    template <class F>
    void OnTheFloatThread(F calls) {
        std::thread floatThread(calls);
        floatThread.join();
    }

    RecordingEngines engines;
    EventLog events;
    testing_support::ScratchFolder downloads;
    USBConnectionHelper monitor;
    CManageDlgShell manage{&monitor, downloads.Path()};
    CMinizumDlg* cell = &main;
    CMinizumDlg main{&cell, &monitor};
    ProgramFloatPeers peers{&monitor, &manage, &main};
};

CMinizumDlg* watched = nullptr;
// Ends the modal loop the test could not end otherwise, with a result of its own.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
    if (watched) watched->EndDialog(-2);
}

TEST_F(FloatLinksBeforeTheMainWindow, AnExitChosenBeforeTheMainWindowExistsEndsTheProgram) {
    ASSERT_EQ(main.GetHwnd(), nullptr);
    OnTheFloatThread([&] { peers.EndProgram(); });
    watched = &main;
    UINT_PTR watchdog = SetTimer(nullptr, 0, 20000, Watchdog);
    INT_PTR result = main.DoModal(nullptr);  // as start-up runs it, after the float thread's start
    KillTimer(nullptr, watchdog);
    watched = nullptr;
    EXPECT_EQ(result, 0) << "the exit was lost: the modal loop ran until the watchdog ended it";
    EXPECT_EQ(main.GetHwnd(), nullptr);
}

TEST_F(FloatLinksBeforeTheMainWindow, ADoubleClickBeforeTheMainWindowExistsShowsItOnceMade) {
    OnTheFloatThread([&] { peers.ShowMainWindow(); });
    ASSERT_TRUE(main.Create(nullptr));
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_TRUE(IsWindowVisible(main.GetHwnd()));
    EXPECT_EQ(events.lines,
              std::vector<std::string>{R"(minizum2.mainwindow.action {"action":"show","isconnected":0})"});
}

}  // namespace
