/*
 * Fills the about box with the program icon, version and folder, and paints the box and its
 * controls white with one brush the dialog owns.
 */
#include "ui/settings/about_dialog.h"

#include "base/folders.h"
#include "base/reg_key.h"
#include "res/resource.h"

// One brush serves every control-colour message and is deleted with the dialog.
CAboutDialog::CAboutDialog() : wnd::Dialog(IDD_ABOUT), white_(CreateSolidBrush(RGB(255, 255, 255))) {}

CAboutDialog::~CAboutDialog() { DeleteObject(white_); }

BOOL CAboutDialog::OnInitDialog() {
    HWND h = GetHwnd();
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN));
    if (icon) SendDlgItemMessageW(h, IDC_ABOUT_ICON, STM_SETICON, (WPARAM)icon, 0);
    std::wstring version = ReadProductValue(L"CurrentVersion");
    // An empty CurrentVersion shows the "unknown" text.
    SetDlgItemTextW(h, IDC_ABOUT_VERSION, (L"版本：" + (version.empty() ? std::wstring(L"未知") : version)).c_str());
    SetDlgItemTextW(h, IDC_ABOUT_FOLDER, (L"程序位置：" + folders::ProgramFolder()).c_str());
    return TRUE;
}

INT_PTR CAboutDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Returning the brush paints the background white; SetBkColor makes the text background
        // match it.
        SetBkColor((HDC)wp, RGB(255, 255, 255));
        return (INT_PTR)white_;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
