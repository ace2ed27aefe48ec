// The engine against Debian's real adb server on loopback, with no phone attached (for a while).
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "linkcore/linkcore.h"
#include "tests/linkcore/sim_phone.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;

namespace {

constexpr int kPhonePort = 15840;  // a simulated phone plugged in by the test

std::mutex g_lock;
std::vector<std::pair<std::string, bool>> g_events;  // serial, ready

void RecordEvent(lc::DeviceInfo info, void*) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.emplace_back(info.serial, info.ready);
}

std::vector<std::pair<std::string, bool>> Events() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_events;
}

}  // namespace

// Tracking runs with the server's empty list, and the first phone plugged in is its first news.
TEST(RealAdbServer, ReportsNothingUntilAPhoneIsPluggedIn) {
    lc::StartListenDeviceEvent(RecordEvent, "zedo", "00112233445566778899aabbccddeeff", nullptr);
    sim::ExtraPhone phone(kPhonePort, "");
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(phone.Connect());
    bool ready = testing_support::WaitUntil([&] {
        auto events = Events();
        return !events.empty() && events.back() == std::make_pair(phone.Serial(), true);
    }, 30000);
    lc::StopListenDeviceEvent();
    EXPECT_TRUE(ready) << "tracking never reported the phone plugged in";
    auto events = Events();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.first, phone.Serial()) << "news of a phone that is not there";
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

// The whole program with the real server and no phone: it starts, shows its float window
// waiting for a phone and follows the server, so the first phone it hears of is the one plugged
// in, which it brings on line; then it ends cleanly through the float window.
TEST(RealAdbServer, ProgramStartsTracksAndShowsNoPhone) {
    // The program writes minizum.log beside this test program's log.
    std::wstring ownLog = zlog::FilePath();
    std::wstring log = ownLog.substr(0, ownLog.rfind(L'\\') + 1) + L"minizum.log";
    size_t logStart = testing_support::ReadFileText(log).size();
    auto programLog = [&] {
        std::string text = testing_support::ReadFileText(log);
        return text.size() < logStart ? text : text.substr(logStart);  // rotated meanwhile: all of it
    };

    testing_support::ChildProcess program;
    ASSERT_TRUE(program.Start(L"\"" + testing_support::BinFolder() + L"minizum.exe\""));
    HWND floatWnd = nullptr;
    testing_support::PumpUntil([&] {
        floatWnd = testing_support::FindProcessWindow(program.Pid(), L"迷你柯维萨");
        return floatWnd && IsWindowVisible(floatWnd);
    }, 20000);
    ASSERT_NE(floatWnd, nullptr);
    // The float window's own face (no phone: the waiting face), topmost and see-through.
    LONG ex = GetWindowLongW(floatWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);

    sim::ExtraPhone phone(kPhonePort, "");
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(phone.Connect());
    const std::string ready = "I phone " + phone.Serial() + " (";
    std::string text;
    bool seen = testing_support::WaitUntil([&] {
        text = programLog();
        size_t at = text.find(ready);
        return at != std::string::npos && text.find(") ready", at) != std::string::npos;
    }, 30000);
    EXPECT_TRUE(seen) << "the program never brought the phone plugged in on line:\n" << text;
    EXPECT_TRUE(program.Running());
    // The monitor's lines about phones ("phone X attached", "phone X ready", "phone X left").
    size_t first = text.find("] I phone ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.compare(first + 2, ready.size(), ready), 0) << "news of a phone before the one plugged in:\n" << text;

    PostMessageW(floatWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(15000), 0);
}
