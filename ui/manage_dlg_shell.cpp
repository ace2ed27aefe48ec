#include "ui/manage_dlg_shell.h"

#include "res/resource.h"

CManageDlgShell::CManageDlgShell() : wnd::Dialog(IDD_MANAGE_SHELL) {}

CManageDlgShell* GetManageWindow() {
    static CManageDlgShell* shell = [] {
        auto* s = new CManageDlgShell();
        s->Create(nullptr);
        ShowWindow(s->GetHwnd(), SW_HIDE);
        return s;
    }();
    return shell;
}
