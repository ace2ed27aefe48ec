// The manage window's outer shell; created hidden at start-up and kept for the life of the program.
#pragma once
#include "wnd/dialog.h"

class CManageDlgShell : public wnd::Dialog {
  public:
    CManageDlgShell();
};

// Creates the shell and its hidden window on first use.
CManageDlgShell* GetManageWindow();
