#include "wnd/dialog.h"

namespace wnd {

Dialog::~Dialog() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        ::DestroyWindow(hwnd_);
    }
}

INT_PTR Dialog::DoModal(HWND parent) {
    modal_ = true;
    HINSTANCE inst = inst_ ? inst_ : GetModuleHandleW(nullptr);
    INT_PTR r = memTemplate_ ? DialogBoxIndirectParamW(inst, memTemplate_, parent, StaticProc, (LPARAM)this)
                             : DialogBoxParamW(inst, MAKEINTRESOURCEW(templateId_), parent, StaticProc, (LPARAM)this);
    modal_ = false;
    return r;
}

bool Dialog::Create(HWND parent) {
    if (hwnd_) return true;
    modal_ = false;
    HINSTANCE inst = inst_ ? inst_ : GetModuleHandleW(nullptr);
    HWND h = memTemplate_ ? CreateDialogIndirectParamW(inst, memTemplate_, parent, StaticProc, (LPARAM)this)
                          : CreateDialogParamW(inst, MAKEINTRESOURCEW(templateId_), parent, StaticProc, (LPARAM)this);
    return h != nullptr;
}

void Dialog::EndDialog(INT_PTR result) {
    if (!hwnd_) return;
    if (modal_) ::EndDialog(hwnd_, result);
    else ::DestroyWindow(hwnd_);
}

void Dialog::DestroyWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

BOOL Dialog::OnCommand(WORD id, WORD, HWND) {
    if (id == IDOK) { OnOK(); return TRUE; }
    if (id == IDCANCEL) { OnCancel(); return TRUE; }
    return FALSE;
}

INT_PTR Dialog::DialogProc(UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: return OnCommand(LOWORD(wp), HIWORD(wp), nullptr);
    }
    return FALSE;
}

INT_PTR CALLBACK Dialog::StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Dialog* self;
    if (msg == WM_INITDIALOG) {
        self = (Dialog*)lp;
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, (LONG_PTR)self);
    } else {
        self = (Dialog*)GetWindowLongPtrW(hwnd, DWLP_USER);
    }
    if (!self) return FALSE;
    if (msg == WM_COMMAND && lp) {  // keep the control handle for the handler
        return self->OnCommand(LOWORD(wp), HIWORD(wp), (HWND)lp) ? TRUE : self->DialogProc(msg, wp, lp);
    }
    INT_PTR r = self->DialogProc(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        self->OnWindowGone();
    }
    return r;
}

}  // namespace wnd
