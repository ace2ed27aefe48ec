#include "ui/float_window.h"

#include "res/resource.h"
#include "ui/main_dlg.h"

CFloatWindow::CFloatWindow() : wnd::Dialog(IDD_FLOAT_WINDOW) {}

CFloatWindow* GetFloatWindow() {
    static CFloatWindow* window = new CFloatWindow();
    return window;
}

void CFloatWindow::OnCancel() {
    GetMainDlg()->RequestEnd();
    EndDialog(0);
}
