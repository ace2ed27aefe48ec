// The connection monitor driven by the real engine against the fake adb server, for what Debian's
// server cannot be made to do: phone calls that hang, a server that drops every connection, exact
// counts of the shell commands the phone ran, and scripted state changes of a phone. The rest runs
// through the real server and the simulated phone (monitor_sim_test.cpp). Messages land in two
// hidden windows standing in for the manage dialog and the float window.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include <json/json.h>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/adb_fake/fake_adb.h"
#include "tests/support/test_support.h"

using testing_support::PumpUntil;
using testing_support::ScratchFolder;

namespace {

constexpr DWORD kWait = 15000;
constexpr int kCataloguePort = 15847;

enum Who { Manage, Float };
struct Posted {
    Who who;
    UINT message;
    WPARAM wp = 0;  // not compared
    bool operator==(const Posted& o) const { return who == o.who && message == o.message; }
};

// Windows that record what reaches them, in order, across both.
class Sinks {
  public:
    Sinks() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MonitorTestSink";
        RegisterClassW(&wc);
        manage = CreateWindowW(wc.lpszClassName, L"manage", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        floatWnd = CreateWindowW(wc.lpszClassName, L"float", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(manage, GWLP_USERDATA, (LONG_PTR)this);
        SetWindowLongPtrW(floatWnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~Sinks() {
        DestroyWindow(manage);
        DestroyWindow(floatWnd);
    }
    // The wParam of the latest `message` that reached `who`; -1 when none did.
    long long Last(Who who, UINT message) {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->who == who && it->message == message) return (long long)it->wp;
        return -1;
    }
    size_t Count(Who who, UINT message) {
        return std::count(log.begin(), log.end(), Posted{who, message});
    }
    bool WaitFor(Who who, UINT message, size_t times = 1) {
        return PumpUntil([&] { return Count(who, message) >= times; }, kWait);
    }
    void Drain(DWORD ms) { PumpUntil([] { return false; }, ms); }

    HWND manage, floatWnd;
    std::vector<Posted> log;
    std::vector<InstalledAppList> lists;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (Sinks*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (!self || msg < WM_USER) return DefWindowProcW(hwnd, msg, wp, lp);
        self->log.push_back({hwnd == self->manage ? Manage : Float, msg, wp});
        if (msg == WM_MANAGE_APPLIST) {  // the receiver owns the list
            auto* list = (InstalledAppList*)wp;
            self->lists.push_back(*list);
            delete list;
        }
        return 0;
    }
};

DeviceInfo Event(const char* id, bool attached, bool ready) {
    DeviceInfo info = {};
    strcpy(info.device_id, id);
    strcpy(info.serial, id);
    info.attached = attached;
    info.ready = ready;
    return info;
}

// A plain HTTP GET to the catalogue server's control pages.
std::string CatalogueGet(const char* path) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kCataloguePort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(s, (sockaddr*)&addr, sizeof(addr)) == 0) {
        std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        send(s, request.data(), (int)request.size(), 0);
        char buf[65536];
        for (int n; (n = recv(s, buf, sizeof(buf), 0)) > 0;) got.append(buf, n);
    }
    closesocket(s);
    size_t body = got.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : got.substr(body + 4);
}

std::wstring CatalogueBase() { return L"http://127.0.0.1:" + std::to_wstring(kCataloguePort); }

class Monitor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adb.Reset());
        CatalogueGet("/reset");
        // Loading threads may outlive a test: monitors are never destroyed, like the process's own.
        monitor = new USBConnectionHelper();
        monitor->SetManageWindow(sinks.manage);
        monitor->SetFloatWindow(sinks.floatWnd);
        monitor->SetTempFolder(temp.Path());
    }
    void TearDown() override { monitor->StopListenDeviceEvent(); }

    int ShellCalls(const std::string& command) {
        int n = 0;
        for (const auto& call : adb.ShellLog()) n += call.command == command;
        return n;
    }

    FakeAdb adb;
    Sinks sinks;
    ScratchFolder temp;
    USBConnectionHelper* monitor = nullptr;
};

}  // namespace

TEST_F(Monitor, NoPhoneGivesNotConnectedValues) {
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_FALSE(monitor->IsConnecting());
    DeviceInfo copy;
    EXPECT_FALSE(monitor->CopyDevice(&copy));
    EXPECT_EQ(monitor->PushFileToDevice(L"C:\\windows\\win.ini", L"/sdcard/x"), -14);
    EXPECT_EQ(monitor->GetBatteryLevel(), 0);
    EXPECT_FALSE(monitor->UninstallPackage("com.example.app"));
    EXPECT_TRUE(adb.ShellLog().empty());  // the engine was not asked
}

TEST_F(Monitor, PlugReadyLoadUpdateAndUnplugInOrder) {
    adb.SetDevice("SER1", "unauthorized");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(sinks.WaitFor(Float, WM_FLOAT_CONNECTING));
    EXPECT_TRUE(monitor->IsConnecting());
    EXPECT_FALSE(monitor->IsConnected());
    ASSERT_TRUE(sinks.WaitFor(Float, WM_PHONE_AUTH_STATE));
    EXPECT_TRUE(monitor->IsWaitingForAuthorization());

    adb.SetBattery("SER1", 66);
    adb.SetPackage("SER1", "com.example.newer", 42);
    adb.SetPackage("SER1", "com.example.same", 7);
    adb.SetPackage("SER1", "com.korvessa.zum", 1);
    adb.SetDevice("SER1", "device");  // the user accepted the prompt
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_FALSE(monitor->IsConnecting());
    EXPECT_TRUE(PumpUntil([&] { return monitor->GetBatteryLevel() == 66; }, kWait));
    EXPECT_EQ(monitor->Packages(), (std::vector<std::string>{"com.example.newer", "com.example.same"}));
    EXPECT_EQ(monitor->InstalledVersions()["com.example.newer"], 42);

    monitor->StartUpdateCheck(CatalogueBase());
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_APPLIST));
    ASSERT_EQ(sinks.lists.size(), 1u);
    ASSERT_EQ(sinks.lists[0].size(), 2u);
    EXPECT_EQ(sinks.lists[0][0].package_name, "com.example.newer");
    EXPECT_TRUE(sinks.lists[0][0].has_update);
    EXPECT_EQ(sinks.lists[0][0].download_url, "http://127.0.0.1/n.apk");
    EXPECT_FALSE(sinks.lists[0][1].has_update);
    EXPECT_FALSE(testing_support::FileExists(temp.Path() + L"minizum_tmp_0.json"));  // handled and deleted

    adb.Remove("SER1");
    ASSERT_TRUE(sinks.WaitFor(Float, WM_MANAGE_DEVICE_GONE));
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_TRUE(monitor->Packages().empty());
    EXPECT_TRUE(monitor->InstalledVersions().empty());
    EXPECT_FALSE(monitor->IsWaitingForAuthorization());
    // The waiting for the user's Allow has its own test; here the order of the rest counts.
    std::vector<Posted> rest;
    for (const Posted& p : sinks.log)
        if (p.message != WM_PHONE_AUTH_STATE) rest.push_back(p);
    EXPECT_EQ(rest, (std::vector<Posted>{{Float, WM_FLOAT_CONNECTING}, {Manage, WM_MANAGE_DEVICE_READY},
                                         {Manage, WM_MANAGE_APPLIST}, {Manage, WM_MANAGE_DEVICE_GONE},
                                         {Float, WM_MANAGE_DEVICE_GONE}}));
}

// Each trouble of a phone reaches both windows with its value and ends when the phone leaves or
// is ready; a phone that was ready and then asks for Allow again is told apart.
TEST_F(Monitor, EachPhoneTroubleIsToldToBothWindows) {
    using phone_trouble::Trouble;
    monitor->SetOfflineHintMs(1500);  // a phone staying "offline" is told once this has passed
    monitor->StartListenDeviceEvent();
    auto toldBoth = [&](Trouble t) {
        return PumpUntil([&] {
            return monitor->Trouble() == t && sinks.Last(Manage, WM_PHONE_AUTH_STATE) == (long long)t &&
                   sinks.Last(Float, WM_PHONE_AUTH_STATE) == (long long)t;
        }, kWait);
    };
    struct Case {
        const char* serial;
        const char* state;
        Trouble trouble;
    } cases[] = {
        {"UNA1", "unauthorized", Trouble::Unauthorized},
        {"NOP1", "no-permissions", Trouble::NoPermissions},
        {"OFF1", "offline", Trouble::Offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        ASSERT_TRUE(adb.SetDevice(c.serial, c.state));
        EXPECT_TRUE(toldBoth(c.trouble));
        ASSERT_TRUE(adb.Remove(c.serial));
        EXPECT_TRUE(toldBoth(Trouble::None)) << "the phone left";
    }

    ASSERT_TRUE(adb.SetDevice("AGN1", "device"));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    ASSERT_TRUE(adb.SetDevice("AGN1", "unauthorized"));  // its key was revoked, or another adb took over
    EXPECT_TRUE(toldBoth(Trouble::UnauthorizedAgain));
    EXPECT_TRUE(monitor->IsWaitingForAuthorization());
    ASSERT_TRUE(adb.SetDevice("AGN1", "device"));
    EXPECT_TRUE(toldBoth(Trouble::None)) << "allowed again";
}

// No server answers: with no adb.exe anywhere the windows say to install it; with an adb.exe that
// starts no server (a copy of a system program under that name) they say the server is silent.
// Each case runs in a process of its own, so the engine's environment and its pacing of starts
// are the case's.
void ExpectServerTroubleTold(bool adbThere) {
    using phone_trouble::Trouble;
    ScratchFolder tools;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    if (adbThere) {
        ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\hostname.exe").c_str(), (tools.Path() + L"adb.exe").c_str(),
                              FALSE));
    }
    std::wstring path = tools.Path() + L";" + system;
    SetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", L"15836");  // nothing listens there
    SetEnvironmentVariableW(L"ANDROID_HOME", nullptr);
    SetEnvironmentVariableW(L"ANDROID_SDK_ROOT", nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", tools.Path().c_str());
    SetEnvironmentVariableW(L"PATH", path.c_str());
    USBConnectionHelper* fresh = new USBConnectionHelper();  // never destroyed, like the others
    Sinks seen;
    fresh->SetManageWindow(seen.manage);
    fresh->SetFloatWindow(seen.floatWnd);
    fresh->StartListenDeviceEvent();
    Trouble want = adbThere ? Trouble::NoServer : Trouble::NoAdb;
    EXPECT_TRUE(PumpUntil([&] {
        return fresh->Trouble() == want && seen.Last(Manage, WM_PHONE_AUTH_STATE) == (long long)want &&
               seen.Last(Float, WM_PHONE_AUTH_STATE) == (long long)want;
    }, 40000)) << (int)fresh->Trouble();
    fresh->StopListenDeviceEvent();
}

TEST_F(Monitor, NoAdbAnywhereIsTold) { ExpectServerTroubleTold(false); }
TEST_F(Monitor, AnAdbThatStartsNoServerIsTold) { ExpectServerTroubleTold(true); }

TEST_F(Monitor, RepeatedReadyLoadsOnce) {
    adb.SetDevice("SER1", "device");
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    sinks.Drain(500);
    EXPECT_EQ(sinks.Count(Manage, WM_MANAGE_DEVICE_READY), 1u);
    EXPECT_EQ(ShellCalls("dumpsys package"), 1);
}

TEST_F(Monitor, SecondPhoneReplacesFirstAndLoadsAgain) {
    adb.SetDevice("SER1", "device");
    adb.SetDevice("SER2", "device");
    adb.SetPackage("SER2", "com.second", 2);
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    monitor->HandleDeviceEvent(Event("SER2", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY, 2));
    DeviceInfo copy;
    ASSERT_TRUE(monitor->CopyDevice(&copy));
    EXPECT_STREQ(copy.device_id, "SER2");
    EXPECT_EQ(monitor->Packages(), std::vector<std::string>{"com.second"});

    monitor->HandleDeviceEvent(Event("SER1", false, false));  // the other phone leaving changes nothing
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_EQ(sinks.Count(Manage, WM_MANAGE_DEVICE_GONE), 0u);
}

TEST_F(Monitor, ApkFileModeConnectsButPostsNothing) {
    monitor->dialog_only = true;
    adb.SetDevice("OFF1", "offline");
    monitor->HandleDeviceEvent(Event("OFF1", true, false));
    EXPECT_EQ(adb.ReconnectCount(), 0);  // ConnectDevice leaves a phone in its handshake alone
    EXPECT_TRUE(monitor->IsConnecting());

    adb.SetDevice("OFF1", "device");
    monitor->HandleDeviceEvent(Event("OFF1", true, true));
    EXPECT_TRUE(monitor->IsConnected());
    monitor->HandleDeviceEvent(Event("OFF1", false, false));
    EXPECT_TRUE(monitor->IsConnected());  // a leave in this mode keeps the phone
    sinks.Drain(300);
    EXPECT_TRUE(sinks.log.empty());
    EXPECT_EQ(ShellCalls("dumpsys package"), 0);  // no package loading
}

TEST_F(Monitor, UnpluggedBeforeReadyStaysConnecting) {
    monitor->HandleDeviceEvent(Event("SER1", true, false));
    monitor->HandleDeviceEvent(Event("SER1", false, false));
    EXPECT_TRUE(monitor->IsConnecting());
    EXPECT_FALSE(monitor->IsConnected());
    sinks.Drain(100);
    EXPECT_EQ(sinks.log, (std::vector<Posted>{{Float, WM_FLOAT_CONNECTING}}));
}

TEST_F(Monitor, UnplugDuringPackageLoading) {
    adb.SetDevice("SER1", "device");
    adb.SetPackage("SER1", "com.example.app", 5);
    adb.Hang("SER1", "dumpsys package");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(PumpUntil([&] { return ShellCalls("dumpsys package") == 1; }, kWait));
    adb.Remove("SER1");  // cuts the phone's connections, the hanging dump included
    ASSERT_TRUE(sinks.WaitFor(Float, WM_MANAGE_DEVICE_GONE));
    sinks.Drain(500);
    // The loading may or may not have finished before the leave was seen, but never after it.
    ASSERT_FALSE(sinks.log.empty());
    EXPECT_EQ(sinks.log.back(), (Posted{Float, WM_MANAGE_DEVICE_GONE}));
    EXPECT_LE(sinks.Count(Manage, WM_MANAGE_DEVICE_READY), 1u);
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_TRUE(monitor->InstalledVersions().empty());
    EXPECT_TRUE(monitor->Packages().empty());
}

TEST_F(Monitor, AdbServerRestartReportsGoneThenReadyAgain) {
    adb.SetDevice("SER1", "device");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    adb.Restart();
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY, 2));
    EXPECT_EQ(sinks.log, (std::vector<Posted>{{Manage, WM_MANAGE_DEVICE_READY}, {Manage, WM_MANAGE_DEVICE_GONE},
                                              {Float, WM_MANAGE_DEVICE_GONE}, {Manage, WM_MANAGE_DEVICE_READY}}));
    EXPECT_TRUE(monitor->IsConnected());
}

// A phone that stops answering (here: the battery and package list never come) keeps only the
// workers waiting: every question a window asks of the monitor is answered meanwhile, from what
// the monitor already knows. The engine gives up on the phone only after 30 s; the checks below
// are answered long before that, while the phone still hangs.
TEST_F(Monitor, HangingPhoneKeepsEveryAnswerOfTheMonitorComing) {
    adb.SetDevice("SER1", "device");
    adb.SetBattery("SER1", 77);
    adb.Hang("SER1", "pm list packages");
    adb.Hang("SER1", "dumpsys battery");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(PumpUntil([&] { return ShellCalls("pm list packages") == 1 && ShellCalls("dumpsys battery") == 1; },
                          kWait));

    // Asked from a thread of its own, as the float window's tick and the tasks ask; the answers
    // must come while both calls to the phone still hang.
    struct Answers {
        bool connected = false, connecting = true, copied = false;
        int battery = -1;
        char id[100] = {};
    };
    auto* answers = new Answers();  // outlives a thread that never ends, should the monitor block
    HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([monitor = monitor, answers, asked] {
        for (int i = 0; i < 20; ++i) {  // the tick asks again and again
            answers->battery = monitor->GetBatteryLevel();
            answers->connected = monitor->IsConnected();
            answers->connecting = monitor->IsConnecting();
            DeviceInfo copy;
            answers->copied = monitor->CopyDevice(&copy);
            if (answers->copied) memcpy(answers->id, copy.device_id, sizeof(answers->id));
        }
        SetEvent(asked);
    }).detach();
    bool answered = WaitForSingleObject(asked, 10000) == WAIT_OBJECT_0;
    EXPECT_TRUE(answered) << "the monitor waited for the phone";
    EXPECT_EQ(ShellCalls("dumpsys battery"), 1);  // one reading at a time, not one per question
    adb.Remove("SER1");                           // ends the hanging calls
    ASSERT_TRUE(sinks.WaitFor(Float, WM_MANAGE_DEVICE_GONE));
    if (!answered) return;
    EXPECT_TRUE(answers->connected);
    EXPECT_FALSE(answers->connecting);
    EXPECT_TRUE(answers->copied);
    EXPECT_STREQ(answers->id, "SER1");
    EXPECT_EQ(answers->battery, 0);  // nothing read yet
    CloseHandle(asked);
    delete answers;
}

// The update check over https with the tests' authority; with an unknown authority, and with an
// answer past the 8 MiB cap, it fails with the reason in the log, posts no list and leaves no file.
// The answer is read, deleted and parsed on the download's own worker: while this (the window's)
// thread does nothing, the answer file goes and the list is made; the list reaches the manage
// window in the one message it always came in once this thread handles its messages.
TEST_F(Monitor, UpdateAnswerIsParsedOnItsDownloadsWorker) {
    adb.SetDevice("SER1", "device");
    adb.SetPackage("SER1", "com.example.newer", 42);
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    unsigned read = monitor->AnswersRead();
    monitor->StartUpdateCheck(CatalogueBase());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return monitor->AnswersRead() == read + 1; }, kWait));
    for (const std::wstring& check : folders::ListEntries(temp.Path(), L"*", folders::ListKind::All))
        EXPECT_TRUE(folders::ListEntries(folders::WithBackslash(check), L"*", folders::ListKind::All).empty()) << str::WideToUtf8(check);
    EXPECT_EQ(sinks.Count(Manage, WM_MANAGE_APPLIST), 0u);

    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_APPLIST));
    ASSERT_EQ(sinks.lists.size(), 1u);
    ASSERT_EQ(sinks.lists[0].size(), 1u);
    EXPECT_EQ(sinks.lists[0][0].package_name, "com.example.newer");
    EXPECT_TRUE(sinks.lists[0][0].has_update);
    EXPECT_TRUE(PumpUntil([&] { return monitor->PendingDownloads() == 0; }, kWait));
    EXPECT_TRUE(folders::ListEntries(temp.Path(), L"*", folders::ListKind::All).empty());
}

TEST_F(Monitor, UpdateCheckOverHttpsAndItsRefusals) {
    ScratchFolder logs;
    zlog::SetFolder(logs.Path());
    adb.SetDevice("SER1", "device");
    adb.SetPackage("SER1", "com.example.newer", 42);
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY));
    monitor->StartUpdateCheck(L"https://localhost:15848");
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_APPLIST));
    ASSERT_EQ(sinks.lists.at(0).size(), 1u);
    EXPECT_TRUE(sinks.lists[0][0].has_update);

    monitor->StartUpdateCheck(L"https://localhost:15849");
    ASSERT_TRUE(PumpUntil([&] { return monitor->PendingDownloads() == 0; }, kWait));
    std::string log = testing_support::ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("the server's certificate was refused"), std::string::npos) << log;

    adb.SetPackage("SER1", "test.oversized", 1);
    monitor->HandleDeviceEvent(Event("SER1", false, false));
    ASSERT_TRUE(sinks.WaitFor(Float, WM_MANAGE_DEVICE_GONE));
    monitor->HandleDeviceEvent(Event("SER1", true, true));
    ASSERT_TRUE(sinks.WaitFor(Manage, WM_MANAGE_DEVICE_READY, 2));
    monitor->StartUpdateCheck(CatalogueBase());
    ASSERT_TRUE(PumpUntil([&] { return monitor->PendingDownloads() == 0; }, kWait));
    log = testing_support::ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("larger than the 8388608 bytes allowed"), std::string::npos) << log;
    sinks.Drain(300);
    EXPECT_EQ(sinks.Count(Manage, WM_MANAGE_APPLIST), 1u);  // only the first check's
    EXPECT_TRUE(folders::ListEntries(temp.Path(), L"*", folders::ListKind::All).empty());
}
