#include "app/minizum_app.h"

#include <commctrl.h>
#include <ole2.h>
#include <wininet.h>

#include <memory>

#include "base/log.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "net/http_client.h"
#include "app/command_line.h"
#include "app/crash_handler.h"
#include "app/float_links.h"
#include "base/folders.h"
#include "base/process.h"
#include "shell/settings.h"
#include "shell/pc_identity.h"
#include "shell/shell_integration.h"
#include "base/threads.h"
#include "shell/usage_event.h"
#include "ui/apk/apk_install_dlg.h"
#include "web/browser_emulation.h"
#include "web/chromium_engine.h"
#include "web/html_ctrl.h"
#include "ui/float/float_window.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"
#include "wnd/gdiplus_session.h"

// Twenty downloads, the update check's requests and the pictures may all go to one server.
constexpr DWORD kConnectionsPerServer = 32;

static const wchar_t kInstanceMutex[] = L"I_AM_ONLY_ONE_INSTACE_FOR_ZEDO_KORVESSA2";

// Runs the float window as a modal dialog on a user-interface thread of its own.
class FloatWindowThread : public utility::NThread {
  public:
    explicit FloatWindowThread(CFloatWindow* window) : window_(window) {}
    int Run() override {
        OleInitialize(nullptr);  // the settings box's folder picker needs it on this thread
        return (int)window_->DoModal(nullptr);
    }

  private:
    CFloatWindow* window_;
};

// Starts the outside updater (beside the program) hidden and ends; nobody waits for it or
// checks the result.
class UpdateTHread : public utility::NThread {
  public:
    int Run() override {
        std::wstring updater = folders::ProgramFolder() + L"minizum2updater.exe";
        StartOptions options;
        options.hidden = true;
        StartProcess(updater, CommandLineFor(updater, L""), options);
        return 0;
    }
};

static void ReportAppAction(const wchar_t* action) {
    UsageEvent* ev = UsageEvent::Create(L"minizum2.app.general");
    ev->set(L"action", action);
    UsageEvent::send(ev);
}

// The page engine reads no settings: MINIZUM_BROWSER=chromium puts every page control on Chromium
// (anything else keeps the system's engine), and Chromium gets the "pcid" cookie of the API
// address, read from the settings at each start of the engine. Chromium stops when no page has
// shown for 2 minutes (MINIZUM_ENGINE_IDLE_S seconds, for benchmarks) and starts when one shows.
static void HandPageEngineItsSettings() {
    constexpr int kEngineIdleSeconds = 120;
    wchar_t name[32] = {};
    DWORD n = GetEnvironmentVariableW(L"MINIZUM_BROWSER", name, ARRAYSIZE(name));
    CHtmlCtrl::Engine engine = CHtmlCtrl::EngineNamed(n && n < ARRAYSIZE(name) ? name : L"");
    CHtmlCtrl::UseEngine(engine);
    ChromiumEngine::Get().SetCookieAddress([] { return ApiServer(); });
    if (engine != CHtmlCtrl::Engine::kChromium) return;
    wchar_t idle[16] = {};
    n = GetEnvironmentVariableW(L"MINIZUM_ENGINE_IDLE_S", idle, ARRAYSIZE(idle));
    int seconds = n && n < ARRAYSIZE(idle) ? _wtoi(idle) : 0;
    ChromiumEngine::Get().SetIdleStop(seconds > 0 ? seconds : kEngineIdleSeconds);
}

static void MakeProgramFolderCurrent() {
    std::wstring folder = folders::ProgramFolder();
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
}

BOOL CMinizumApp::InitInstance() {
    InstallCrashHandler();

    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFF};
    InitCommonControlsEx(&icc);
    OleInitialize(nullptr);  // hosted browser controls need the control container

    MakeProgramFolderCurrent();
    http::AllowConnectionsPerServer(kConnectionsPerServer);
    RegisterBrowserEmulation();  // before any page control exists: pages get the newest document mode
    HandPageEngineItsSettings();

    std::wstring cmdLine = CommandLine();
    zlog::Info(L"minizum starting, installed version \"" + ReadProductValue(L"CurrentVersion") + L"\", command line: " + cmdLine);
    StartupChoice choice = ChooseRun(cmdLine);
    switch (choice.run) {
    case StartupRun::Assoc: exitCode_ = SetApkAssociation() ? 0 : 1; return FALSE;
    case StartupRun::Disassoc: ClearApkAssociation(); return FALSE;
    case StartupRun::ApkFile: RunApkFile(choice.file); return FALSE;
    case StartupRun::Normal: RunNormal(); return FALSE;
    case StartupRun::Refused: zlog::Refused(L"command line: " + choice.file); return FALSE;
    }
    return FALSE;
}

void CMinizumApp::RunApkFile(const std::wstring& file) {
    // Nothing to read: no dialog at all. (A file that is there is read with the dialog showing.)
    DWORD attrs = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        std::string why = attrs == INVALID_FILE_ATTRIBUTES ? zlog::ErrorText(GetLastError()) : "a folder";
        zlog::Warn(L"APK file run: \"" + file + L"\" is no file (" + str::Utf8ToWide(why) + L"): nothing to show");
        return;
    }
    // Never destroyed: the engine's thread may still report to it while the process ends.
    auto* monitor = new USBConnectionHelper();
    monitor->dialog_only = true;
    monitor->StartListenDeviceEvent();

    CApkInstallDialog dialog(file, monitor);
    dialog.DoModal(nullptr);
    // Closed while reading: the cancelled read removes what it unpacked before the process ends.
    if (!dialog.WaitReaderGone(5000)) zlog::Warn(L"the APK file's cancelled read did not end within 5 s");
    // The process ends right after: give "click_no" and the like a bounded chance to go out.
    UsageEvent::WaitForUploads(kLastEventsWaitMs);
}

void CMinizumApp::RunNormal() {
    // Deliberately left open until the process ends: it marks this instance as the one.
    CreateMutexW(nullptr, FALSE, kInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        zlog::Info("another instance runs: this one ends");
        return;
    }

    // The program's parts, made and connected here and nowhere else. They live until the process
    // ends (never destroyed: other threads may still report to them during the exit).
    auto* monitor = new USBConnectionHelper();
    monitor->dialog_only = false;
    monitor->RememberPhonesIn(folders::DataFolder() + L"phones.json");
    monitor->StartListenDeviceEvent();

    EnsureGdiplus();

    LoadPcIdentity();

    auto** mainLink = new CMinizumDlg*(nullptr);
    auto* mainDlg = new CMinizumDlg(mainLink, monitor);
    *mainLink = mainDlg;

    // The manage window (and with it the download controller) on this thread, beside the main
    // window: downloads go from one to the other directly, and the page's "show:" opens the main
    // window.
    auto* manage = new CManageDlgShell(monitor);
    manage->Create(nullptr);
    ShowWindow(manage->GetHwnd(), SW_HIDE);
    mainDlg->SetManageWindow(manage);
    manage->ManageDlg()->Page().SetMainWindow(mainDlg);
    // The phone's news and the update check's lists go to the page dialog inside the shell; the
    // float window registers itself once its window exists.
    monitor->SetManageWindow(manage->ManageDlg()->GetHwnd());

    auto* floatWindow = new CFloatWindow(std::make_unique<ProgramFloatPeers>(monitor, manage, mainDlg));
    FloatWindowThread floatThread(floatWindow);
    floatThread.Start();
    UpdateTHread updateThread;
    updateThread.Start();

    InternetSetCookieW(ApiServer().c_str(), L"pcid", str::Utf8ToWide(PcIdentity()).c_str());

    ReportAppAction(L"start");
    mainDlg->DoModal(nullptr);
    ReportAppAction(L"exit");
    zlog::Info("main window closed: the program ends");

    monitor->StopListenDeviceEvent();
    // ExitProcess would end the upload threads with it: give the last events a bounded chance.
    UsageEvent::WaitForUploads(kLastEventsWaitMs);
    floatThread.Release();
    updateThread.Release();
    // The float window's thread and any worker still running end with the process.
    ExitProcess(0);
}
