// linkcore.dll against the fake adb server, for what Debian's real server cannot be made to do
// (every other engine test runs against the real server and a simulated phone: sim_engine_test):
// a USB phone that stays offline, a server that cuts every connection, no server at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/log.h"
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
