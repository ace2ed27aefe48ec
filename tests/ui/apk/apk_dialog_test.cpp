// The APK dialog in this process: real APKs read by our aapt.exe, the real connection monitor
// and device engine against Debian's adb server and the simulated phone (unplugged when a case
// starts), usage events at the loopback sink, and a
// recording page engine (the system's cannot render here) whose requests we raise ourselves.
// The file is read on a worker: an aapt the test holds back shows the dialog meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/folders.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/ui/apk/apk_fixture.h"
#include "tests/ui/apk/recording_engine.h"
#include "tests/shell/events/sink.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "tests/ui/gate.h"
#include "transfer/app_install_task.h"
#include "transfer/bundle_install_task.h"
#include "transfer/install_reason.h"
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

    // Opens the dialog modeless on `apk`, checks it came up and waits (pumping) until the file
    // was read.
    void Open(const std::wstring& apk) {
        OpenReading(apk);
        ASSERT_TRUE(PumpUntil([&] { return !dlg->Reading(); }, kWaitMs));
        ASSERT_NE(dlg->GetHwnd(), nullptr);
    }
    // Opens the dialog, which is then reading the file (with `aapt` when given).
    void OpenReading(const std::wstring& apk, const std::wstring& aapt = std::wstring()) {
        dlg = std::make_unique<CApkInstallDialog>(apk, monitor);
        if (!aapt.empty()) dlg->SetAapt(aapt);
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

// The page while the file is read.
std::wstring WaitingPage() {
    return L"file://" + folders::ProgramFolder() + L"template\\info.html#status=" + str::PercentEncode(kReadingText);
}

// Another thread's WM_NULL is answered while this one pumps: the dialog's thread waits for nothing.
bool Answers(HWND h) {
    std::atomic<int> answer{-1};
    std::thread probe([&] {
        DWORD_PTR r = 0;
        answer = SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r) ? 1 : 0;
    });
    bool done = PumpUntil([&] { return answer != -1; }, 15000);
    probe.join();
    return done && answer == 1;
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
    ASSERT_EQ(Recorded().navigations.size(), 2u);
    EXPECT_EQ(Recorded().navigations[0], WaitingPage());
    EXPECT_EQ(Recorded().navigations[1], QuotesPage() + SizeInKb(Apk(L"quotes.apk")));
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
    ASSERT_EQ(Recorded().navigations.size(), 2u);
    EXPECT_EQ(Recorded().navigations[1], QuotesPage() + SizeInKb(bundle));
    EXPECT_NE(SizeInKb(bundle), SizeInKb(Apk(L"quotes.apk")));
    EXPECT_EQ(dlg->PackageName(), "com.example.app");
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_TRUE(folders::ListEntries(temp, L"minizum_bundle_*", folders::ListKind::All).empty());
}

// The dialog says it reads the file, then closes by itself: nothing to offer, no "show".
TEST_F(ApkDialog, AFileWithoutALabelClosesWithoutShowingItsFacts) {
    size_t shows = EventCount("show");
    // Should the dialog stay up after all, end it instead of waiting for ever.
    static HWND stuck;
    stuck = nullptr;
    UINT_PTR guard = SetTimer(nullptr, 0, kWaitMs, [](HWND, UINT, UINT_PTR, DWORD) {
        stuck = testing_support::FindProcessWindow(GetCurrentProcessId(), L"迷你柯维萨应用安装器");
        if (stuck) EndDialog(stuck, 99);
    });
    for (const wchar_t* name : {L"nolabel.apk", L"notzip.apk", L"missing.apk", L""}) {
        SCOPED_TRACE(str::WideToUtf8(name));
        ResetRecorded();
        CApkInstallDialog dialog(*name ? Apk(name) : name, monitor);
        EXPECT_EQ(dialog.DoModal(nullptr), 0);
        EXPECT_EQ(Recorded().navigations, std::vector<std::wstring>{WaitingPage()}) << "only the waiting page";
    }
    KillTimer(nullptr, guard);
    EXPECT_EQ(stuck, nullptr);
    EXPECT_EQ(EventCount("show"), shows);
}

// While aapt runs (held by the test), the dialog is up, answers, says it reads the file and
// offers nothing; when aapt answers, the facts fill the page and "show" goes out.
TEST_F(ApkDialog, ShowsAtOnceWhileAaptRunsAndFillsInWhenItAnswers) {
    size_t shows = EventCount("show"), clicks = EventCount("click_install");
    testing_support::ScratchFolder dir;
    Gate aapt(dir.Path() + L"aapt.exe");
    ASSERT_TRUE(aapt.Ok());
    OpenReading(Apk(L"ascii.apk"), aapt.Path());
    HWND h = dlg->GetHwnd();
    ASSERT_TRUE(aapt.WaitStarted(kWaitMs));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(Answers(h));
    EXPECT_TRUE(dlg->Reading());
    EXPECT_EQ(Recorded().navigations, std::vector<std::wstring>{WaitingPage()});
    Request(L"yes");  // nothing to install yet
    EXPECT_TRUE(Recorded().scripts.empty());

    ASSERT_TRUE(aapt.Open(0, "package: name='com.example.held' versionCode='3' versionName='3.0'\n"
                             "application-label:'Held'\n"));
    ASSERT_TRUE(PumpUntil([&] { return !dlg->Reading(); }, kWaitMs));
    ASSERT_NE(dlg->GetHwnd(), nullptr);
    ASSERT_EQ(Recorded().navigations.size(), 2u);
    EXPECT_EQ(Recorded().navigations[1], L"file://" + folders::ProgramFolder() +
                                             L"template\\info.html#name=Held&ver=3.0&size=" + SizeInKb(Apk(L"ascii.apk")));
    EXPECT_EQ(dlg->PackageName(), "com.example.held");
    EXPECT_EQ(EventCount("show", shows + 1), shows + 1);
    EXPECT_EQ(EventCount("click_install"), clicks) << "the click while reading was no install";
}

// The bundle folders our reads unpack to ("minizum_bundle_*" in the user's temporary folder).
size_t BundleFolderCount() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    return folders::ListEntries(temp, L"minizum_bundle_*", folders::ListKind::All).size();
}

// Closing while aapt runs (on an APK, or on a bundle's unpacked APK) ends aapt, leaves no
// temporary file or unpacked folder behind and reports no "show".
TEST_F(ApkDialog, ClosingWhileReadingEndsTheReadWithoutShow) {
    testing_support::ScratchFolder dir;
    std::wstring bundle = dir.Path() + L"app.xapk";
    ASSERT_TRUE(WriteZip(bundle, {{"manifest.json", "{}"}, {"base.apk", testing_support::ReadFileText(Apk(L"quotes.apk"))}}));
    for (const std::wstring& file : {Apk(L"ascii.apk"), bundle}) {
        SCOPED_TRACE(str::WideToUtf8(file));
        ResetRecorded();
        size_t shows = EventCount("show"), noes = EventCount("click_no"), temps = TempFileCount();
        testing_support::ScratchFolder tool;
        Gate aapt(tool.Path() + L"aapt.exe");
        ASSERT_TRUE(aapt.Ok());
        testing_support::ProcessWatch started;
        ASSERT_TRUE(started.Ok());
        OpenReading(file, aapt.Path());
        ASSERT_TRUE(aapt.WaitStarted(kWaitMs));
        std::vector<DWORD> pids = started.New();  // aapt (and the console host Wine gives it)
        ASSERT_FALSE(pids.empty());
        Request(L"no");
        EXPECT_EQ(dlg->GetHwnd(), nullptr);
        EXPECT_TRUE(testing_support::WaitProcessesEnded(pids, kWaitMs)) << "aapt is ended with the read";
        EXPECT_TRUE(dlg->WaitReaderGone(kWaitMs));
        EXPECT_TRUE(testing_support::PumpPostedSoFar());
        // "click_no" went out after any "show" would have.
        EXPECT_EQ(EventCount("click_no", noes + 1), noes + 1);
        EXPECT_EQ(EventCount("show"), shows);
        EXPECT_EQ(Recorded().navigations, std::vector<std::wstring>{WaitingPage()});
        EXPECT_EQ(TempFileCount(), temps) << "the read's temporary file is gone";
        EXPECT_EQ(BundleFolderCount(), 0u) << "what the read unpacked is gone";
    }
}

// A read cancelled before the unpacking starts (the dialog closed at once) unpacks nothing of
// the bundle and runs no aapt.
TEST(BundleRead, ACancelledReadUnpacksNothing) {
    testing_support::ScratchFolder dir;
    std::wstring bundle = dir.Path() + L"app.apks";
    std::string apk = testing_support::ReadFileText(Apk(L"quotes.apk"));
    ASSERT_TRUE(WriteZip(bundle, {{"base.apk", apk}, {"split_config.xxhdpi.apk", apk}}));
    UniqueHandle cancel(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    testing_support::ProcessWatch started;
    ASSERT_TRUE(started.Ok());
    std::wstring work = dir.Path() + L"work\\";
    PreparedBundle b = PrepareBundle(bundle, work, false, AaptPath(), bundle::kMaxBundleBytes, cancel.Get());
    EXPECT_EQ(b.failure, kBundleBroken);
    EXPECT_TRUE(b.base.empty());
    for (const wchar_t* name : {L"base.apk", L"split_config.xxhdpi.apk"})
        EXPECT_EQ(testing_support::ReadFileText(work + name), "") << "nothing of it was written";
    EXPECT_EQ(started.New(), std::vector<DWORD>{}) << "no aapt";
    EXPECT_TRUE(testing_support::LogHasLine("unpacking was cancelled"));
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
