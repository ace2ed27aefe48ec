#include "wnd/gdiplus_session.h"

#include <windows.h>
#include <gdiplus.h>

#include <mutex>

void EnsureGdiplus() {
    static std::once_flag started;
    std::call_once(started, [] {
        static ULONG_PTR token = 0;  // GDI+ counts start-ups: the program's own one is unaffected
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    });
}
