#include "wnd/dialog.h"

#include "base/log.h"
#include "base/strings.h"
#include "wnd/dialog_template.h"

namespace wnd {

namespace {

const wchar_t kDialogClass[] = L"wnd.Dialog";

// The dialog manager sends WM_INITDIALOG only to a dialog that has a dialog procedure; this one
// handles nothing, the window procedure has already seen every message.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// What DefDlgProc returns for a message a dialog procedure handled: these few messages return the
// procedure's own value, all others what it left in DWLP_MSGRESULT.
LRESULT HandledResult(HWND hwnd, UINT msg, INT_PTR handled) {
    if ((msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
        msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG)
        return handled;
    return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
}

}  // namespace

const DLGTEMPLATE* Dialog::PrepareTemplate(HINSTANCE inst) {
    WNDPROC defDlgProc = RegisterSuperclass(kDialogClass, WC_DIALOG, inst);
    if (!defDlgProc) return nullptr;
    SetDefaultProc(defDlgProc);
    if (!template_.empty()) return (const DLGTEMPLATE*)template_.data();
    HRSRC res = FindResourceW(inst, MAKEINTRESOURCEW(templateId_), RT_DIALOG);
    HGLOBAL loaded = res ? LoadResource(inst, res) : nullptr;
    const BYTE* bytes = loaded ? (const BYTE*)LockResource(loaded) : nullptr;
    if (!bytes) {
        zlog::Warn(str::FormatA("dialog template %u not found: %s", templateId_, zlog::ErrorText(GetLastError()).c_str()));
        return nullptr;
    }
    template_ = TemplateWithClass(bytes, SizeofResource(inst, res), kDialogClass);
    if (template_.empty()) {
        zlog::Warn(str::FormatA("dialog template %u unusable: cut short, or it names a class of its own", templateId_));
        return nullptr;
    }
    return (const DLGTEMPLATE*)template_.data();
}

INT_PTR Dialog::DoModal(HWND parent) {
    if (GetHwnd()) return -1;
    HINSTANCE inst = inst_ ? inst_ : GetModuleHandleW(nullptr);
    const DLGTEMPLATE* tmpl = PrepareTemplate(inst);
    if (!tmpl) return -1;
    modal_ = true;
    HandOverToNextWindow();
    INT_PTR r = DialogBoxIndirectParamW(inst, tmpl, parent, NoDialogProc, 0);
    HandOverDone();
    modal_ = false;
    return r;
}

bool Dialog::Create(HWND parent) {
    if (GetHwnd()) return true;
    HINSTANCE inst = inst_ ? inst_ : GetModuleHandleW(nullptr);
    const DLGTEMPLATE* tmpl = PrepareTemplate(inst);
    if (!tmpl) return false;
    modal_ = false;
    HandOverToNextWindow();
    HWND h = CreateDialogIndirectParamW(inst, tmpl, parent, NoDialogProc, 0);
    HandOverDone();
    return h != nullptr;
}

void Dialog::EndDialog(INT_PTR result) {
    if (!GetHwnd()) return;
    if (modal_) ::EndDialog(GetHwnd(), result);
    else ::DestroyWindow(GetHwnd());
}

void Dialog::DestroyWindow() {
    if (GetHwnd()) ::DestroyWindow(GetHwnd());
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

// As DefDlgProc runs a dialog procedure: the result slot cleared, the handler first, the
// manager's own handling for what it leaves.
LRESULT Dialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    HWND hwnd = GetHwnd();
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR handled;
    if (msg == WM_COMMAND && lp) {  // keep the control handle for the handler
        handled = OnCommand(LOWORD(wp), HIWORD(wp), (HWND)lp) ? TRUE : DialogProc(msg, wp, lp);
    } else {
        handled = DialogProc(msg, wp, lp);
    }
    if (handled) return HandledResult(hwnd, msg, handled);
    // The handler may have destroyed the window (EndDialog of a modeless dialog).
    if (!GetHwnd() || !IsWindow(hwnd)) return 0;
    return DefaultProc(msg, wp, lp);
}

}  // namespace wnd
