/*
 * Builds the shell, inner dialog first, then the controller, and keeps one hidden shell window.
 */
#include "ui/manage_dlg_shell.h"

#include "res/resource.h"
#include "transfer/download_window_controller.h"

CManageDlgShell::CManageDlgShell()
    : wnd::Dialog(IDD_MANAGE_SHELL), controller_(std::make_unique<CDownloadWindowController>(&dlg_)) {
    dlg_.SetController(controller_.get());
}

CManageDlgShell::~CManageDlgShell() = default;

CManageDlgShell* GetManageWindow() {
    // Made once on first call and never deleted, so it lives as long as the program.
    static CManageDlgShell* shell = [] {
        auto* s = new CManageDlgShell();
        s->Create(nullptr);
        ShowWindow(s->GetHwnd(), SW_HIDE);
        return s;
    }();
    return shell;
}
