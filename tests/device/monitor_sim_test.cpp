// The connection monitor through Debian's adb server and the simulated phone: the phone loads
// its apps, the update check keeps every answer when checks overlap, the phone leaves, and a phone
// that waits for the user's Allow is told to the windows.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <set>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "tests/adb_sim/sim_phone.h"
#include "tests/ui/recording_engine.h"
#include "ui/manage/manage_dlg_shell.h"
#include "tests/support/test_support.h"

using testing_support::PumpUntil;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

constexpr DWORD kWait = 30000;

// A hidden window that keeps every message of ours that reaches it, and frees the app lists.
class Sink {
  public:
    Sink() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MonitorSimSink";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~Sink() { DestroyWindow(hwnd); }
    size_t Count(UINT message) const {
        return std::count_if(got.begin(), got.end(), [&](const MSG& m) { return m.message == message; });
    }
    bool WaitFor(UINT message, size_t times = 1) { return PumpUntil([&] { return Count(message) >= times; }, kWait); }
    std::vector<WPARAM> Params(UINT message) const {
        std::vector<WPARAM> out;
        for (const MSG& m : got)
            if (m.message == message) out.push_back(m.wParam);
        return out;
    }

    HWND hwnd;
    std::vector<MSG> got;
    std::vector<InstalledAppList> lists;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (Sink*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (!self || msg < WM_USER) return DefWindowProcW(hwnd, msg, wp, lp);
        MSG m = {};
        m.message = msg;
        m.wParam = wp;
        self->got.push_back(m);
        if (msg == WM_MANAGE_APPLIST) {
            std::unique_ptr<InstalledAppList> list((InstalledAppList*)wp);
            self->lists.push_back(*list);
        }
        return 0;
    }
};

// Every file and folder under `folder`, as relative names.
std::vector<std::wstring> Contents(const std::wstring& folder) {
    std::vector<std::wstring> out;
    for (const std::wstring& entry : folders::ListEntries(folder, L"*", folders::ListKind::All)) {
        out.push_back(entry.substr(folder.size()));
        if (GetFileAttributesW(entry.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            for (const std::wstring& inner : Contents(entry + L"\\")) out.push_back(entry.substr(folder.size()) + L"\\" + inner);
    }
    return out;
}

class MonitorSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(sim::Serial().empty()) << "run under the adb_sim fixture";
        ASSERT_TRUE(sim::WaitState(sim::Serial(), "device"));
        zlog::SetFolder(logs.Path());
        // Monitors are never destroyed, like the process's own: their workers may outlive a test.
        monitor = new USBConnectionHelper();
        monitor->SetManageWindow(manage.hwnd);
        monitor->SetFloatWindow(floatWnd.hwnd);
        monitor->SetTempFolder(temp.Path());
    }
    void TearDown() override {
        monitor->StopListenDeviceEvent();
        // The next case finds the phone plugged in and on line.
        sim::Plug(sim::Serial());
        EXPECT_TRUE(sim::WaitState(sim::Serial(), "device"));
    }
    std::string Log() { return ReadFileText(zlog::FilePath()); }

    ScratchFolder logs, temp;
    Sink manage, floatWnd;
    USBConnectionHelper* monitor = nullptr;
};

const std::wstring kCatalogue = L"http://127.0.0.1:16240";

// A plain HTTP GET to the catalogue server's control pages (/log, /reset).
std::string CatalogueGet(const char* path) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(16240);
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

// The phone's apps become exactly these (no system apps).
bool SetApps(const std::vector<std::string>& names) {
    sim::State phone;
    if (!phone.Set("packages", Json::Value(Json::objectValue))) return false;
    for (const std::string& name : names)
        if (!phone.AddPackage(name, 1)) return false;
    return true;
}

}  // namespace

TEST_F(MonitorSim, PhoneLoadsItsAppsAndOverlappingUpdateChecksKeepEveryAnswer) {
    ASSERT_TRUE(SetApps({"com.android.settings"}));
    sim::State phone;
    ASSERT_TRUE(phone.AddPackage("com.example.newer", 42));
    ASSERT_TRUE(phone.AddPackage("com.example.same", 7));
    ASSERT_TRUE(phone.AddPackage("com.korvessa.zum", 1));
    ASSERT_TRUE(phone.SetBattery(66));
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY));
    EXPECT_TRUE(monitor->IsConnected());
    std::vector<std::string> names = monitor->Packages();
    EXPECT_NE(std::find(names.begin(), names.end(), "com.example.newer"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "com.android.settings"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "com.korvessa.zum"), names.end());
    EXPECT_EQ(monitor->InstalledVersions()["com.example.newer"], 42);
    EXPECT_TRUE(PumpUntil([&] { return monitor->GetBatteryLevel() == 66; }, kWait));
    EXPECT_NE(Log().find("phone " + sim::Serial() + " ("), std::string::npos) << Log();
    EXPECT_NE(Log().find(") ready"), std::string::npos) << Log();

    // A quick unplug and replug starts a second check while the first one's answer waits in the
    // queue: both answers are handled, and every download is deleted once it has said its last.
    // (The answer is read on its download's worker: once it has been, its news waits in the queue.)
    unsigned read = monitor->AnswersRead();
    monitor->StartUpdateCheck(kCatalogue);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return monitor->AnswersRead() > read; }, kWait));
    monitor->StartUpdateCheck(kCatalogue);
    monitor->StartUpdateCheck(kCatalogue);
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_APPLIST, 3));
    for (const InstalledAppList& list : manage.lists) {
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].package_name, "com.example.newer");
        EXPECT_TRUE(list[0].has_update);
        EXPECT_FALSE(list[1].has_update);
    }
    EXPECT_TRUE(PumpUntil([&] { return monitor->PendingDownloads() == 0; }, kWait));
    EXPECT_TRUE(Contents(temp.Path()).empty()) << "answer files or folders stay behind";

    // Unplugged: the phone leaves, and the log says so.
    ASSERT_TRUE(sim::Unplug(sim::Serial()));
    ASSERT_TRUE(floatWnd.WaitFor(WM_MANAGE_DEVICE_GONE));
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_EQ(monitor->GetBatteryLevel(), 0);
    EXPECT_NE(Log().find("phone " + sim::Serial() + " left"), std::string::npos) << Log();
}

// Through Debian's server, a phone that asks for Allow is told to both windows; once allowed it
// is ready and the words go; when the phone forgets the allowed key (the user revoked it, or
// another tool's adb with its own key took over) and is plugged again, the words say it is again.
TEST_F(MonitorSim, APhoneAskingForAllowAndAskingAgainIsToldApart) {
    using phone_trouble::Trouble;
    const char* stateDir = getenv("MINIZUM_SIM_STATE");
    ASSERT_TRUE(stateDir);
    const std::string serial = "127.0.0.1:16221";  // the fixture's phone that asks for Allow
    sim::State phone(std::string(stateDir) + "/device_sim_auth_phone");
    ASSERT_TRUE(phone.Set("adb_keys", Json::Value(Json::arrayValue)));
    sim::Unplug(serial);
    ASSERT_TRUE(sim::WaitState(serial, "absent"));
    monitor->StartListenDeviceEvent();
    auto toldBoth = [&](Trouble t) {
        return PumpUntil([&] {
            auto m = manage.Params(WM_PHONE_AUTH_STATE), f = floatWnd.Params(WM_PHONE_AUTH_STATE);
            return monitor->Trouble() == t && !m.empty() && m.back() == (WPARAM)t && !f.empty() &&
                   f.back() == (WPARAM)t;
        }, kWait);
    };

    // Plugged as `adb connect` does; the server answers "failed to authenticate" meanwhile.
    ASSERT_TRUE(sim::HostRequest("host:connect:" + serial));
    EXPECT_TRUE(toldBoth(Trouble::Unauthorized));
    ASSERT_EQ(sim::Script("allow phone_auth_16221"), 0);
    EXPECT_TRUE(toldBoth(Trouble::None)) << "allowed";
    ASSERT_TRUE(sim::WaitState(serial, "device"));

    ASSERT_TRUE(phone.Set("adb_keys", Json::Value(Json::arrayValue)));
    ASSERT_TRUE(sim::Unplug(serial));
    ASSERT_TRUE(sim::WaitState(serial, "absent"));
    ASSERT_TRUE(sim::HostRequest("host:connect:" + serial));
    EXPECT_TRUE(toldBoth(Trouble::UnauthorizedAgain));
    EXPECT_NE(Log().find("phone link: unauthorized-again (phone " + serial), std::string::npos) << Log();
    sim::Unplug(serial);
    EXPECT_TRUE(toldBoth(Trouble::None)) << "unplugged";
}

TEST_F(MonitorSim, BatteryIsReadOnAWorkerAndKept) {
    sim::State phone;
    ASSERT_TRUE(phone.SetBattery(66));
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY));
    ASSERT_TRUE(PumpUntil([&] { return monitor->GetBatteryLevel() == 66; }, kWait));
    ASSERT_TRUE(phone.SetBattery(12));
    ASSERT_TRUE(PumpUntil([&] { return monitor->GetBatteryLevel() == 12; }, kWait));  // read afresh
}

// A phone that has just become ready counts as connected only with its battery read: the first
// level the float window's tick can see is the phone's, never the 0 that shows the charging face.
TEST_F(MonitorSim, ANewPhoneIsConnectedWithItsBatteryAlreadyRead) {
    sim::State phone;
    ASSERT_TRUE(phone.SetBattery(66));
    // Asked as the tick asks, without pausing, from the moment the phone counts as connected.
    auto firstLevelSeen = [&] {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < kWait) {
            if (monitor->IsConnected()) return monitor->GetBatteryLevel();
            SwitchToThread();
        }
        return -1;
    };
    monitor->StartListenDeviceEvent();
    EXPECT_EQ(firstLevelSeen(), 66);
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY));

    // Plugged in again, now at another level: read again before it counts.
    ASSERT_TRUE(sim::Unplug(sim::Serial()));
    ASSERT_TRUE(floatWnd.WaitFor(WM_MANAGE_DEVICE_GONE));
    ASSERT_FALSE(monitor->IsConnected());
    ASSERT_TRUE(phone.SetBattery(12));
    ASSERT_TRUE(sim::Plug(sim::Serial()));
    EXPECT_EQ(firstLevelSeen(), 12);
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY, 2));
}

// A phone ready when the program starts: its ready message is held until the manage window
// exists, and the page says "onload" when it has loaded, in either order. Between them they run
// one update check: one request reaches the catalogue, one list fills the page.
class ManageAtStartSim : public MonitorSim {
  protected:
    void SetUp() override {
        MonitorSim::SetUp();
        oldApi = GlobalSettings().getString(L"ApiServer", L"", &hadApi);
        GlobalSettings().setString(L"ApiServer", kCatalogue);
        ASSERT_TRUE(SetApps({"com.example.newer"}));
        CatalogueGet("/reset");
    }
    void TearDown() override {
        monitor->SetManageWindow(nullptr);
        if (hadApi)
            GlobalSettings().setString(L"ApiServer", oldApi);
        else
            WritePrivateProfileStringW(GlobalSettings().section().c_str(), L"ApiServer", nullptr,
                                       GlobalSettings().file().c_str());
        MonitorSim::TearDown();
    }

    void StartWithPhoneReady(bool pageLoadsFirst) {
        RecordingEngines engines;
        ScratchFolder downloads;
        monitor->SetManageWindow(nullptr);  // no manage window yet: the ready message is held
        monitor->StartListenDeviceEvent();
        ASSERT_TRUE(PumpUntil([&] { return monitor->ReadySerial() != 0; }, kWait)) << "the phone never became ready";

        CManageDlgShell shell(monitor, downloads.Path());
        ASSERT_TRUE(shell.Create(nullptr));
        HWND inner = shell.ManageDlg()->wnd::Dialog::GetHwnd();
        EngineRecord& page = engines.Of(shell.ManageDlg()->Page());
        auto onload = [&] {
            bool cancel = false;
            shell.ManageDlg()->Page().OnBeforeNavigate(L"app:onload", &cancel);
        };
        auto lists = [&] {
            return std::count(page.calls.begin(), page.calls.end(), std::wstring(L"script JumpToFirstPage();"));
        };
        if (pageLoadsFirst) {
            onload();
            monitor->SetManageWindow(inner);  // the held ready message arrives after the page's start
        } else {
            monitor->SetManageWindow(inner);
            ASSERT_TRUE(testing_support::PumpPostedSoFar());  // the ready message, handled before the page loaded
            onload();
        }
        // The check's list is in the page and none of the check's downloads is left.
        ASSERT_TRUE(PumpUntil([&] { return lists() >= 1 && monitor->PendingDownloads() == 0; }, kWait));
        ASSERT_TRUE(testing_support::PumpPostedSoFar());
        EXPECT_EQ(lists(), 1);
        EXPECT_EQ(monitor->PendingDownloads(), 0u) << "a second check was started";
        Json::Value log;
        Json::Reader().parse(CatalogueGet("/log"), log);
        EXPECT_EQ(log.size(), 1u) << CatalogueGet("/log");
        EXPECT_NE(std::find(page.calls.begin(), page.calls.end(), std::wstring(L"script $('.usb-connect').hide()")),
                  page.calls.end());
        monitor->SetManageWindow(nullptr);  // before the window goes
    }

    std::wstring oldApi;
    bool hadApi = false;
};

TEST_F(ManageAtStartSim, PageLoadedBeforeTheReadyMessageRunsOneUpdateCheck) { StartWithPhoneReady(true); }

TEST_F(ManageAtStartSim, ReadyMessageBeforeThePageLoadedRunsOneUpdateCheck) { StartWithPhoneReady(false); }

TEST_F(MonitorSim, SixtyOneAppsMakeThreeRequests) {
    std::vector<std::string> names;
    std::set<std::string> want;
    std::string batch;
    for (int i = 1; i <= 61; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "com.p%02d", i);
        names.push_back(name);
        batch += (batch.empty() ? "" : ",") + std::string(name);
        if (i % 30 == 0 || i == 61) {
            want.insert("opt_fields=icons.*,title,apks.bytes,apks.versionCode,apks.downloadUrl.url,packageName,"
                        "changelog,apks.versionName&from=zedo_upgrade&pns=" + batch);
            batch.clear();
        }
    }
    ASSERT_TRUE(SetApps(names));
    CatalogueGet("/reset");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY));
    monitor->StartUpdateCheck(kCatalogue);
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_APPLIST, 3));
    Json::Value log;
    std::string text = CatalogueGet("/log");
    Json::Reader().parse(text, log);
    std::set<std::string> got;
    for (const Json::Value& q : log) got.insert(q.asString());
    EXPECT_EQ(got, want);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(MonitorSim, BadAnswersPostNothingAndAreLogged) {
    ASSERT_TRUE(SetApps({"test.truncated"}));
    CatalogueGet("/reset");
    monitor->StartListenDeviceEvent();
    ASSERT_TRUE(manage.WaitFor(WM_MANAGE_DEVICE_READY));
    monitor->StartUpdateCheck(kCatalogue);
    ASSERT_TRUE(PumpUntil([&] { return monitor->PendingDownloads() == 0; }, kWait));
    EXPECT_NE(CatalogueGet("/log").find("test.truncated"), std::string::npos);

    // The other bad kinds, straight from answer files.
    for (const char* text : {"<html>busy</html>", "{\"packageName\": \"x\"}", "", "[{\"packageName\": 5"}) {
        std::wstring path = temp.Path() + L"answer.json";
        ASSERT_TRUE(testing_support::WriteFileText(path, text));
        monitor->HandleAnswerFile(path);
        EXPECT_FALSE(testing_support::FileExists(path));  // deleted even when unreadable as JSON
    }
    monitor->HandleAnswerFile(temp.Path() + L"missing.json");
    // A list is posted inside the call that reads the answer: once what was posted so far has
    // come through, every list these answers made is here.
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_EQ(manage.Count(WM_MANAGE_APPLIST), 0u);
    EXPECT_TRUE(Contents(temp.Path()).empty());
    std::string log = Log();
    EXPECT_NE(log.find("minizum_tmp_0.json is not a list of apps"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.json cannot be read"), std::string::npos) << log;
}
