// A program for the process tests:
//   process_child exit N   ends at once with exit code N
//   process_child wait     waits (at most a minute) to be ended from outside
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && !wcscmp(argv[1], L"exit")) return _wtoi(argv[2]);
    if (argc >= 2 && !wcscmp(argv[1], L"wait")) {
        Sleep(60000);
        return 0;
    }
    return 100;
}
