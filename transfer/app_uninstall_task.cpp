#include "transfer/app_uninstall_task.h"

#include "device/usb_connection_helper.h"
#include "shell/messages.h"

int AppUninstallTask::Run() {
    bool ok = monitor_ && monitor_->UninstallPackage(pn_);
    auto* pn = new std::string(pn_);
    // A window that is gone (or never was) cannot take the name: free it here instead.
    if (!notify_ || !PostMessageW(notify_, WM_MANAGE_UNINSTALL_DONE, ok ? 1 : 0, (LPARAM)pn)) delete pn;
    return 0;
}
