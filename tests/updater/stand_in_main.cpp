// Stands in for the running main program: with "--mutex" it holds the single-instance mutex, as a
// normal run does; without, it only runs (as an APK file run does). It ends when the test ends it,
// or after two minutes at the latest.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
    HANDLE mutex = nullptr;
    if (wcsstr(cmdLine, L"--mutex")) mutex = CreateMutexW(nullptr, FALSE, L"I_AM_ONLY_ONE_INSTACE_FOR_ZEDO_KORVESSA2");
    Sleep(120000);
    if (mutex) CloseHandle(mutex);
    return 0;
}
