/*
 * The default FloatPeers actions that run on the float window's thread: opening the download
 * folder through the shell, showing the settings and about boxes modally, and sending usage
 * events.
 */
#include "ui/float/float_peers.h"

#include <shellapi.h>

#include "base/log.h"
#include "base/strings.h"
#include "shell/settings.h"
#include "ui/settings/about_dialog.h"
#include "ui/action_report.h"
#include "ui/settings/setting_dialog.h"

void FloatPeers::OpenDownloadFolder() {
    std::wstring folder = folders::DownloadFolder();
    HINSTANCE r = ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A return of 32 or less means failure; the code is only logged.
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
