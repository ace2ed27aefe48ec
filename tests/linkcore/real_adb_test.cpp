// The engine against Debian's real adb server on loopback, with no phone attached.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "linkcore/linkcore.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;

static std::atomic<int> g_events{0};
static void CountEvent(lc::DeviceInfo, void*) { ++g_events; }

TEST(RealAdbServer, TracksAndReportsNoPhone) {
    lc::StartListenDeviceEvent(CountEvent, "zedo", "00112233445566778899aabbccddeeff", nullptr);
    // The server's first (empty) list arrives at once; give it a moment to report nothing.
    testing_support::WaitUntil([] { return g_events.load() > 0; }, 1500);
    lc::StopListenDeviceEvent();
    EXPECT_EQ(g_events.load(), 0);
}

TEST(RealAdbServer, CallsForAMissingPhoneFail) {
    EXPECT_EQ(lc::BatteryLevel("NOPHONE"), 0);
    EXPECT_EQ(lc::QueryData("NOPHONE", "shell:getprop ro.build.version.sdk"), nullptr);
    EXPECT_EQ(lc::FetchPackages("NOPHONE", true), nullptr);
    EXPECT_FALSE(lc::Uninstall("NOPHONE", "com.example.app"));
    bool ok = true;
    char* text = lc::Install("NOPHONE", "C:\\windows\\win.ini", true, lc::kInstallExternal, &ok);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "INSTALL_FAILED_DEVICE_NOTFOUND");
    EXPECT_FALSE(ok);
    lc::Release(text);
    EXPECT_EQ(lc::PushFile("NOPHONE", "C:\\windows\\win.ini", "/sdcard/win.ini"), lc::kPushNoDevice);
}

// The whole program with the real server and no phone: it starts, keeps tracking, shows its
// float window waiting for a phone, and ends cleanly through the float window.
TEST(RealAdbServer, ProgramStartsTracksAndShowsNoPhone) {
    testing_support::ChildProcess program;
    ASSERT_TRUE(program.Start(L"\"" + testing_support::BinFolder() + L"minizum.exe\""));
    HWND floatWnd = nullptr;
    testing_support::PumpUntil([&] {
        floatWnd = testing_support::FindProcessWindow(program.Pid(), L"迷你柯维萨");
        return floatWnd && IsWindowVisible(floatWnd);
    }, 20000);
    ASSERT_NE(floatWnd, nullptr);
    Sleep(2000);  // a few tracking rounds with the server
    EXPECT_TRUE(program.Running());
    // The float window's own face (no phone: the waiting face), topmost and see-through.
    LONG ex = GetWindowLongW(floatWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    PostMessageW(floatWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(15000), 0);
}
