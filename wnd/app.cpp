/*
 * Run stores the instance and command line, and pumps messages only when InitInstance returns
 * TRUE. The loop also stops on a GetMessage error. Run returns ExitInstance's code.
 */
#include "wnd/app.h"

namespace wnd {

App::App() = default;
App::~App() = default;

int App::Run(HINSTANCE inst, const wchar_t* cmdLine) {
    inst_ = inst;
    cmdLine_ = cmdLine ? cmdLine : L"";
    if (InitInstance()) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return ExitInstance();
}

}  // namespace wnd
