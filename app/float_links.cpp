/*
 * Connects the float window to the phone monitor, the manage shell and the main dialog through the
 * FloatPeers interface. Calls that touch the manage shell or its dialog post a message to its
 * window and return at once. A call that moves or shows the manage window first stores the float
 * window's handle in the manage dialog, so the shell can place itself beside it.
 */
#include "app/float_links.h"

#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"

ProgramFloatPeers::ProgramFloatPeers(USBConnectionHelper* monitor, CManageDlgShell* manage, CMinizumDlg* main)
    : monitor_(monitor), manage_(manage), main_(main) {}

// May be null before the shell's window exists; every poster checks for that.
HWND ProgramFloatPeers::ManageShell() const { return manage_->GetHwnd(); }

// The manage dialog keeps the float window's handle itself (an atomic), so that the shell can
// place itself beside the float window on its own thread.
void ProgramFloatPeers::RegisterFloatWindow(HWND floatWindow) {
    // The monitor also gets the handle, so phone news can reach the float window.
    manage_->ManageDlg()->SetFloatWindow(floatWindow);
    monitor_->SetFloatWindow(floatWindow);
}

bool ProgramFloatPeers::IsConnected() { return monitor_->IsConnected(); }

bool ProgramFloatPeers::IsManageVisible() {
    HWND shell = ManageShell();
    // No shell window counts as hidden.
    return shell && IsWindowVisible(shell);
}

void ProgramFloatPeers::ShowManage(HWND floatWindow) {
    manage_->ManageDlg()->SetFloatWindow(floatWindow);
    if (HWND shell = ManageShell()) PostMessageW(shell, WM_MANAGE_SHELL_SHOW, 0, 0);
}

void ProgramFloatPeers::HideManage() {
    if (HWND shell = ManageShell()) PostMessageW(shell, WM_MANAGE_SHELL_HIDE, 0, 0);
}

void ProgramFloatPeers::BringManageToTop() {
    if (HWND shell = ManageShell()) PostMessageW(shell, WM_MANAGE_SHELL_TO_TOP, 0, 0);
}

void ProgramFloatPeers::MoveManageAlong(HWND floatWindow) {
    manage_->ManageDlg()->SetFloatWindow(floatWindow);
    if (HWND shell = ManageShell()) PostMessageW(shell, WM_MANAGE_SHELL_MOVE_ALONG, 0, 0);
}

void ProgramFloatPeers::SelectManageTab(int tab) {
    // The tab goes to the inner manage dialog, not to the shell.
    if (HWND dlg = manage_->ManageDlg()->GetHwnd()) PostMessageW(dlg, WM_MANAGE_SELECT_TAB, (WPARAM)tab, 0);
}

void ProgramFloatPeers::ShowMainWindow() { main_->RequestShow(); }

void ProgramFloatPeers::EndProgram() { main_->RequestEnd(); }

FloatPeers::WifiChoice ProgramFloatPeers::WifiChoices() {
    // Only move and forget are copied between the monitor's type and the interface's type.
    USBConnectionHelper::WifiChoice c = monitor_->WifiChoices();
    WifiChoice choice;
    choice.move = c.move;
    choice.forget = c.forget;
    return choice;
}

void ProgramFloatPeers::MoveToWifi() { monitor_->MoveCurrentToWifi(); }

void ProgramFloatPeers::ForgetPhone() { monitor_->ForgetCurrentPhone(); }
