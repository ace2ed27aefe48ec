// Phones on Wi-Fi through Debian's adb server and the simulated phone. The phone's "cable" is the
// fixture's connection from 127.0.0.1; its Wi-Fi address is a loopback address of each case's own
// (127.0.0.2 ...), where it listens once `tcpip:5555` has run. Moving it to Wi-Fi and pulling the
// cable, the program started again with the server restarted, forgetting, and the phone out of
// reach (Wi-Fi off, another network, Wi-Fi going off and coming back); adbd restarting after tcpip.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "device/phone_address.h"
#include "device/remembered_phones.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/adb_sim/sim_phone.h"
#include "tests/support/test_support.h"

using phone_trouble::Trouble;
using testing_support::PumpUntil;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;

namespace {

constexpr DWORD kWait = 60000;

// A hidden window that keeps every message of ours that reaches it, and frees the app lists.
class Sink {
  public:
    Sink() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WifiSimSink";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~Sink() { DestroyWindow(hwnd); }
    size_t Count(UINT message) const {
        return std::count_if(got.begin(), got.end(), [&](const MSG& m) { return m.message == message; });
    }
    // The last trouble told, -1 when none was.
    long long LastTrouble() const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->message == WM_PHONE_AUTH_STATE) return (long long)it->wParam;
        return -1;
    }

    HWND hwnd;
    std::vector<MSG> got;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (Sink*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (!self || msg < WM_USER) return DefWindowProcW(hwnd, msg, wp, lp);
        MSG m = {};
        m.message = msg;
        m.wParam = wp;
        self->got.push_back(m);
        if (msg == WM_MANAGE_APPLIST) delete (InstalledAppList*)wp;
        return 0;
    }
};

class WifiSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(sim::Serial().empty()) << "run under the adb_sim fixture";
        ASSERT_TRUE(sim::WaitState(sim::Serial(), "device"));
        // The program's own log, which the engine (linkcore.dll) writes to as well: this case's part.
        logStart = ReadFileText(zlog::FilePath()).size();
        ASSERT_TRUE(phone.Set("wlan_reachable", true));
        monitor = NewMonitor();
    }
    void TearDown() override {
        monitor->StopListenDeviceEvent();
        // The next case finds the phone on the cable only, its Wi-Fi off.
        phone.Set("wlan", Json::Value());
        phone.Set("wlan_reachable", true);
        phone.Set("tcpip_restarts", false);
        if (!address.empty()) {
            sim::Unplug(phone_address::NetworkSerial(address));
            EXPECT_TRUE(sim::WaitState(phone_address::NetworkSerial(address), "absent"));
        }
        sim::Plug(sim::Serial());
        EXPECT_TRUE(sim::WaitState(sim::Serial(), "device"));
    }
    // Monitors are never destroyed, like the process's own: their workers may outlive a case.
    USBConnectionHelper* NewMonitor() {
        auto* m = new USBConnectionHelper();
        m->SetManageWindow(manage.hwnd);
        m->SetFloatWindow(floatWnd.hwnd);
        m->SetTempFolder(temp.Path());
        m->RememberPhonesIn(PhonesFile());
        return m;
    }
    std::wstring PhonesFile() { return data.Path() + L"phones.json"; }
    std::string Log() {
        std::string all = ReadFileText(zlog::FilePath());
        return all.size() >= logStart ? all.substr(logStart) : all;  // rotated meanwhile: the new file
    }
    // The phone's Wi-Fi comes on at `a`, the case's own address.
    void WifiAt(const std::string& a) {
        address = a;
        ASSERT_TRUE(phone.Set("wlan", a));
    }
    std::string Current(USBConnectionHelper* m) {
        DeviceInfo d;
        return m->CopyDevice(&d) ? std::string(d.serial) : std::string();
    }
    bool Told(Trouble t) {
        return PumpUntil([&] {
            return monitor->Trouble() == t && manage.LastTrouble() == (long long)t && floatWnd.LastTrouble() == (long long)t;
        }, kWait);
    }
    // Starts the monitor with the phone on the cable and moves it to Wi-Fi at `a`.
    void MoveToWifi(const std::string& a) {
        WifiAt(a);
        monitor->StartListenDeviceEvent();
        ASSERT_TRUE(PumpUntil([&] { return Current(monitor) == sim::Serial(); }, kWait));
        USBConnectionHelper::WifiChoice offered = monitor->WifiChoices();
        EXPECT_TRUE(offered.move) << "a ready phone on the cable can move to Wi-Fi";
        EXPECT_FALSE(offered.forget);
        ASSERT_TRUE(monitor->MoveCurrentToWifi());
        ASSERT_TRUE(PumpUntil([&] { return Current(monitor) == phone_address::NetworkSerial(a); }, kWait)) << Log();
        ASSERT_TRUE(WaitUntil([&] { return monitor->Wifi()->MovesEnded() == 1; }, kWait));
        std::vector<RememberedPhone> saved = remembered_phones::Load(PhonesFile());
        ASSERT_EQ(saved.size(), 1u) << Log();
        EXPECT_EQ(saved[0].serialno, "SIM0123456789");
        EXPECT_EQ(saved[0].model, "Sim Phone");
        EXPECT_EQ(saved[0].address, a);
    }
    void PullTheCable() {
        ASSERT_TRUE(sim::Unplug(sim::Serial()));
        ASSERT_TRUE(sim::WaitState(sim::Serial(), "absent"));
        ASSERT_TRUE(PumpUntil([&] { return Log().find("phone " + sim::Serial() + " left") != std::string::npos; }, kWait));
    }

    size_t logStart = 0;
    ScratchFolder temp, data;
    Sink manage, floatWnd;
    sim::State phone;
    std::string address;  // the case's Wi-Fi address
    USBConnectionHelper* monitor = nullptr;
};

}  // namespace

// The phone moves to Wi-Fi, is remembered, and stays the connected, usable phone once the cable
// is pulled: its battery is read and a file reaches it over Wi-Fi.
TEST_F(WifiSim, MovesToWifiAndStaysWhenTheCableIsPulled) {
    MoveToWifi("127.0.0.2");
    EXPECT_NE(Log().find("is on Wi-Fi as 127.0.0.2:5555: remembered"), std::string::npos) << Log();
    USBConnectionHelper::WifiChoice offered = monitor->WifiChoices();
    EXPECT_FALSE(offered.move) << "a phone the program connected itself is no cable phone";
    EXPECT_TRUE(offered.forget);

    PullTheCable();
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_EQ(Current(monitor), "127.0.0.2:5555");
    ASSERT_TRUE(phone.SetBattery(47));
    EXPECT_TRUE(PumpUntil([&] { return monitor->GetBatteryLevel() == 47; }, kWait));
    ScratchFolder local;
    ASSERT_TRUE(testing_support::WriteFileText(local.Path() + L"wifi.txt", "over the air"));
    EXPECT_EQ(monitor->PushFileToDevice(local.Path() + L"wifi.txt", L"/sdcard/Download/wifi.txt"), 0);
    EXPECT_EQ(ReadFileText(sim::HostPath(std::string(getenv("MINIZUM_SIM_PHONE_DIR")) +
                                         "/fs/storage/emulated/0/Download/wifi.txt")),
              "over the air");
    EXPECT_EQ(monitor->Trouble(), Trouble::None);
}

// As on a real phone, adbd restarts after tcpip: the cable's connection drops and comes back while
// the program connects over Wi-Fi. The move still ends with the phone remembered, and pulling the
// cable leaves it connected over Wi-Fi.
TEST_F(WifiSim, AdbdRestartingAfterTcpipDropsTheCableAndTheMoveStillHolds) {
    ASSERT_TRUE(phone.Set("tcpip_restarts", true));
    MoveToWifi("127.0.0.7");
    ASSERT_TRUE(sim::WaitState(sim::Serial(), "device")) << "the cable is back";
    ASSERT_TRUE(PumpUntil([&] { return monitor->IsConnected(); }, kWait));
    PullTheCable();
    EXPECT_TRUE(PumpUntil([&] { return monitor->IsConnected() && Current(monitor) == "127.0.0.7:5555"; }, kWait))
        << Log();
}

// The adb server forgets its network phones when it ends: the program started again (with the
// server started again too) connects the remembered phone from phones.json by itself.
TEST_F(WifiSim, ARestartWithTheServerRestartedConnectsTheRememberedPhoneAgain) {
    MoveToWifi("127.0.0.3");
    monitor->StopListenDeviceEvent();
    std::string port = std::to_string(sim::ServerPort());
    ASSERT_EQ(sim::Script("stop-server " + port), 0);
    ASSERT_EQ(sim::Script("start-server " + port), 0);
    ASSERT_TRUE(sim::WaitState("127.0.0.3:5555", "absent", 1000)) << "a fresh server knows no phone";

    monitor = NewMonitor();
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(PumpUntil([&] { return monitor->IsConnected() && Current(monitor) == "127.0.0.3:5555"; }, kWait))
        << Log();
    EXPECT_NE(Log().find("remembered phone SIM0123456789 (Sim Phone) connected again at 127.0.0.3:5555"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(monitor->WifiChoices().forget);
}

// Forgotten: out of the file, dropped by the server, and not connected again by later tries.
TEST_F(WifiSim, AForgottenPhoneGoesAndStaysAway) {
    MoveToWifi("127.0.0.4");
    PullTheCable();
    monitor->Wifi()->SetRetryMs(500);
    ASSERT_TRUE(monitor->ForgetCurrentPhone());
    EXPECT_TRUE(PumpUntil([&] { return floatWnd.Count(WM_MANAGE_DEVICE_GONE) > 0; }, kWait));
    EXPECT_TRUE(sim::WaitState("127.0.0.4:5555", "absent"));
    EXPECT_TRUE(remembered_phones::Load(PhonesFile()).empty());
    unsigned passes = monitor->Wifi()->Passes();
    ASSERT_TRUE(WaitUntil([&] { return monitor->Wifi()->Passes() >= passes + 2; }, kWait));
    EXPECT_TRUE(sim::WaitState("127.0.0.4:5555", "absent", 0)) << "a later try brought it back";
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_NE(Log().find("phone 127.0.0.4:5555 forgotten"), std::string::npos) << Log();
}

// A phone whose Wi-Fi is off, one on another network and one that reports a hostile address are
// each told with words of their own; nothing is remembered and the cable phone stays as it was.
TEST_F(WifiSim, WifiOffAnotherNetworkAndABadAddressAreToldAndNothingIsRemembered) {
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(PumpUntil([&] { return monitor->IsConnected() && Current(monitor) == sim::Serial(); }, kWait));

    // Wi-Fi off: no address, so no tcpip and no connect.
    ASSERT_TRUE(monitor->MoveCurrentToWifi());
    ASSERT_TRUE(WaitUntil([&] { return monitor->Wifi()->MovesEnded() == 1; }, kWait));
    EXPECT_TRUE(Told(Trouble::WifiOff)) << Log();
    EXPECT_NE(Log().find("it has no Wi-Fi address"), std::string::npos) << Log();

    // Another network: the phone has its address, but nothing from here reaches it.
    WifiAt("127.0.0.5");
    ASSERT_TRUE(phone.Set("wlan_reachable", false));
    ASSERT_TRUE(monitor->MoveCurrentToWifi());
    ASSERT_TRUE(WaitUntil([&] { return monitor->Wifi()->MovesEnded() == 2; }, kWait));
    EXPECT_TRUE(Told(Trouble::WifiUnreachable)) << Log();
    EXPECT_NE(Log().find("127.0.0.5:5555 cannot be reached"), std::string::npos) << Log();
    EXPECT_TRUE(sim::WaitState("127.0.0.5:5555", "absent"));

    // A hostile answer to `ip`: refused; the phone is not asked for tcpip, the server for nothing.
    auto tcpModes = [] {
        std::string log = ReadFileText(sim::HostPath(std::string(getenv("MINIZUM_SIM_STATE")) + "/phone_" +
                                                     getenv("MINIZUM_SIM_PHONE_NAME") + ".log"));
        size_t n = 0;
        for (size_t at = 0; (at = log.find("adbd in TCP mode", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    size_t tcpBefore = tcpModes();
    EXPECT_GT(tcpBefore, 0u) << "the phone's log names tcpip";
    ASSERT_TRUE(phone.Set("wlan", "127.0.0.5;reboot"));
    ASSERT_TRUE(monitor->MoveCurrentToWifi());
    ASSERT_TRUE(WaitUntil([&] { return monitor->Wifi()->MovesEnded() == 3; }, kWait));
    EXPECT_NE(Log().find("refused: the Wi-Fi address in the answer of phone " + sim::Serial()), std::string::npos)
        << Log();
    EXPECT_EQ(tcpModes(), tcpBefore);
    EXPECT_TRUE(Told(Trouble::WifiOff));
    std::string words;
    EXPECT_FALSE(engine::ConnectNetwork("127.0.0.5:5555;reboot", &words));
    EXPECT_NE(Log().find("refused: host:connect to \"127.0.0.5:5555;reboot\""), std::string::npos) << Log();

    EXPECT_FALSE(testing_support::FileExists(PhonesFile()));
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_EQ(Current(monitor), sim::Serial());
    EXPECT_TRUE(monitor->WifiChoices().move) << "the user may try again";
}

// A remembered phone whose Wi-Fi goes off is told as out of reach (not as a cable to plug again);
// when its Wi-Fi is back, a later try connects it again and the words go.
TEST_F(WifiSim, ARememberedPhoneOutOfReachIsToldAndComesBackWithItsWifi) {
    MoveToWifi("127.0.0.6");
    PullTheCable();
    monitor->SetOfflineHintMs(1000);
    monitor->Wifi()->SetRetryMs(1000);
    ASSERT_TRUE(phone.Set("wlan", Json::Value()));
    EXPECT_TRUE(Told(Trouble::WifiUnreachable)) << Log();

    ASSERT_TRUE(phone.Set("wlan", "127.0.0.6"));
    EXPECT_TRUE(PumpUntil([&] { return monitor->IsConnected() && Current(monitor) == "127.0.0.6:5555"; }, kWait))
        << Log();
    EXPECT_TRUE(sim::WaitState("127.0.0.6:5555", "device"));
    EXPECT_TRUE(Told(Trouble::None)) << Log();
}
