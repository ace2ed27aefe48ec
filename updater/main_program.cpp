/*
 * Tells whether the main program still runs, by its single-instance mutex or by a running
 * minizum.exe whose image lies in the install folder, and waits for it to end. The wait polls that
 * check while pumping messages for a hidden top-level window, so a session end reported to that
 * window cuts the wait short through a file-level flag.
 */
#include "updater/main_program.h"

#include <windows.h>
#include <tlhelp32.h>

#include "base/folders.h"
#include "base/handles.h"
#include "base/strings.h"

namespace update {

const wchar_t kMainInstanceMutex[] = L"I_AM_ONLY_ONE_INSTACE_FOR_ZEDO_KORVESSA2";

// Gives the full image path of pid, or empty when the process cannot be opened or queried; the
// buffer of 32768 characters covers the longest extended-length path, and is cut to the characters
// written.
static std::wstring ImagePath(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    std::wstring path(32768, L'\0');
    DWORD size = (DWORD)path.size();
    if (!QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size)) return {};
    path.resize(size);
    return path;
}

bool MainProgramRuns(const std::wstring& installFolder) {
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kMainInstanceMutex));
    // Access denied still means the mutex exists, held by a process this one may not open.
    if (mutex || GetLastError() == ERROR_ACCESS_DENIED) return true;
    // The APK file run does not take the mutex but holds the program's files as well.
    std::wstring program = folders::WithBackslash(installFolder) + L"minizum.exe";
    UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return false;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL ok = Process32FirstW(snap.Get(), &entry); ok; ok = Process32NextW(snap.Get(), &entry)) {
        // The name test filters cheaply; the case-insensitive path test keeps a minizum.exe from
        // another folder from counting. An unreadable process yields an empty path and does not
        // count.
        if (_wcsicmp(entry.szExeFile, L"minizum.exe") == 0 && str::EqualsNoCase(ImagePath(entry.th32ProcessID), program))
            return true;
    }
    return false;
}

// A hidden top-level window: only those hear that the user's session ends.
static bool g_sessionEnding = false;
static LRESULT CALLBACK SessionWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Agrees to the session ending; the flag is set only when WM_ENDSESSION confirms it with a
    // nonzero wParam.
    if (msg == WM_QUERYENDSESSION) return TRUE;
    if (msg == WM_ENDSESSION && wParam) g_sessionEnding = true;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

static HWND CreateSessionWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SessionWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Minizum2UpdaterSession";
    // On a later call the class already exists and registration fails, but creation still finds
    // the registered class.
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
}

WaitEnd WaitForMainProgramEnd(const std::wstring& installFolder, unsigned long pollMs, unsigned long maxMs) {
    HWND window = CreateSessionWindow();
    ULONGLONG start = GetTickCount64();
    WaitEnd end = WaitEnd::TimedOut;
    // maxMs is tested only before each check, so a wait can run past it by up to one pollMs.
    while (GetTickCount64() - start < maxMs) {
        if (!MainProgramRuns(installFolder)) {
            end = WaitEnd::Ended;
            break;
        }
        ULONGLONG until = GetTickCount64() + pollMs;
        // Sleep between checks, but answer the system's messages meanwhile.
        for (ULONGLONG now = GetTickCount64(); now < until && !g_sessionEnding; now = GetTickCount64()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)(until - now), QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        if (g_sessionEnding) {
            end = WaitEnd::SessionEnding;
            break;
        }
    }
    if (window) DestroyWindow(window);
    return end;
}

}  // namespace update
