/*
 * The constructor registers the superclass and keeps the standard class's procedure as the default
 * for unhandled messages; Create makes a window of that class with fixed child styles plus the
 * base and caller styles.
 */
#include "setupwindow/control_window.h"

namespace setupui {

ControlWindow::ControlWindow(const wchar_t* className, const wchar_t* baseClass, DWORD baseStyle)
    : className_(className), baseStyle_(baseStyle) {
    SetDefaultProc(RegisterSuperclass(className, baseClass, ResourceModule()));
}

bool ControlWindow::Create(HWND parent, int id, int x, int y, int w, int h, const wchar_t* text, DWORD style) {
    return CreateHwnd(0, className_, text, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | baseStyle_ | style,
                      x, y, w, h, parent, (HMENU)(INT_PTR)id, ResourceModule());
}

}  // namespace setupui
