// The main window and the manage window side by side on screen, for a screenshot:
//   windows_demo.exe <seconds>
// The main window sits at (0, 0); a small blue square at (1050, 40) stands in for the float
// window, and the manage window opens under it.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "device/usb_connection_helper.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"
#include "web/html_ctrl.h"

namespace {

HWND Plain(const wchar_t* cls, COLORREF colour, RECT r) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(colour);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmd, int) {
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    int seconds = _wtoi(cmd);
    // As start-up does: the engine MINIZUM_BROWSER names.
    wchar_t engine[32] = {};
    DWORD n = GetEnvironmentVariableW(L"MINIZUM_BROWSER", engine, ARRAYSIZE(engine));
    CHtmlCtrl::UseEngine(CHtmlCtrl::EngineNamed(n && n < ARRAYSIZE(engine) ? engine : L""));
    HWND floatWindow = Plain(L"DemoFloat", RGB(0x20, 0x60, 0xD0), RECT{1050, 40, 1110, 100});

    USBConnectionHelper monitor;  // no phone
    CMinizumDlg main(nullptr, &monitor);
    CManageDlgShell manage(&monitor);
    manage.ManageDlg()->SetFloatWindow(floatWindow);
    main.SetManageWindow(&manage);
    manage.ManageDlg()->Page().SetMainWindow(&main);
    if (!main.Create(nullptr) || !manage.Create(nullptr)) return 1;
    main.ShowMainWindow();
    SetWindowPos(main.GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    main.Content().OnProgressChange(40, 100);  // the load line, part way
    // The cursor over the back button shows its hover frame.
    const ImageButton* back = main.Band().Find(kCmdBack);
    if (back) {
        RECT r = main.Band().ScreenRect(*back, main.GetHwnd());
        SendMessageW(main.GetHwnd(), WM_NCMOUSEMOVE, HTBORDER, MAKELPARAM(r.left + 5, r.top + 5));
    }
    manage.ShowManageWindow();
    manage.Render();

    UINT_PTR end = SetTimer(nullptr, 0, (seconds > 0 ? seconds : 30) * 1000, nullptr);
    UINT_PTR again = SetTimer(nullptr, 0, 1500, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == end) break;
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == again) manage.Render();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ExitProcess(0);  // the download controller and the page controls end with the process
}
