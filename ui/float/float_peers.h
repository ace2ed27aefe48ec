// Everything outside the float window that it reaches: the connection monitor, the manage and
// main windows, the settings and about boxes, the shell and the usage events. The program hands
// the window its own (app/ connects the monitor and the other windows); tests hand in recorders.
// The calls come on the float window's thread: those that concern a window of another thread
// post to that window and never wait for it.
#pragma once
#include <windows.h>

class FloatPeers {
  public:
    virtual ~FloatPeers() = default;

    // Tells the connection monitor (and the manage window) where the float messages go; the
    // monitor delivers the held ones.
    virtual void RegisterFloatWindow(HWND floatWindow) = 0;
    virtual bool IsConnected() = 0;

    virtual bool IsManageVisible() = 0;
    // Shows the manage window beside the float window / hides it.
    virtual void ShowManage(HWND floatWindow) = 0;
    virtual void HideManage() = 0;
    virtual void BringManageToTop() = 0;
    // The float window moved: the visible manage window keeps its place beside it.
    virtual void MoveManageAlong(HWND floatWindow) = 0;
    // Posts WM_MANAGE_SELECT_TAB with `tab` to the manage dialog.
    virtual void SelectManageTab(int tab) = 0;

    virtual void ShowMainWindow() = 0;
    // Asks the main window to end the program.
    virtual void EndProgram() = 0;

    // The parts on the float window's own thread; the defaults are the program's.
    virtual void OpenDownloadFolder();
    virtual void ShowSettings(HWND owner);
    virtual void ShowAbout(HWND owner);
    // Reports "minizum2.floatwindow.action" with "action" = `action`.
    virtual void Report(const wchar_t* action);

    // The phone link over Wi-Fi: what the menu offers for the current phone (never waits), and
    // the two commands, which hand the work to the monitor's Wi-Fi worker. Without a monitor
    // that knows Wi-Fi, nothing is offered.
    struct WifiChoice {
        bool move = false;    // "使用无线连接": a ready phone on the cable
        bool forget = false;  // "忘记这台手机": a remembered phone on Wi-Fi
    };
    virtual WifiChoice WifiChoices() { return {}; }
    virtual void MoveToWifi() {}
    virtual void ForgetPhone() {}
};
