// The float window: a 70 x 70 topmost, per-pixel-alpha face that shows the phone link at a
// glance (USB picture, battery with a charging animation, download speed and progress). It owns
// the tray icon and its menu, opens the manage window on a click and the main window on a
// double click. It runs as a modal dialog on a user-interface thread of its own; other threads
// reach it only by posted messages.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "wnd/balloon_tip.h"
#include "device/phone_trouble.h"
#include "ui/float/float_face.h"
#include "ui/float/float_peers.h"
#include "wnd/translucent_dialog.h"

// Timers of the float window.
constexpr UINT FLOAT_REDRAW_TIMER = 1025;     // every 500 ms
constexpr UINT FLOAT_HINT_TIMER = 5;          // once, 3000 ms after start
constexpr UINT FLOAT_DIM_TIMER = 6;           // every 500 ms
constexpr UINT FLOAT_CLICK_GUARD_TIMER = 1026;  // once, 500 ms after a double click

// Texts of the balloons.
extern const wchar_t kConnectHintTitle[];

class CFloatWindow : public CTranslucentDialog {
  public:
    // `peers`: the outside world; `pictures`: the picture folder.
    explicit CFloatWindow(std::unique_ptr<FloatPeers> peers, const std::wstring& pictures = L"imgs\\float\\");
    ~CFloatWindow() override;

    // Draws the face and pushes it to the window.
    void Render() override;
    // Draws the face of the current state into `face`, advancing the state as a redraw does.
    void RenderInto(FaceBitmap& face);

    const FloatFaceState& State() const { return state_; }
    FloatFaceState& MutableState() { return state_; }
    bool BalloonOpen() const { return balloon_.IsOpen(); }
    const std::wstring& BalloonTitle() const { return balloonTitle_; }
    bool ClickGuard() const { return clickGuard_; }
    bool TrayAdded() const { return trayAdded_; }
    // The pop-up menu as it is about to open: the Wi-Fi items added or removed as they apply.
    HMENU PreparedMenu();

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;
    // Enter and Esc do not close the float window; the menu's exit command and a close message
    // from outside end the program.
    void OnOK() override {}
    void OnCancel() override {}
    void OnWindowMoved(int x, int y) override;

    // Seams to the system's modal parts, which tests replace.
    // The system moves the window while the left button is held (returns when it is released).
    virtual void SystemDrag();
    virtual POINT CursorPos();
    // Shows the pop-up menu at `at` and returns the chosen command, 0 for none.
    virtual UINT ChooseFromMenu(POINT at, bool rightButton);
    virtual long long NowSeconds();
    // The shell's notification area (Shell_NotifyIconW).
    virtual bool NotifyIcon(DWORD message, NOTIFYICONDATAW* data);

  private:
    void Place();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void OnTaskbarCreated();
    void OnTimer(UINT_PTR id);
    void OnLeftDown();
    void OnLeftUp();
    void OnDoubleClick();
    void OnRightUp();
    void OnTray(LPARAM mouseMessage);
    void OnTrouble(phone_trouble::Trouble trouble);
    void OpenBalloon(const std::wstring& title, const std::wstring& text);
    void CloseBalloon();

    std::unique_ptr<FloatPeers> peers_;
    FloatFace face_;
    FloatFaceState state_;
    long long lastMouseMove_ = 0;
    bool clickGuard_ = false;
    POINT pressPoint_ = {};
    HMENU menu_ = nullptr;
    NOTIFYICONDATAW tray_ = {};
    bool trayAdded_ = false;
    BalloonTip balloon_;
    std::wstring balloonTitle_;
    bool troubleBalloon_ = false;  // the open balloon tells of a trouble of the link
    bool wifiBalloon_ = false;     // ... of the link over Wi-Fi: it stays while a phone is connected
    bool wifiSeparator_ = false;   // PreparedMenu added a separator after the Wi-Fi items
};
