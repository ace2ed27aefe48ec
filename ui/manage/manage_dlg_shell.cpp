#include "ui/manage/manage_dlg_shell.h"

#include <shellapi.h>

#include "base/folders.h"
#include "device/usb_connection_helper.h"
#include "res/resource.h"
#include "transfer/download_window_controller.h"
#include "ui/ui_events.h"

CManageDlgShell::CManageDlgShell(USBConnectionHelper* monitor, const std::wstring& downloadFolder)
    : CTranslucentDialog(IDD_MANAGE_SHELL, folders::ProgramFolder() + L"imgs\\manage_bg.png"),
      dlg_(new CManageDlg()) {
    dlg_->SetConnectionHelper(monitor);  // before the controller, which asks the page for it
    controller_ = std::make_unique<CDownloadWindowController>(dlg_, downloadFolder);
    dlg_->SetController(controller_.get());
}

CManageDlgShell::~CManageDlgShell() {
    controller_.reset();  // its transfers end before the page they report to
    if (CarriedDialog() != dlg_) delete dlg_;  // the window was never made
}

POINT ManagePlacement(const RECT& f) {
    return POINT{(f.left + f.right) / 2 - 158, (f.top + f.bottom) / 2 + 30};
}

BOOL CManageDlgShell::OnInitDialog() {
    BOOL r = CTranslucentDialog::OnInitDialog();
    HWND h = GetHwnd();
    SetWindowLongW(h, GWL_EXSTYLE, (GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    // The page dialog exists from the start: the monitor and the update check post to it.
    if (dlg_->Create(h)) ShowWindow(dlg_->wnd::Dialog::GetHwnd(), SW_HIDE);
    DragAcceptFiles(h, TRUE);  // a drop on the frame goes to the page dialog, as one on the page
    return r;
}

void CManageDlgShell::ReportShown(const wchar_t* name) {
    ui_events::Report(L"minizum2.managewindow.action",
                      {{L"name", name}, {L"isconnected", dlg_->ConnectionHelper() && dlg_->ConnectionHelper()->IsConnected() ? 1 : 0}});
}

void CManageDlgShell::ShowManageWindow() {
    HWND h = GetHwnd();
    RECT floatRect;
    if (HWND floatWindow = dlg_->FloatWindow(); floatWindow && GetWindowRect(floatWindow, &floatRect)) {
        POINT at = ManagePlacement(floatRect);
        SetWindowPos(h, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(h, SW_SHOW);
    ReportShown(L"show");
    SetActiveWindow(h);
}

void CManageDlgShell::HideManageWindow() {
    ReportShown(L"hide");
    ShowWindow(GetHwnd(), SW_HIDE);
}

void CManageDlgShell::MoveAlong() {
    HWND floatWindow = dlg_->FloatWindow();
    RECT rc;
    if (!floatWindow || !GetWindowRect(floatWindow, &rc)) return;
    POINT at = ManagePlacement(rc);
    SetWindowPos(GetHwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CManageDlgShell::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_DROPFILES:
        if (HWND page = dlg_->wnd::Dialog::GetHwnd()) SendMessageW(page, WM_DROPFILES, wp, lp);
        else DragFinish((HDROP)wp);
        return TRUE;
    case WM_ACTIVATEAPP:
        if (!wp && IsWindowVisible(GetHwnd())) {
            // A click on the float window toggles this window itself: leave it to that click.
            POINT cursor = {};
            RECT floatRect = {};
            HWND floatWindow = dlg_->FloatWindow();
            GetCursorPos(&cursor);
            bool overFloat = floatWindow && GetWindowRect(floatWindow, &floatRect) && PtInRect(&floatRect, cursor);
            if (!overFloat) HideManageWindow();
        }
        return FALSE;
    case WM_ACTIVATE: return TRUE;  // nothing: activation changes inside the program keep it open
    case WM_MANAGE_SHELL_SHOW:
        ShowManageWindow();
        SetForegroundWindow(GetHwnd());
        return TRUE;
    case WM_MANAGE_SHELL_HIDE: HideManageWindow(); return TRUE;
    case WM_MANAGE_SHELL_TO_TOP: BringWindowToTop(GetHwnd()); return TRUE;
    case WM_MANAGE_SHELL_MOVE_ALONG: MoveAlong(); return TRUE;
    }
    return CTranslucentDialog::DialogProc(msg, wp, lp);
}
