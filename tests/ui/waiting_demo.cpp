// The settings box and the APK dialog as they are while they wait for a worker, side by side on
// screen for a screenshot:   waiting_demo.exe <seconds> <rects-file>
// The settings box's look-up of the .apk tie never answers, and the APK dialog's aapt is a copy
// of ui_gate_tool.exe that is never let go. The windows' screen rectangles go to <rects-file>,
// one line each: "settings L T R B" and "apk L T R B".
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdio>

#include "base/folders.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "ui/apk/apk_install_dlg.h"
#include "ui/settings/setting_dialog.h"
#include "web/html_ctrl.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3) return 2;
    int seconds = _wtoi(argv[1]);
    std::wstring rectsFile = argv[2];
    wchar_t engine[32] = {};
    DWORD n = GetEnvironmentVariableW(L"MINIZUM_BROWSER", engine, ARRAYSIZE(engine));
    CHtmlCtrl::UseEngine(CHtmlCtrl::EngineNamed(n && n < ARRAYSIZE(engine) ? engine : L""));

    // The held aapt, in a folder of its own under the temporary folder.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring gateFolder = folders::WithBackslash(temp) + str::Format(L"minizum_waiting_demo_%lu\\", GetCurrentProcessId());
    folders::MakeFolders(gateFolder);
    std::wstring aapt = gateFolder + L"aapt.exe";
    if (!CopyFileW((folders::ProgramFolder() + L"ui_gate_tool.exe").c_str(), aapt.c_str(), FALSE)) return 3;

    SettingDialogSetup setup = SettingDialogSetup::ForProgram();
    setup.report = nullptr;
    setup.isApkAssociated = [](HANDLE cancel) {
        WaitForSingleObject(cancel, INFINITE);  // "assoc" that never answers until the box goes
        return false;
    };
    CSettingDialog settings(setup);
    USBConnectionHelper monitor;  // no phone
    CApkInstallDialog apk(gateFolder + L"held.apk", &monitor);
    apk.SetAapt(aapt);
    if (!settings.Create(nullptr) || !apk.Create(nullptr)) return 1;
    SetWindowPos(settings.GetHwnd(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(apk.GetHwnd(), nullptr, 540, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(settings.GetHwnd(), SW_SHOWNORMAL);
    // The settings box active, as when the user has just opened it: its caption drawn as such.
    SetForegroundWindow(settings.GetHwnd());
    RedrawWindow(settings.GetHwnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    FILE* out = _wfopen(rectsFile.c_str(), L"w");
    if (!out) return 4;
    struct {
        const char* name;
        HWND window;
    } shown[] = {{"settings", settings.GetHwnd()}, {"apk", apk.GetHwnd()}};
    for (auto& s : shown) {
        RECT r = {};
        GetWindowRect(s.window, &r);
        fprintf(out, "%s %ld %ld %ld %ld\n", s.name, r.left, r.top, r.right, r.bottom);
    }
    fclose(out);

    UINT_PTR end = SetTimer(nullptr, 0, (seconds > 0 ? seconds : 30) * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == end) break;
        if (!IsDialogMessageW(settings.GetHwnd(), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    apk.DestroyWindow();  // ends the held aapt
    apk.WaitReaderGone(5000);
    ExitProcess(0);
}
