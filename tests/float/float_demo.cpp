// Every face of the float window, the settings box and the about box on screen at once, for a
// screenshot:   float_demo.exe <seconds>
// A grey backdrop covers the screen; faces 70 x 70 at (20 + 90 i, 20), i = 0..8 in the order of
// kFaces; the settings box at (20, 130), the about box at (620, 430).
#include <windows.h>

#include <string>

#include "shell/messages.h"
#include "ui/about_dialog.h"
#include "ui/float_window.h"
#include "ui/setting_dialog.h"

namespace {

// No monitor, no manage or main window, no events.
class QuietPeers : public FloatPeers {
  public:
    void RegisterFloatWindow(HWND) override {}
    bool IsConnected() override { return false; }
    bool IsManageVisible() override { return false; }
    void Report(const wchar_t*) override {}
};

class DemoFace : public CFloatWindow {
  public:
    explicit DemoFace(bool idle) : CFloatWindow(std::make_unique<QuietPeers>()), idle_(idle) {}

  protected:
    // The hint balloon would cover the other faces; only the dimmed face looks idle.
    long long NowSeconds() override { return idle_ ? 1000000 : 0; }

  private:
    bool idle_;
};

struct Face {
    UINT message;
    WPARAM wp;
    LPARAM lp;
    bool idle;
};
const Face kFaces[] = {
    {WM_FLOAT_NO_DEVICE, 0, 0, false},         // USB picture
    {WM_FLOAT_CONNECTING, 0, 0, false},        // charging text, animated battery
    {WM_FLOAT_BATTERY, 100, 0, false},         // full battery
    {WM_FLOAT_BATTERY, 56, 0, false},          // 60 % ring, "56%"
    {WM_FLOAT_TRANSFER, 999, 1, false},        // "999" KB/s, 5 % ring
    {WM_FLOAT_TRANSFER, 12345, 97, false},     // "12.3" MB/s, full ring
    {WM_FLOAT_TRANSFER, 1500000, 42, false},   // "1500" MB/s
    {WM_FLOAT_BATTERY, 7, 0, true},            // dimmed to 70 %
    {WM_PHONE_AUTH_STATE, 1, 0, false},        // waiting for the user's permission, with its balloon
};

void ShowBackdrop() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    wc.lpszClassName = L"FloatDemoBackdrop";
    RegisterClassW(&wc);
    CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmd, int) {
    OleInitialize(nullptr);
    ShowBackdrop();
    int seconds = _wtoi(cmd);
    DemoFace* faces[sizeof(kFaces) / sizeof(kFaces[0])];
    for (size_t i = 0; i < sizeof(kFaces) / sizeof(kFaces[0]); i++) {
        faces[i] = new DemoFace(kFaces[i].idle);
        if (!faces[i]->Create(nullptr)) return 1;
        SetWindowPos(faces[i]->GetHwnd(), HWND_TOPMOST, 20 + 90 * (int)i, 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        PostMessageW(faces[i]->GetHwnd(), kFaces[i].message, kFaces[i].wp, kFaces[i].lp);
    }
    SettingDialogSetup setup = SettingDialogSetup::ForProgram();
    setup.report = nullptr;
    CSettingDialog settings(setup);
    CAboutDialog about;
    if (!settings.Create(nullptr) || !about.Create(nullptr)) return 1;
    SetWindowPos(settings.GetHwnd(), nullptr, 20, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    SetWindowPos(about.GetHwnd(), nullptr, 620, 430, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    UINT_PTR end = SetTimer(nullptr, 0, (seconds > 0 ? seconds : 30) * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == end) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
