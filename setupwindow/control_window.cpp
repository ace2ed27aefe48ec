#include "setupwindow/control_window.h"

#include "setupwindow/png_image.h"

namespace setupui {

namespace {

// Registers `name` as a superclass of `base` (once per process) and returns the base procedure.
WNDPROC RegisterSuperclass(const wchar_t* name, const wchar_t* base, WNDPROC proc) {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (!GetClassInfoExW(nullptr, base, &wc)) return nullptr;
    WNDPROC baseProc = wc.lpfnWndProc;
    WNDCLASSEXW existing = {sizeof(existing)};
    if (GetClassInfoExW(ResourceModule(), name, &existing)) return baseProc;
    wc.lpfnWndProc = proc;
    wc.hInstance = ResourceModule();
    wc.lpszClassName = name;
    wc.style &= ~CS_GLOBALCLASS;
    RegisterClassExW(&wc);
    return baseProc;
}

}  // namespace

ControlWindow::ControlWindow(const wchar_t* className, const wchar_t* baseClass, DWORD baseStyle)
    : className_(className), baseStyle_(baseStyle) {
    baseProc_ = RegisterSuperclass(className, baseClass, StaticProc);
}

ControlWindow::~ControlWindow() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool ControlWindow::Create(HWND parent, int id, int x, int y, int w, int h, const wchar_t* text, DWORD style) {
    HWND h2 = CreateWindowExW(0, className_, text, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | baseStyle_ | style,
                              x, y, w, h, parent, (HMENU)(INT_PTR)id, ResourceModule(), this);
    return h2 != nullptr;
}

LRESULT ControlWindow::CallBase(UINT msg, WPARAM wp, LPARAM lp) {
    return baseProc_ ? CallWindowProcW(baseProc_, hwnd_, msg, wp, lp) : DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK ControlWindow::StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = (ControlWindow*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (!self && msg == WM_NCCREATE) {
        self = (ControlWindow*)((CREATESTRUCTW*)lp)->lpCreateParams;
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)self);
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT r = self->WndProc(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return r;
}

}  // namespace setupui
