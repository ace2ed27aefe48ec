// linkcore.dll against the fake adb server, for what Debian's real server cannot be made to do
// (every other engine test runs against the real server and a simulated phone: sim_engine_test):
// a USB phone that stays offline, a server that cuts every connection, no server at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "linkcore/linkcore.h"
#include "tests/adb_fake/fake_adb.h"
#include "tests/linkcore/device_events.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;

namespace {

// The engine's clock when a case sets it: it stands still unless the case moves it.
std::atomic<unsigned long long> g_now{0};
unsigned long long TestClock() { return g_now; }

class LinkcoreEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adb.Reset()) << "fake adb server on port " << adb.Port();
        lc::SetStallTimeout(30000);
    }
    void TearDown() override {
        lc::StopListenDeviceEvent();
        lc::SetClock(nullptr);
    }

    void Listen() { events.Listen(); }
    // One whole round of the tracker at the engine's present time. The tracker handles a change of
    // the list, then whatever is due, before it reads the next change: once a phone that came has
    // been reported gone, the round after its coming has ended.
    void TrackerRound() {
        size_t before = events.Count();
        ASSERT_TRUE(adb.SetDevice("ROUND", "device"));
        ASSERT_TRUE(events.WaitFor("ROUND", true, true, before));
        ASSERT_TRUE(adb.Remove("ROUND"));
        ASSERT_TRUE(events.WaitFor("ROUND", false, false, before));
    }

    FakeAdb adb;
    DeviceEvents events;
};

// Lines of this process's log that contain `text`.
size_t LogLines(const std::string& text) {
    std::string log = testing_support::ReadFileText(zlog::FilePath());
    std::string mine = str::FormatA("[%lu:", GetCurrentProcessId());
    size_t count = 0;
    for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = log.substr(pos, end - pos);
        if (line.find(mine) != std::string::npos && line.find(text) != std::string::npos) ++count;
    }
    return count;
}

}  // namespace

// USB phones only come through a real server with real hardware. One "offline" for 10 s is reset,
// and not again within 30 s; an "unauthorized" one never is (that would withdraw the prompt).
TEST_F(LinkcoreEngine, AUsbPhoneStayingOfflineIsResetOnceAnUnauthorizedOneNever) {
    const unsigned long long start = 5000000;
    g_now = start;
    lc::SetClock(TestClock);
    ASSERT_TRUE(adb.SetDevice("OFF1", "offline"));
    ASSERT_TRUE(adb.SetDevice("UNA1", "unauthorized"));
    events.connectNotReady = true;  // as the monitor does
    Listen();
    ASSERT_TRUE(events.WaitFor("OFF1", true, false));
    ASSERT_TRUE(events.WaitFor("UNA1", true, false));
    lc::ConnectDevice("OFF1", nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 0) << "reset during its handshake";
    char state[32] = {};
    ASSERT_TRUE(lc::DeviceState("OFF1", state, sizeof(state)));
    EXPECT_STREQ(state, "offline");

    // At each moment both the program (ConnectDevice) and the tracker (a round) may act; each
    // reset is done before either returns.
    struct {
        unsigned long long after;  // ms since both phones were first listed
        size_t resets;             // of OFF1 by then
    } steps[] = {{9999, 0}, {10000, 1}, {39999, 1}, {40000, 2}, {69999, 2}, {3600000, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.after);
        g_now = start + step.after;
        lc::ConnectDevice("OFF1", nullptr, nullptr, nullptr);
        lc::ConnectDevice("UNA1", nullptr, nullptr, nullptr);
        TrackerRound();
        EXPECT_EQ(adb.Reconnected(), std::vector<std::string>(step.resets, "OFF1"));
    }
    lc::ConnectDevice("NOPE", nullptr, nullptr, nullptr);
    lc::ConnectDevice(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 3);
}

TEST_F(LinkcoreEngine, ServerRestartReportsPhonesGoneThenBack) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    Listen();
    ASSERT_TRUE(events.WaitFor("SER1", true, true));
    size_t before = events.Count();
    ASSERT_TRUE(adb.Restart());
    ASSERT_TRUE(events.WaitFor("SER1", false, false, before));
    ASSERT_TRUE(events.WaitFor("SER1", true, true, before + 1));
    EXPECT_GE(adb.TrackCount(), 2);
}

// Whatever version the server that answers is, the engine uses it: it logs the version, never asks
// it to end and starts no adb of its own (one lies on the PATH, ready to be run). Each version
// offers the host services adb's server of that version had; where one is missing the engine
// falls back to the older request: the short device lists, and pm install of a pushed APK where
// the server cannot tell the phone's features.
TEST_F(LinkcoreEngine, AnyAnsweringServerIsUsedAsItIsWhateverItsVersion) {
    testing_support::ScratchFolder scratch;
    ASSERT_TRUE(CopyFileW((testing_support::BinFolder() + L"..\\tests\\adb_standin\\adb.exe").c_str(),
                          (scratch.Path() + L"adb.exe").c_str(), FALSE));
    std::wstring apk = scratch.Path() + L"app.apk";
    ASSERT_TRUE(testing_support::WriteFileText(apk, "not read: the phone answers Success"));
    wchar_t oldPath[32767];
    DWORD n = GetEnvironmentVariableW(L"PATH", oldPath, 32767);
    ASSERT_TRUE(n > 0 && n < 32767);
    SetEnvironmentVariableW(L"PATH", (scratch.Path() + L";" + oldPath).c_str());
    struct Case {
        int version;
        bool longLists;  // host:devices-l
        bool features;   // host-serial:<s>:features
        bool longTrack;  // host:track-devices-l
    } cases[] = {
        {28, false, false, false}, {31, true, false, false}, {35, true, true, false},
        {39, true, true, false},   {40, true, true, true},   {41, true, true, true},
    };
    testing_support::ProcessWatch watch;
    ASSERT_TRUE(watch.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE("server version " + std::to_string(c.version));
        const std::string serial = "OLD" + std::to_string(c.version);
        ASSERT_TRUE(adb.Reset());
        ASSERT_TRUE(adb.SetServerVersion(c.version));
        ASSERT_TRUE(adb.SetDevice(serial, "device", "Old_Phone"));
        ASSERT_TRUE(adb.SetPmResult(serial, "Success\n"));
        {
            std::lock_guard<std::mutex> hold(events.lock);
            events.list.clear();
        }
        const size_t fallbacksBefore = LogLines("the adb server has no host:track-devices-l");

        char state[32] = {};
        EXPECT_TRUE(lc::DeviceState(serial.c_str(), state, sizeof(state)));  // asks the server itself
        EXPECT_STREQ(state, "device");
        Listen();
        ASSERT_TRUE(events.WaitFor(serial, true, true));
        char* sdk = lc::QueryData(serial.c_str(), "shell:getprop ro.build.version.sdk");
        EXPECT_NE(sdk, nullptr);
        lc::ReleaseArray(sdk);
        bool ok = false;
        char* message = lc::Install(serial.c_str(), str::WideToUtf8(apk).c_str(), true, lc::kInstallAutomatic, &ok);
        EXPECT_TRUE(ok) << (message ? message : "");
        lc::Release(message);
        lc::StopListenDeviceEvent();

        std::vector<std::string> programs;
        for (const auto& call : adb.ShellLog()) {
            if (!call.argv.empty()) programs.push_back(call.argv[0]);
        }
        EXPECT_NE(std::find(programs.begin(), programs.end(), c.features ? "cmd" : "pm"), programs.end())
            << "the install took the wrong form";
        EXPECT_EQ(adb.KillCount(), 0);
        EXPECT_TRUE(testing_support::LogHasLine("the adb server at 127.0.0.1:" + std::to_string(adb.Port()) +
                                                " is version " + std::to_string(c.version) + ";"));
        EXPECT_EQ(LogLines("the adb server has no host:track-devices-l") > fallbacksBefore, !c.longTrack);
    }
    std::vector<DWORD> started = watch.New();
    SetEnvironmentVariableW(L"PATH", oldPath);
    EXPECT_TRUE(started.empty()) << started.size() << " programs started, the first pid " << started[0];
}

TEST_F(LinkcoreEngine, NoServerMeansNoPhones) {
    SetEnvironmentVariableA("ANDROID_ADB_SERVER_PORT", "1");  // nothing listens there
    Listen();
    EXPECT_EQ(lc::BatteryLevel("SER1"), 0);
    EXPECT_EQ(lc::FetchPackages("SER1", true), nullptr);
    EXPECT_EQ(lc::PushFile("SER1", "C:\\windows\\win.ini", "/sdcard/x"), lc::kPushNoServer);
    lc::StopListenDeviceEvent();
    EXPECT_EQ(events.Count(), 0u);
}

// The phone's shell answers are read up to 64 MiB: a longer one fails that call, with a line in
// the log, and the engine goes on; one of tens of MB, as `dumpsys package` gives on real phones,
// is still read whole.
TEST_F(LinkcoreEngine, AShellAnswerOver64MiBFailsThatCallAndTheEngineGoesOn) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ASSERT_TRUE(adb.SetBattery("SER1", 77));
    const unsigned long long MiB = 1024 * 1024;
    ASSERT_TRUE(adb.Flood("SER1", "dumpsys battery", 64 * MiB, "  level: 12\n"));
    EXPECT_EQ(lc::BatteryLevel("SER1"), 0);
    EXPECT_NE(testing_support::ReadFileText(zlog::FilePath())
                  .find("refused: the phone's answer to \"shell:dumpsys battery\": over 64 MiB; the call fails"),
              std::string::npos);

    ASSERT_TRUE(adb.Flood("SER1", "dumpsys battery", 40 * MiB, "  level: 12\n"));
    EXPECT_EQ(lc::BatteryLevel("SER1"), 12);
    ASSERT_TRUE(adb.Flood("SER1", "dumpsys battery", 0));
    EXPECT_EQ(lc::BatteryLevel("SER1"), 77);
}
