// The manage window's outer shell; created hidden at start-up and kept for the life of the program.
#pragma once
#include <memory>

#include "ui/manage_dlg.h"
#include "wnd/dialog.h"

class CDownloadWindowController;

class CManageDlgShell : public wnd::Dialog {
  public:
    // Creates the inner dialog and, right after it, the download controller that fills its page.
    CManageDlgShell();
    ~CManageDlgShell() override;
    CManageDlg* ManageDlg() { return &dlg_; }

  private:
    CManageDlg dlg_;
    std::unique_ptr<CDownloadWindowController> controller_;
};

// Creates the shell and its hidden window on first use.
CManageDlgShell* GetManageWindow();
