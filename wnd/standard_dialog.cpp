/*
 * Makes a dialog see-through by colour key. At initialisation it makes a brush of the key colour
 * and adds the layered style, the background is painted with that brush so it drops out, and OK or
 * Cancel first close the parent window, then end the dialog.
 */
#include "wnd/standard_dialog.h"

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

BOOL CStandardDialog::OnInitDialog() {
    BOOL r = wnd::Dialog::OnInitDialog();
    keyBrush_.Reset(CreateSolidBrush(keyColour_));
    HWND h = GetHwnd();
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    // Looked up at run time; when the function is absent the key is simply not set.
    auto setAttributes = (SetLayeredWindowAttributesFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                                                             "SetLayeredWindowAttributes");
    if (setAttributes) setAttributes(h, keyColour_, 0, LWA_COLORKEY);
    return r;
}

INT_PTR CStandardDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Until OnInitDialog has made the brush, the base handling paints the background.
    if (msg == WM_CTLCOLORDLG && keyBrush_) return (INT_PTR)keyBrush_.Get();  // see-through background
    return wnd::Dialog::DialogProc(msg, wp, lp);
}

void CStandardDialog::OnOK() {
    if (HWND carrier = GetParent(GetHwnd())) SendMessageW(carrier, WM_CLOSE, 0, 0);
    EndDialog(IDOK);
}

void CStandardDialog::OnCancel() {
    if (HWND carrier = GetParent(GetHwnd())) SendMessageW(carrier, WM_CLOSE, 0, 0);
    EndDialog(IDCANCEL);
}
