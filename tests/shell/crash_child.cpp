// Crashes on purpose after installing the program's crash handler (answering "do not restart").
#include <windows.h>

#include "app/crash_handler.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    InstallCrashHandler();
    SetCrashPrompt([] { return false; });
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
