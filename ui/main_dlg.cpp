/*
 * Keeps the catalogue window hidden until asked for it. ShowMainWindow and HideMainWindow set
 * allowShow_, and DialogProc uses that flag to strip show requests while it is false. RequestEnd
 * posts ID_FLOAT_EXIT, which OnCommand turns into EndDialog.
 */
#include "ui/main_dlg.h"

#include "res/resource.h"

CMinizumDlg::CMinizumDlg(CMinizumDlg** link) : wnd::Dialog(IDD_MAIN_DIALOG), link_(link) {}

CMinizumDlg* GetMainDlg(CMinizumDlg** link) {
    // The dialog is made on the first call only, so the link passed to later calls is ignored.
    static CMinizumDlg* dlg = new CMinizumDlg(link);
    return dlg;
}

void CMinizumDlg::ShowMainWindow() {
    allowShow_ = true;
    ShowWindow(GetHwnd(), SW_SHOW);
    SetForegroundWindow(GetHwnd());
}

void CMinizumDlg::HideMainWindow() {
    allowShow_ = false;
    ShowWindow(GetHwnd(), SW_HIDE);
}

void CMinizumDlg::RequestEnd() {
    // Before the window exists nothing is posted, so the request is dropped.
    if (GetHwnd()) PostMessageW(GetHwnd(), WM_COMMAND, ID_FLOAT_EXIT, 0);
}

BOOL CMinizumDlg::OnCommand(WORD id, WORD code, HWND ctrl) {
    if (id == ID_FLOAT_EXIT) {
        EndDialog(0);
        return TRUE;
    }
    return wnd::Dialog::OnCommand(id, code, ctrl);
}

INT_PTR CMinizumDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    // A modal dialog is shown by its loop; keep it hidden until someone asks for it.
    if (msg == WM_WINDOWPOSCHANGING && !allowShow_) {
        ((WINDOWPOS*)lp)->flags &= ~SWP_SHOWWINDOW;
        return TRUE;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
