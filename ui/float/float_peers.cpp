#include "ui/float/float_peers.h"

#include <shellapi.h>

#include "base/log.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/settings/about_dialog.h"
#include "ui/action_report.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"
#include "ui/settings/setting_dialog.h"

static HWND ManageShell() { return GetManageWindow()->GetHwnd(); }

void FloatPeers::RegisterFloatWindow(HWND floatWindow) { GetConnectionHelper()->SetFloatWindow(floatWindow); }

bool FloatPeers::IsConnected() { return GetConnectionHelper()->IsConnected(); }

bool FloatPeers::IsManageVisible() {
    HWND shell = ManageShell();
    return shell && IsWindowVisible(shell);
}

void FloatPeers::ShowManage(HWND floatWindow) {
    HWND shell = ManageShell();
    if (!shell) return;
    GetManageWindow()->ManageDlg()->SetFloatWindow(floatWindow);
    GetManageWindow()->ShowManageWindow();
    SetForegroundWindow(shell);
}

void FloatPeers::HideManage() {
    if (ManageShell()) GetManageWindow()->HideManageWindow();
}

void FloatPeers::BringManageToTop() {
    HWND shell = ManageShell();
    if (shell) BringWindowToTop(shell);
}

void FloatPeers::MoveManageAlong(HWND floatWindow) {
    HWND shell = ManageShell();
    RECT rc;
    if (!shell || !GetWindowRect(floatWindow, &rc)) return;
    POINT at = ManagePlacement(rc);
    SetWindowPos(shell, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FloatPeers::SelectManageTab(int tab) {
    HWND dlg = GetManageWindow()->ManageDlg()->GetHwnd();
    if (dlg) PostMessageW(dlg, WM_MANAGE_SELECT_TAB, (WPARAM)tab, 0);
}

void FloatPeers::ShowMainWindow() { GetMainDlg()->ShowMainWindow(); }

void FloatPeers::EndProgram() { GetMainDlg()->RequestEnd(); }

void FloatPeers::OpenDownloadFolder() {
    std::wstring folder = folders::DownloadFolder();
    HINSTANCE r = ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if ((INT_PTR)r <= 32) zlog::Warn(str::Format(L"cannot open the download folder %ls: code %d", folder.c_str(), (int)(INT_PTR)r));
}

void FloatPeers::ShowSettings(HWND owner) {
    CSettingDialog dialog;
    dialog.DoModal(owner);
}

void FloatPeers::ShowAbout(HWND owner) {
    CAboutDialog dialog;
    dialog.DoModal(owner);
}

void FloatPeers::Report(const wchar_t* action) { SendActionEvent({L"minizum2.floatwindow.action", {{L"action", action}}}); }
