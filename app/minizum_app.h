// The main program's application object and its start-up routine.
#pragma once
#include <windows.h>

#include <string>

#include "wnd/app.h"

class CMinizumApp : public wnd::App {
  public:
    BOOL InitInstance() override;


  private:
    void RunApkFile(const std::wstring& file);
    void RunNormal();
};
