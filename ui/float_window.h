// The small always-on-top float window, run modally on a user-interface thread of its own.
#pragma once
#include "wnd/dialog.h"

class CFloatWindow : public wnd::Dialog {
  public:
    CFloatWindow();

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    // Closing the float window is its exit command: it ends the program.
    void OnCancel() override;
};

CFloatWindow* GetFloatWindow();
