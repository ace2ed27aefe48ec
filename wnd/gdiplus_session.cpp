#include "wnd/gdiplus_session.h"

#include <windows.h>
#include <gdiplus.h>

#include <mutex>

#include "base/log.h"
#include "base/strings.h"

void EnsureGdiplus() {
    static std::once_flag started;
    std::call_once(started, [] {
        static ULONG_PTR token = 0;  // never shut down: pictures may be drawn until the very end
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::Status status = Gdiplus::GdiplusStartup(&token, &input, nullptr);
        if (status != Gdiplus::Ok) zlog::Error(str::FormatA("starting GDI+ failed: status %d", (int)status));
    });
}
