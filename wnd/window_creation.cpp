#include "wnd/window_creation.h"

using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

constexpr DWORD kDwmNcRenderingPolicy = 2;
constexpr DWORD kDwmNcRenderingDisabled = 1;

void MakePlainFrame(HWND hwnd) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE, style & ~WS_CAPTION);
    // Both libraries are looked up at run time: older systems lack the compositor, and the
    // program must not fail to start for a look.
    if (HMODULE theme = LoadLibraryW(L"UxTheme.dll")) {
        if (auto set = (SetWindowThemeFn)(void*)GetProcAddress(theme, "SetWindowTheme")) set(hwnd, L"", L"");
        FreeLibrary(theme);
    }
    if (HMODULE dwm = LoadLibraryW(L"dwmapi.dll")) {
        if (auto set = (DwmSetWindowAttributeFn)(void*)GetProcAddress(dwm, "DwmSetWindowAttribute")) {
            DWORD policy = kDwmNcRenderingDisabled;
            set(hwnd, kDwmNcRenderingPolicy, &policy, sizeof(policy));
        }
        FreeLibrary(dwm);
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
