// Everything outside the float window that it reaches: the connection monitor, the manage and
// main windows, the settings and about boxes, the shell and the usage events. The defaults are
// the program's own; tests replace them to watch what the window does.
#pragma once
#include <windows.h>

class FloatPeers {
  public:
    virtual ~FloatPeers() = default;

    // Tells the connection monitor where the float messages go (it delivers the held ones).
    virtual void RegisterFloatWindow(HWND floatWindow);
    virtual bool IsConnected();

    virtual bool IsManageVisible();
    // Shows the manage window beside the float window / hides it.
    virtual void ShowManage(HWND floatWindow);
    virtual void HideManage();
    virtual void BringManageToTop();
    // The float window moved: the visible manage window keeps its place beside it.
    virtual void MoveManageAlong(HWND floatWindow);
    // Posts WM_MANAGE_SELECT_TAB with `tab` to the manage dialog.
    virtual void SelectManageTab(int tab);

    virtual void ShowMainWindow();
    // Asks the main window to end the program.
    virtual void EndProgram();
    virtual void OpenDownloadFolder();
    virtual void ShowSettings(HWND owner);
    virtual void ShowAbout(HWND owner);

    // Reports "minizum2.floatwindow.action" with "action" = `action`.
    virtual void Report(const wchar_t* action);
};
