#include "ui/float_window.h"

#include "device/usb_connection_helper.h"
#include "res/resource.h"
#include "ui/main_dlg.h"

CFloatWindow::CFloatWindow() : wnd::Dialog(IDD_FLOAT_WINDOW) {}

CFloatWindow* GetFloatWindow() {
    static CFloatWindow* window = new CFloatWindow();
    return window;
}

BOOL CFloatWindow::OnInitDialog() {
    // The monitor holds the phone's messages for this window until it exists.
    GetConnectionHelper()->SetFloatWindow(GetHwnd());
    return TRUE;
}

void CFloatWindow::OnCancel() {
    GetMainDlg()->RequestEnd();
    EndDialog(0);
}
