// The dialog base of our thin window layer: a dialog made from a resource template (or an
// in-memory one), run modally or modeless, with virtual message handling.
#pragma once
#include <windows.h>

namespace wnd {

class Dialog {
  public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs a modal loop until EndDialog; returns its result, or -1 when the window cannot be made.
    INT_PTR DoModal(HWND parent = nullptr);
    // Creates the window modeless; false when it cannot be made.
    bool Create(HWND parent = nullptr);
    // Ends a modal dialog with `result`; destroys a modeless one.
    void EndDialog(INT_PTR result);
    void DestroyWindow();

    HWND GetHwnd() const { return hwnd_; }
    bool IsModal() const { return modal_; }
    UINT TemplateId() const { return templateId_; }
    // Instance holding the template; the program's own by default.
    void SetTemplateSource(HINSTANCE inst) { inst_ = inst; }
    // Use an in-memory template instead of a resource.
    void SetTemplate(const DLGTEMPLATE* tmpl) { memTemplate_ = tmpl; }

  protected:
    // Every message of the dialog comes here first; the default dispatches to the handlers
    // below. Return TRUE when handled (set DWLP_MSGRESULT for results other than TRUE).
    virtual INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual BOOL OnCommand(WORD id, WORD code, HWND ctrl);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Called after WM_NCDESTROY; the window handle is already null.
    virtual void OnWindowGone() {}

  private:
    static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    UINT templateId_;
    HINSTANCE inst_ = nullptr;
    const DLGTEMPLATE* memTemplate_ = nullptr;
    HWND hwnd_ = nullptr;
    bool modal_ = false;
};

}  // namespace wnd
