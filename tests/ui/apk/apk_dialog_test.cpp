// The APK dialog in this process: real APKs read by our aapt.exe, the real connection monitor
// and device engine against Debian's adb server and the simulated phone (unplugged when a case
// starts), usage events at the loopback sink, and a
// recording page engine (the system's cannot render here) whose requests we raise ourselves.
#include <gtest/gtest.h>

#include "base/folders.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/ui/apk/apk_fixture.h"
#include "tests/ui/apk/recording_engine.h"
#include "tests/shell/events/sink.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/app_install_task.h"
#include "ui/apk/apk_install_dlg.h"
#include "ui/apk/apk_reader.h"

using testing_support::PumpUntil;

namespace {

constexpr DWORD kWaitMs = 20000;

// The uploads of the dialog's event with `action` so far (waiting for at least `atLeast`).
size_t EventCount(const std::string& action, size_t atLeast = 0) {
    return Uploads("minizum2.openapkdialog.action\t{   \"action\" : \"" + action + "\"}", atLeast,
                   atLeast ? kWaitMs : 0).size();
}

// The tests' phone monitor, one for the test program as the program has one (never destroyed:
// the engine's thread reports to it).
USBConnectionHelper* DialogMonitor() {
    static auto* monitor = new USBConnectionHelper();
    return monitor;
}

class ApkDialog : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NoPhone());
        installsBefore = PhoneInstalls();
        monitor = DialogMonitor();
        monitor->dialog_only = true;
        monitor->StartListenDeviceEvent();
    }

    // Opens the dialog modeless on `apk` and checks it came up.
    void Open(const std::wstring& apk) {
        dlg = std::make_unique<CApkInstallDialog>(apk, monitor);
        ASSERT_TRUE(dlg->Create(nullptr));
        ASSERT_NE(dlg->GetHwnd(), nullptr);
    }

    // The page sends "app:<request>" the way the control hears it.
    void Request(const std::wstring& request) {
        bool cancel = false;
        dlg->Browser().OnBeforeNavigate(L"app:" + request, &cancel);
        EXPECT_TRUE(cancel);
    }

    bool WaitScript(const std::wstring& script, int count = 1) {
        return PumpUntil([&] { return ScriptCount(script) >= count; }, kWaitMs);
    }

    void ConnectPhone() {
        ASSERT_TRUE(PlugPhone());
        ASSERT_TRUE(PumpUntil([&] { return monitor->IsConnected(); }, kWaitMs));
    }

    // Installs the phone made in this case.
    int Installs() const { return PhoneInstalls() - installsBefore; }

    SinkSetting sink;
    int installsBefore = 0;
    RecordingEngineScope engine;
    USBConnectionHelper* monitor = nullptr;
    std::unique_ptr<CApkInstallDialog> dlg;
};

// The page of quotes.apk (label "Tom 'n' Jerry & "Friends" a\b line<LF>next", version
// "1.0 'beta' & more"), each value percent-encoded, up to its size.
std::wstring QuotesPage() {
    return L"file://" + folders::ProgramFolder() +
           L"template\\info.html#name=Tom%20%27n%27%20Jerry%20%26%20%22Friends%22%20a%5Cb%20line%0Anext"
           L"&ver=1.0%20%27beta%27%20%26%20more&size=";
}

// "12.34%20KB": a file under 1 MiB, in KiB with two decimals, as the page address carries it.
std::wstring SizeInKb(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeHigh ||
        data.nFileSizeLow > 1048576)
        return L"(not a small file)";
    wchar_t text[64];
    swprintf(text, 64, L"%.2f%%20KB", data.nFileSizeLow / 1024.0);
    return text;
}

const wchar_t kAskForPhone[] = L"UpdateInfo('请连接手机后安装')";
const wchar_t kPhoneSeen[] = L"UpdateInfo('手机已经连接，等待安装')";
const wchar_t kInstalling[] = L"UpdateInfo('正在安装...')";
const wchar_t kSucceeded[] = L"UpdateInfo('安装成功! ', 'success')";
const wchar_t kOkButton[] = L"UpdateInstallButtonText(' 确 定 ')";
const wchar_t kFailed[] = L"UpdateInfo('安装失败! ')";

}  // namespace

TEST_F(ApkDialog, ShowsTheFactsInThePageAddressAndReportsShow) {
    size_t shows = EventCount("show");
    Open(Apk(L"quotes.apk"));
    EXPECT_TRUE(IsWindowVisible(dlg->GetHwnd()));
    ASSERT_EQ(Recorded().navigations.size(), 1u);
    EXPECT_EQ(Recorded().navigations[0], QuotesPage() + SizeInKb(Apk(L"quotes.apk")));
    EXPECT_EQ(dlg->PackageName(), "com.example.app");
    EXPECT_EQ(EventCount("show", shows + 1), shows + 1);
    EXPECT_TRUE(Recorded().scripts.empty());  // no phone yet: the page keeps its own text
}

// A bundle shows its base APK's name and version with the size of the whole bundle, whatever
// the order of its members; the APKs unpacked to read it are gone once the dialog shows.
TEST_F(ApkDialog, ABundleShowsItsBaseApkAndItsOwnSize) {
    testing_support::ScratchFolder dir;
    std::string base = testing_support::ReadFileText(Apk(L"quotes.apk"));
    std::wstring bundle = dir.Path() + L"app.xapk";
    ASSERT_TRUE(WriteZip(bundle, {{"manifest.json", "{}"}, {"com.example.app.apk", base}, {"icon.png", "PNG"}}));
    Open(bundle);
    ASSERT_EQ(Recorded().navigations.size(), 1u);
    EXPECT_EQ(Recorded().navigations[0], QuotesPage() + SizeInKb(bundle));
    EXPECT_NE(SizeInKb(bundle), SizeInKb(Apk(L"quotes.apk")));
    EXPECT_EQ(dlg->PackageName(), "com.example.app");
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_TRUE(folders::ListEntries(temp, L"minizum_bundle_*", folders::ListKind::All).empty());
}

TEST_F(ApkDialog, AFileWithoutALabelClosesAtOnceWithoutShowing) {
    size_t shows = EventCount("show");
    // Any top-level window shown on this thread while the dialog runs.
    static std::wstring shown;
    shown.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = (CWPSTRUCT*)lp;
        if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam && !GetParent(m->hwnd)) {
            wchar_t title[128] = {};
            GetWindowTextW(m->hwnd, title, 128);
            shown += std::wstring(title) + L";";
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    // Should the dialog stay up after all, end it instead of waiting for ever.
    static HWND stuck;
    stuck = nullptr;
    UINT_PTR guard = SetTimer(nullptr, 0, kWaitMs, [](HWND, UINT, UINT_PTR, DWORD) {
        stuck = testing_support::FindProcessWindow(GetCurrentProcessId(), L"迷你柯维萨应用安装器");
        if (stuck) EndDialog(stuck, 99);
    });
    for (const wchar_t* name : {L"nolabel.apk", L"notzip.apk", L"missing.apk", L""}) {
        SCOPED_TRACE(str::WideToUtf8(name));
        CApkInstallDialog dialog(*name ? Apk(name) : name, monitor);
        EXPECT_EQ(dialog.DoModal(nullptr), 0);
    }
    KillTimer(nullptr, guard);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(shown, L"");
    EXPECT_EQ(stuck, nullptr);
    EXPECT_EQ(Recorded().made, 0);  // no page control was made
    EXPECT_EQ(EventCount("show"), shows);
}

TEST_F(ApkDialog, InstallWithoutAPhoneAsksForOneAndStartsNothing) {
    size_t clicks = EventCount("click_install");
    Open(Apk(L"ascii.apk"));
    Request(L"yes");
    EXPECT_EQ(Recorded().scripts, std::vector<std::wstring>{kAskForPhone});
    EXPECT_EQ(EventCount("click_install", clicks + 1), clicks + 1);
    EXPECT_FALSE(dlg->Installed());
    EXPECT_NE(dlg->GetHwnd(), nullptr);
    EXPECT_EQ(Installs(), 0);
}

TEST_F(ApkDialog, SeesThePhoneInstallsThroughTheEngineAndThenCloses) {
    size_t successes = EventCount("install_success"), clicks = EventCount("click_install");
    Open(Apk(L"chinese.apk"));
    ConnectPhone();
    // The page may still be loading when the phone is seen: the news comes again each second.
    ASSERT_TRUE(WaitScript(kPhoneSeen, 2));
    size_t told = Recorded().scripts.size();
    EXPECT_EQ(Recorded().scripts, std::vector<std::wstring>(told, kPhoneSeen));

    Request(L"yes");
    EXPECT_EQ(Recorded().scripts.back(), kInstalling);
    EXPECT_FALSE(KillTimer(dlg->GetHwnd(), APK_DIALOG_TIMER)) << "the install ends the news";
    ASSERT_TRUE(WaitScript(kOkButton));
    std::vector<std::wstring> after(Recorded().scripts.begin() + told, Recorded().scripts.end());
    EXPECT_EQ(after, (std::vector<std::wstring>{kInstalling, kSucceeded, kOkButton}));
    EXPECT_TRUE(dlg->Installed());
    EXPECT_EQ(Installs(), 1);
    EXPECT_EQ(EventCount("install_success", successes + 1), successes + 1);

    // The button now says OK and closes, without a second install or click report.
    Request(L"yes");
    EXPECT_EQ(dlg->GetHwnd(), nullptr);
    EXPECT_EQ(Installs(), 1);
    EXPECT_EQ(EventCount("click_install"), clicks + 1);
}

TEST_F(ApkDialog, AFailedInstallSaysSoAndTheButtonTriesAgain) {
    size_t failures = EventCount("install_failed");
    Open(Apk(L"ascii.apk"));
    ConnectPhone();
    {
        FullPhone full(1);  // the phone has no room for the APK
        Request(L"yes");
        ASSERT_TRUE(WaitScript(kFailed));
    }
    EXPECT_FALSE(dlg->Installed());
    EXPECT_EQ(EventCount("install_failed", failures + 1), failures + 1);
    EXPECT_EQ(Installs(), 0);

    Request(L"yes");
    ASSERT_TRUE(WaitScript(kSucceeded));
    EXPECT_TRUE(dlg->Installed());
    EXPECT_EQ(Installs(), 1);
}

TEST_F(ApkDialog, PressingInstallTwiceWhileItRunsStartsTwoInstalls) {
    Open(Apk(L"ascii.apk"));
    ConnectPhone();
    Request(L"yes");
    Request(L"yes");
    EXPECT_EQ(ScriptCount(kInstalling), 2);
    ASSERT_TRUE(WaitScript(kSucceeded, 2));
    EXPECT_EQ(Installs(), 2);
}

TEST_F(ApkDialog, CloseButtonClosesAndReportsUnknownRequestsDoNothing) {
    size_t noes = EventCount("click_no");
    Open(Apk(L"ascii.apk"));
    Request(L"maybe");
    Request(L"YES");
    EXPECT_NE(dlg->GetHwnd(), nullptr);
    EXPECT_TRUE(Recorded().scripts.empty());
    Request(L"no");
    EXPECT_EQ(dlg->GetHwnd(), nullptr);
    EXPECT_EQ(EventCount("click_no", noes + 1), noes + 1);
}

TEST_F(ApkDialog, AnInstallResultWithAPartMissingChangesNothing) {
    Open(Apk(L"ascii.apk"));
    SendMessageW(dlg->GetHwnd(), WM_INSTALL_DONE, (WPARAM) new std::string("com.example.app"), 0);
    SendMessageW(dlg->GetHwnd(), WM_INSTALL_DONE, 0, (LPARAM) new InstallResult{"com.example.app", true, "Success"});
    EXPECT_TRUE(Recorded().scripts.empty());
    EXPECT_FALSE(dlg->Installed());
}

// A file whose package name breaks Android's rule ("../../../zzsentinel" and its kin, as an APK
// or as a bundle's base APK) is shown, but its install is refused: the page says so, the button
// only closes, and nothing reaches the phone. "con.aux" is a valid name and is offered.
TEST_F(ApkDialog, FilesNamingNoValidPackageAreShownButNeverInstalled) {
    ConnectPhone();
    struct Case {
        const wchar_t* file;
        bool refused;
    } cases[] = {
        {L"apk_traversal.apk", true},  {L"apk_backslash.apk", true},     {L"apk_drive.apk", true},
        {L"apk_onesegment.apk", true}, {L"bundle_traversal.xapk", true}, {L"bundle_backslash.apks", true},
        {L"bundle_drive.apkm", true},  {L"apk_reserved.apk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.file));
        ResetRecorded();
        Open(std::wstring(HOSTILE_DIR) + L"\\" + c.file);
        EXPECT_EQ(dlg->Refused(), c.refused);
        EXPECT_EQ(dlg->Label(), L"Hostile");
        if (!c.refused) continue;
        ASSERT_TRUE(WaitScript(kRefusedInfo));
        Request(L"yes");
        EXPECT_EQ(dlg->GetHwnd(), nullptr);
        EXPECT_EQ(ScriptCount(kInstalling), 0);
        EXPECT_EQ(Installs(), 0);
    }
}
