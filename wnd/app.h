// The application object: one per program, its start-up routine is InitInstance.
#pragma once
#include <windows.h>

namespace wnd {

class App {
  public:
    App();
    virtual ~App();
    // The program's start-up; its result does not matter, the process ends after it unless
    // it returns TRUE and a message loop should run (this program never asks for that).
    virtual BOOL InitInstance() = 0;
    virtual int ExitInstance() { return exitCode_; }
    int Run(HINSTANCE inst, const wchar_t* cmdLine);

    HINSTANCE Instance() const { return inst_; }
    // The command line without the program name.
    const wchar_t* CommandLine() const { return cmdLine_; }

  protected:
    int exitCode_ = 0;

  private:
    HINSTANCE inst_ = nullptr;
    const wchar_t* cmdLine_ = L"";
};

}  // namespace wnd
