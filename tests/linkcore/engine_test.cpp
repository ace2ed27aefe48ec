// linkcore.dll against the fake adb server, for what Debian's real server cannot be made to do
// (every other engine test runs against the real server and a simulated phone: sim_engine_test):
// a USB phone that stays offline, a server that cuts every connection, no server at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/log.h"
#include "linkcore/linkcore.h"
#include "tests/adb_fake/fake_adb.h"
#include "tests/linkcore/device_events.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;
using testing_support::WaitUntil;

namespace {

class LinkcoreEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adb.Reset()) << "fake adb server on port " << adb.Port();
        lc::SetStallTimeout(30000);
    }
    void TearDown() override { lc::StopListenDeviceEvent(); }

    void Listen() { events.Listen(); }

    FakeAdb adb;
    DeviceEvents events;
};

}  // namespace

// USB phones only come through a real server with real hardware. One "offline" for 10 s is reset,
// and not again within 30 s; an "unauthorized" one never is (that would withdraw the prompt).
TEST_F(LinkcoreEngine, AUsbPhoneStayingOfflineIsResetOnceAnUnauthorizedOneNever) {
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

    ASSERT_TRUE(WaitUntil([&] { return adb.ReconnectCount() > 0; }, 20000));
    for (int i = 0; i < 3; ++i) {
        lc::ConnectDevice("OFF1", nullptr, nullptr, nullptr);
        lc::ConnectDevice("UNA1", nullptr, nullptr, nullptr);
        Sleep(1000);
    }
    EXPECT_EQ(adb.ReconnectCount(), 1);  // the reset went to OFF1 alone, once
    lc::ConnectDevice("NOPE", nullptr, nullptr, nullptr);
    lc::ConnectDevice(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 1);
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
