#include "ui/manage/manage_dlg.h"

#include <shellapi.h>

#include <memory>

#include "base/folders.h"
#include "base/strings.h"
#include "device/phone_trouble.h"
#include "device/usb_connection_helper.h"
#include "res/resource.h"
#include "shell/messages.h"
#include "ui/float/float_status.h"
#include "ui/manage/drop_install.h"
#include "ui/manage/manage_script.h"
#include "ui/page_addresses.h"
#include "wnd/skin_list.h"
#include "ui/ui_events.h"
#include "wnd/window_creation.h"

static manage_script::AppRow RowOf(const InstalledApp& app) {
    return {app.name, app.icon, app.package_name, app.download_url};
}

CManageDlg::CManageDlg() : CStandardDialog(IDD_MANAGE_DIALOG, kManageKeyColour) {}

CManageDlg::~CManageDlg() { DestroyWindow(); }

HWND CManageDlg::GetHwnd() const { return resultWindow_ ? resultWindow_ : wnd::Dialog::GetHwnd(); }

USBConnectionHelper* CManageDlg::ConnectionHelper() const { return monitor_; }

void CManageDlg::SetController(CDownloadWindowController* controller) {
    controller_ = controller;
    html_.SetController(controller);
}

void CManageDlg::Run(const std::wstring& script) {
    if (script.empty()) return;
    if (page_)
        page_->RunScript(script);
    else
        html_.RunScript(script);
}

// --- the page calls of the download controller ---

void CManageDlg::AddDownloadItem(const std::wstring& name, const std::wstring& icon, const std::wstring& id,
                                 int progress, uint64_t curBytes, uint64_t totalBytes, int listState) {
    Run(manage_script::AddDownloadItem(name, icon, id, progress, curBytes, totalBytes, listState));
}

void CManageDlg::UpdateDownloadInfo(int progress, const std::wstring& id, uint64_t curBytes, uint64_t totalBytes) {
    Run(manage_script::UpdateDownloadInfo(progress, id, curBytes, totalBytes));
}

void CManageDlg::UpdateDownloadStatus(const std::wstring& status, const std::wstring& msg, const std::wstring& id) {
    Run(manage_script::UpdateDownloadStatus(status, msg, id));
}

void CManageDlg::AddApp(const InstalledApp& app) {
    Run(manage_script::AddApp(RowOf(app), folders::ProgramFolder()));
}

void CManageDlg::AddUpdateApp(const InstalledApp& app) {
    Run(manage_script::AddUpdateApp(RowOf(app), folders::ProgramFolder()));
}

void CManageDlg::RemoveUpdateAppByPn(const std::wstring& pn) { Run(manage_script::RemoveUpdateAppByPn(pn)); }

void CManageDlg::SetBackupList(const std::vector<BackupFile>& files) { Run(manage_script::SetBackupList(files)); }

void CManageDlg::PostFloatStatus(int percent, int speed) {
    ::PostFloatStatus(FloatWindow(), ConnectionHelper(), percent, speed);
}

// --- the window ---

BOOL CManageDlg::OnInitDialog() {
    HWND h = wnd::Dialog::GetHwnd();
    skin::LeaveAlone(h);
    BOOL r = CStandardDialog::OnInitDialog();
    DragAcceptFiles(h, TRUE);  // the page control above takes none: its drops come here
    html_.SetOnLoaded([this] { OnPageLoaded(); });
    if (html_.CreateFromPlaceholder(-1, h)) html_.Navigate2(pages::ManagePage());
    return r;
}

// The phone may have been read before the page had loaded (the local page loads while the phone
// is brought on line): its news went to no page, so the fresh page gets it now.
// A fresh page has no app rows: one update check fills it. A ready message still on its way for
// the same phone then runs none of its own (each phone's apps are checked once per page).
void CManageDlg::OnPageLoaded() {
    pageLoaded_ = true;
    USBConnectionHelper* monitor = ConnectionHelper();
    if (!monitor) return;
    phone_trouble::Trouble trouble = monitor->Trouble();
    if (trouble != phone_trouble::Trouble::None) Run(manage_script::ShowUsbHint(phone_trouble::Key(trouble)));
    unsigned serial = monitor->ReadySerial();
    if (serial != 0) {
        Run(L"$('.usb-connect').hide()");
        StartUpdateCheck(serial);
    }
}

// `serial`: the one the ready message carries. A page that has not loaded yet gets its check
// when it has (its rows would go nowhere before).
void CManageDlg::OnDeviceReady(unsigned serial) {
    Run(L"$('.usb-connect').hide()");
    if (!pageLoaded_ && !page_) return;
    if (serial != 0 && serial == checkedSerial_) return;  // the page's own start ran this phone's check
    StartUpdateCheck(serial);
}

void CManageDlg::StartUpdateCheck(unsigned serial) {
    checkedSerial_ = serial;
    if (USBConnectionHelper* monitor = ConnectionHelper()) monitor->StartUpdateCheck();
}

void CManageDlg::OnCancel() {
    if (HWND carrier = GetParent(wnd::Dialog::GetHwnd())) SendMessageW(carrier, WM_CLOSE, 0, 0);
}

// The monitor hands the list over with the message: it is freed here, once, whatever happens.
void CManageDlg::OnAppList(InstalledAppList* list) {
    std::unique_ptr<InstalledAppList> owned(list);
    if (!owned) return;
    for (const InstalledApp& app : *owned) {
        if (app.name.empty()) continue;
        AddApp(app);
        if (app.has_update) AddUpdateApp(app);
    }
    Run(L"JumpToFirstPage();");
}

void CManageDlg::OnUninstallDone(WPARAM removed, std::string* pn) {
    std::unique_ptr<std::string> owned(pn);
    ui_events::Report(L"minizum2.uninstall.action", {{L"action", L"uninstall_finish"}, {L"result", (int)removed}});
    if (removed == 1) Run(manage_script::RemoveAppByPn(str::AnsiToWide(owned ? *owned : std::string())));
    Run(L"HideSpin();");
}

void CManageDlg::OnSelectTab(WPARAM tab) {
    switch (tab) {
    case 0: Run(L"$('.down-tab').click();"); break;
    case 1: Run(L"$('.apps-tab').click();"); break;
    case 2: Run(L"$('.up-tab').click();"); break;
    }
}

void CManageDlg::OnFilesDropped(const std::vector<std::wstring>& paths) {
    if (drop_install::Offer(wnd::Dialog::GetHwnd(), paths, controller_)) OnSelectTab(0);
}

INT_PTR CManageDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_DROPFILES: {
        std::vector<std::wstring> paths = drop_install::DroppedPaths((HDROP)wp);
        DragFinish((HDROP)wp);
        OnFilesDropped(paths);
        return TRUE;
    }
    case WM_MANAGE_DROPPED_FILES: {
        std::unique_ptr<std::vector<std::wstring>> paths((std::vector<std::wstring>*)lp);
        if (paths) OnFilesDropped(*paths);
        return TRUE;
    }
    case WM_INITDIALOG: MakePlainFrame(wnd::Dialog::GetHwnd()); break;
    case WM_SIZE:  // the page fills the page area
        if (html_.GetHwnd()) MoveWindow(html_.GetHwnd(), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return FALSE;
    case WM_MANAGE_APPLIST: OnAppList((InstalledAppList*)wp); return TRUE;
    case WM_MANAGE_DEVICE_READY: OnDeviceReady((unsigned)wp); return TRUE;
    case WM_MANAGE_DEVICE_GONE:
        Run(L"$('.usb-connect').show()");
        Run(L"RemoveAllApps();");
        return TRUE;
    case WM_MANAGE_UNINSTALL_DONE: OnUninstallDone(wp, (std::string*)lp); return TRUE;
    case WM_MANAGE_SELECT_TAB: OnSelectTab(wp); return TRUE;
    case WM_PHONE_AUTH_STATE: Run(manage_script::ShowUsbHint(phone_trouble::Key(phone_trouble::FromValue(wp)))); return TRUE;
    }
    return CStandardDialog::DialogProc(msg, wp, lp);
}
