/*
 * Implements the manage dialog's page operations: each one builds a script text with manage_script
 * and passes it to Run, which drops it when no page is set or the text is empty. The connection
 * monitor and the float-status target fall back to the program-wide ones when none was set.
 */
#include "ui/manage_dlg.h"

#include "device/usb_connection_helper.h"
#include "base/folders.h"
#include "ui/float_status.h"
#include "ui/float_window.h"
#include "ui/manage_script.h"

// Fields map in AppRow's order: name, icon, package name, download address.
static manage_script::AppRow RowOf(const InstalledApp& app) {
    return {app.name, app.icon, app.package_name, app.download_url};
}

USBConnectionHelper* CManageDlg::ConnectionHelper() const {
    // A monitor set through SetConnectionHelper wins; otherwise the program's helper is asked at
    // each call.
    return monitor_ ? monitor_ : GetConnectionHelper();
}

void CManageDlg::Run(const std::wstring& script) {
    // Empty texts come from AddApp and AddUpdateApp for apps without a name.
    if (page_ && !script.empty()) page_->RunScript(script);
}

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

void CManageDlg::PostFloatStatus(int percent, int speed) {
    // A float window set through SetFloatWindow wins; otherwise the program's float window is
    // looked up at each call.
    HWND target = floatWindow_ ? floatWindow_ : GetFloatWindow()->GetHwnd();
    ::PostFloatStatus(target, ConnectionHelper(), percent, speed);
}
