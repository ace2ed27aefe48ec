// Every face of the float window, the settings box and the about box on screen at once, for a
// screenshot:   float_demo.exe <seconds>
// Faces 70 x 70 at (20 + 90 i, 20), i = 0..7 in the order of kFaces, the last one (waiting for
// the phone's permission, with its balloon) at (600, 150); the settings box at (20, 180), the
// about box at (560, 420). FLOAT_DEMO_BACKDROP=1 puts a plain window under everything (Wine
// without a window manager may keep it above the boxes).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "shell/messages.h"
#include "ui/settings/about_dialog.h"
#include "ui/float/float_window.h"
#include "ui/settings/setting_dialog.h"

namespace {

// No monitor, no manage or main window, no events; a phone is connected unless told otherwise
// (without one the first-start hint opens).
class QuietPeers : public FloatPeers {
  public:
    explicit QuietPeers(bool connected) : connected_(connected) {}
    void RegisterFloatWindow(HWND) override {}
    bool IsConnected() override { return connected_; }
    bool IsManageVisible() override { return false; }
    void ShowManage(HWND) override {}
    void HideManage() override {}
    void BringManageToTop() override {}
    void MoveManageAlong(HWND) override {}
    void SelectManageTab(int) override {}
    void ShowMainWindow() override {}
    void EndProgram() override {}
    void Report(const wchar_t*) override {}

  private:
    bool connected_;
};

class DemoFace : public CFloatWindow {
  public:
    DemoFace(bool idle, bool connected) : CFloatWindow(std::make_unique<QuietPeers>(connected)), idle_(idle) {}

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

HWND ShowBackdrop() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(0x50, 0x70, 0x90));
    wc.lpszClassName = L"FloatDemoBackdrop";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmd, int) {
    OleInitialize(nullptr);
    HWND backdrop = getenv("FLOAT_DEMO_BACKDROP") ? ShowBackdrop() : nullptr;
    int seconds = _wtoi(cmd);
    DemoFace* faces[sizeof(kFaces) / sizeof(kFaces[0])];
    for (size_t i = 0; i < sizeof(kFaces) / sizeof(kFaces[0]); i++) {
        UINT m = kFaces[i].message;
        faces[i] = new DemoFace(kFaces[i].idle, m != WM_FLOAT_NO_DEVICE && m != WM_PHONE_AUTH_STATE);
        if (!faces[i]->Create(nullptr)) return 1;
        POINT at = i < 8 ? POINT{20 + 90 * (int)i, 20} : POINT{600, 150};
        SetWindowPos(faces[i]->GetHwnd(), HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        PostMessageW(faces[i]->GetHwnd(), kFaces[i].message, kFaces[i].wp, kFaces[i].lp);
    }
    SettingDialogSetup setup = SettingDialogSetup::ForProgram();
    setup.report = nullptr;
    CSettingDialog settings(setup);
    CAboutDialog about;
    if (!settings.Create(nullptr) || !about.Create(nullptr)) return 1;
    SetWindowPos(settings.GetHwnd(), nullptr, 20, 180, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    SetWindowPos(about.GetHwnd(), nullptr, 560, 420, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // Everything else stays above the backdrop, whichever window the system activated last.
    if (backdrop) SetWindowPos(backdrop, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UINT_PTR end = SetTimer(nullptr, 0, (seconds > 0 ? seconds : 30) * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == end) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
