// The about box: product name, version (the setup program's "CurrentVersion") and where the
// program runs from.
#pragma once
#include <windows.h>

#include "wnd/dialog.h"

class CAboutDialog : public wnd::Dialog {
  public:
    CAboutDialog();
    ~CAboutDialog() override;

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnInitDialog() override;

  private:
    HBRUSH white_;
};
