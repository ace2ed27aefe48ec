/*
 * Turns each request text from the manage page into one call on the download controller or the
 * main-window link. OnAppRequest parses the text with manage_requests::Read and switches on the
 * resulting action, so every argument it uses has already passed Read's checks. Refusals are
 * logged, and several actions report a ui event before they act. ShowApp and AddUpdate are the two
 * actions that need more than a single controller call.
 */
#include "ui/manage/manage_html_ctrl.h"

#include <mshtmhst.h>

#include "base/log.h"
#include "transfer/download_item.h"
#include "transfer/download_window_controller.h"
#include "ui/manage/manage_requests.h"
#include "ui/page_addresses.h"
#include "ui/ui_events.h"

using manage_requests::Action;

DWORD CManageHtmlCtrl::HostFlags() const { return DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO; }

void CManageHtmlCtrl::OnAppRequest(const std::wstring& request) {
    // Without a controller every request is dropped, onload included, so an onload that arrives
    // before SetController leaves the list unfilled and onLoaded_ uncalled.
    if (!controller_) return;
    const manage_requests::Step step = manage_requests::Read(request);
    switch (step.action) {
    case Action::Refused:
        // The logged request is cut to its first 200 characters, while Read accepts up to 16K.
        zlog::Refused(L"manage page request \"" + request.substr(0, 200) + L"\": " + step.arg);
        break;
    case Action::Pause: controller_->PauseItem(step.arg); break;
    case Action::Resume: controller_->ResumeItem(step.arg); break;
    case Action::Delete: controller_->DeleteItem(step.arg); break;
    case Action::Install:
        // An id that FindItem does not know gives null, and the install request then does nothing.
        if (CDownloadItem* item = controller_->FindItem(step.arg)) controller_->StartInstall(item);
        break;
    case Action::Uninstall:
        ui_events::Report(L"minizum2.managewindow.action", {{L"action", L"remove_downloaditem"}});
        controller_->StartUninstall(step.arg);
        break;
    case Action::ShowApp: ShowApp(step.arg); break;
    case Action::Update: AddUpdate(step.arg); break;
    // Read does not check log text, so the tab value is reported exactly as the page sent it.
    case Action::Log: ui_events::Report(L"minizum2.managewindow.action", {{L"clicktab", step.arg}}); break;
    case Action::Backup: {
        manage_requests::BackupApp app = manage_requests::ReadBackup(step.arg);
        controller_->StartBackup(app.pn, app.label);
        break;
    }
    case Action::BackupAll:
        // Read has already refused an empty list or any name that fails the package-name check;
        // each backup here starts with an empty label.
        for (const std::wstring& pn : manage_requests::PackageList(step.arg)) controller_->StartBackup(pn, L"");
        break;
    case Action::Restore: controller_->StartRestore(step.arg); break;
    case Action::Onload:
        // The download list is reloaded before the backups are listed, and onLoaded_ runs only
        // after both calls.
        controller_->LoadItems();
        controller_->ListBackups();
        if (onLoaded_) onLoaded_();
        break;
    }
}

void CManageHtmlCtrl::ShowApp(const std::wstring& pn) {
    ui_events::Report(L"minizum2.managewindow.action", {{L"action", L"click_appicon"}});
    // The click is reported even when no main-window link has been set.
    if (!main_) return;
    main_->ShowAppPage(pn);
    main_->SelectAppsTab();
}

void CManageHtmlCtrl::AddUpdate(const std::wstring& address) {
    ui_events::Report(L"minizum2.managewindow.action", {{L"action", L"click_update"}});
    // Read checked this same address for an http(s) scheme and a valid pn with the same parse, so
    // pn is usable; name and icon are not checked.
    manage_requests::UpdateApp app = manage_requests::ReadUpdateAddress(address, pages::DefaultAppIcon());
    controller_->AddItem(address, app.pn, CDownloadWindowController::kTypeApp, app.name, app.icon, L"");
}
