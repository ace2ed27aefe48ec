// The main window: the catalogue browser. Runs as the modal dialog of the start-up thread and
// stays hidden until shown; its close button only hides it, the float window's exit ends it.
#pragma once
#include "wnd/dialog.h"

class CMinizumDlg : public wnd::Dialog {
  public:
    // `link` is the shared cell through which the page controls reach this window.
    explicit CMinizumDlg(CMinizumDlg** link);
    void ShowMainWindow();
    void HideMainWindow();
    // Ends the modal loop (and with it the program); may be called from any thread.
    void RequestEnd();

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;
    void OnOK() override {}
    void OnCancel() override { HideMainWindow(); }

  private:
    CMinizumDlg** link_;
    bool allowShow_ = false;
};

CMinizumDlg* GetMainDlg(CMinizumDlg** link = nullptr);
