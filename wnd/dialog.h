// Dialogs from templates, on the window base: the dialog manager makes the window and runs its
// modal loop, and every message reaches the object through the base's one window procedure. The
// dialog's class is a copy of the dialog manager's whose procedure is ours, and the manager's own
// procedure (DefDlgProc) does what a handler leaves: dialog keys, default buttons, focus.
#pragma once
#include <windows.h>

#include <vector>

#include "wnd/window.h"

namespace wnd {

class Dialog : public Window {
  public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}

    // Runs a modal loop until EndDialog; returns its result, or -1 when the window cannot be made.
    INT_PTR DoModal(HWND parent = nullptr);
    // Creates the window modeless; false when it cannot be made.
    bool Create(HWND parent = nullptr);
    // Ends a modal dialog with `result`; destroys a modeless one.
    void EndDialog(INT_PTR result);
    void DestroyWindow();

    bool IsModal() const { return modal_; }
    UINT TemplateId() const { return templateId_; }
    // Instance holding the template; the program's own by default.
    void SetTemplateSource(HINSTANCE inst) { inst_ = inst; }

  protected:
    // Every message of the dialog comes here first; the default dispatches to the handlers
    // below. Return TRUE when handled (set DWLP_MSGRESULT for results other than TRUE), as a
    // dialog procedure does; what is not handled goes on to DefDlgProc.
    virtual INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual BOOL OnCommand(WORD id, WORD code, HWND ctrl);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

  private:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) final;
    // Loads the template with our class in it; null (logged) when it cannot.
    const DLGTEMPLATE* PrepareTemplate(HINSTANCE inst);

    UINT templateId_;
    HINSTANCE inst_ = nullptr;
    std::vector<BYTE> template_;
    bool modal_ = false;
};

}  // namespace wnd
