// The manage window: a translucent shell (picture "manage_bg.png", topmost, no taskbar button)
// carrying the colour-keyed page dialog. Opens beside the float window and hides when the
// program loses activation, unless the cursor is over the float window (whose click toggles it).
#pragma once
#include <memory>
#include <string>

#include "ui/manage/manage_dlg.h"
#include "wnd/translucent_dialog.h"

class CDownloadWindowController;
class USBConnectionHelper;

// Posted to the manage window by other threads (the float window's): show it beside the float
// window, hide it, bring it to the top, move it along with the float window.
constexpr UINT WM_MANAGE_SHELL_SHOW = WM_APP + 0x3d0;
constexpr UINT WM_MANAGE_SHELL_HIDE = WM_APP + 0x3d1;
constexpr UINT WM_MANAGE_SHELL_TO_TOP = WM_APP + 0x3d2;
constexpr UINT WM_MANAGE_SHELL_MOVE_ALONG = WM_APP + 0x3d3;

class CManageDlgShell : public CTranslucentDialog {
  public:
    // Makes the page dialog and, right after it, the download controller that fills its page.
    // `monitor`: the phone monitor the page and the controller ask; `downloadFolder`: where
    // downloads live, empty for the configured download folder.
    explicit CManageDlgShell(USBConnectionHelper* monitor, const std::wstring& downloadFolder = std::wstring());
    ~CManageDlgShell() override;

    CManageDlg* ManageDlg() { return dlg_; }
    CDownloadWindowController* Controller() { return controller_.get(); }

    // Places the window beside the float window, shows it and makes it active.
    void ShowManageWindow();
    void HideManageWindow();
    // Keeps the window beside the float window when it is visible.
    void MoveAlong();

  protected:
    CStandardDialog* CreateCarriedDialog() override { return dlg_; }
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // Closing only hides: the window lives as long as the program.
    void OnOK() override {}
    void OnCancel() override { HideManageWindow(); }

  private:
    void ReportShown(const wchar_t* name);

    CManageDlg* dlg_;  // handed to the base as its carried dialog, which deletes it
    std::unique_ptr<CDownloadWindowController> controller_;
};

// The window's top-left corner for a float window at `floatRect` (screen): left at the float
// window's centre minus 158 (half the picture's width), top at its centre plus 30. No clamping.
POINT ManagePlacement(const RECT& floatRect);
