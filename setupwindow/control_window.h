// Base of the drawn controls: a window class made from a standard one (BUTTON, STATIC) under a
// name of our own, with the messages routed to a C++ object and the rest to the standard class.
#pragma once
#include <windows.h>

#include "setupwindow/png_image.h"
#include "wnd/window.h"

namespace setupui {

class ControlWindow : public wnd::Window {
  public:
    // Creates the control as a visible child of `parent` with identifier `id`.
    bool Create(HWND parent, int id, int x, int y, int w, int h, const wchar_t* text = L"", DWORD style = 0);

  protected:
    // `className` is registered once as a copy of `baseClass` with our procedure; messages the
    // control leaves alone go to the standard class.
    ControlWindow(const wchar_t* className, const wchar_t* baseClass, DWORD baseStyle = 0);
    void Repaint() { InvalidateRect(GetHwnd(), nullptr, FALSE); }

    // The painting messages of a control that draws its whole face with `paint`: WM_PAINT (a caller
    // may hand it a device context in wParam) and WM_PRINTCLIENT draw, and WM_ERASEBKGND erases
    // nothing, so the face does not flicker. kBuffered draws the window's own device context through
    // a memory bitmap. False, with *result untouched, for any other message.
    enum class PaintTarget { kDirect, kBuffered };
    template <typename F>
    bool PaintMessage(UINT msg, WPARAM wp, PaintTarget target, F paint, LRESULT* result) {
        switch (msg) {
        case WM_PAINT:
            if (wp) {
                paint((HDC)wp);
            } else {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(GetHwnd(), &ps);
                RECT rc;
                GetClientRect(GetHwnd(), &rc);
                if (target == PaintTarget::kBuffered) PaintBuffered(dc, rc, paint);
                else paint(dc);
                EndPaint(GetHwnd(), &ps);
            }
            *result = 0;
            return true;
        case WM_PRINTCLIENT:
            paint((HDC)wp);
            *result = 0;
            return true;
        case WM_ERASEBKGND:
            *result = 1;
            return true;
        }
        return false;
    }

  private:
    const wchar_t* className_;
    DWORD baseStyle_;
};

}  // namespace setupui
