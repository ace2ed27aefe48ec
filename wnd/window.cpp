/*
 * Routes the messages of windows of the classes registered here to a C++ Window object, whose
 * pointer is kept in GWLP_USERDATA. Procedure attaches the object at WM_NCCREATE. It takes the
 * object from the class's maker, found by class atom in a locked list, else from the object this
 * thread handed over, else from lpCreateParams. After WM_NCDESTROY it detaches the object and
 * calls OnWindowGone. RegisterWindowClass fills the maker list under the same lock that MakerOf
 * takes.
 */
#include "wnd/window.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"

namespace wnd {

namespace {

// Classes whose windows make their own object, by class atom. Windows are made on several
// threads, so the list is locked.
struct ClassMaker {
    ATOM atom;
    WindowMaker make;
};
std::mutex makersLock;
// A function-local static, so the list exists whenever it is first used, whatever the order of
// static initialisation.
std::vector<ClassMaker>& Makers() {
    static std::vector<ClassMaker> makers;
    return makers;
}

// Linear search. Null when the class has no maker, which makes Procedure fall back to the
// handed-over object or lpCreateParams.
WindowMaker MakerOf(ATOM atom) {
    std::lock_guard<std::mutex> hold(makersLock);
    for (const ClassMaker& m : Makers()) {
        if (m.atom == atom) return m.make;
    }
    return nullptr;
}

// The object waiting for the next window made on this thread (HandOverToNextWindow).
thread_local Window* handedOver = nullptr;

HINSTANCE OrProgram(HINSTANCE instance) { return instance ? instance : GetModuleHandleW(nullptr); }

std::string ClassText(const wchar_t* className) {
    // An integer atom given as a class name is printed as "#" and its number, for example 49231 as
    // "#49231", since it cannot be read as a string.
    if (IS_INTRESOURCE(className)) return str::FormatA("#%u", (unsigned)(ULONG_PTR)className);
    return str::WideToUtf8(className);
}

void LogFailure(const char* what, const wchar_t* className, DWORD error) {
    zlog::Warn(str::FormatA("%s \"%s\" failed: %s", what, ClassText(className).c_str(),
                            zlog::ErrorText(error).c_str()));
}

}  // namespace

Window::~Window() { DetachAndDestroy(); }

Window* Window::FromHandle(HWND hwnd) { return (Window*)GetWindowLongPtrW(hwnd, GWLP_USERDATA); }

bool Window::RegisterWindowClass(const WindowClass& cls) {
    HINSTANCE instance = OrProgram(cls.instance);
    WNDCLASSEXW existing = {sizeof(existing)};
    // An existing class counts as success and its maker list entry is untouched, so a maker in
    // `cls` is then not added.
    if (GetClassInfoExW(instance, cls.name, &existing)) return true;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hCursor = cls.cursor;
    wc.hbrBackground = cls.background;
    wc.lpszClassName = cls.name;
    // Held across the registration, so no window of the class is made before its maker is known.
    std::lock_guard<std::mutex> hold(makersLock);
    ATOM atom = RegisterClassExW(&wc);
    if (!atom) {
        DWORD error = GetLastError();
        if (error == ERROR_CLASS_ALREADY_EXISTS) return true;  // another thread was first
        LogFailure("registering window class", cls.name, error);
        return false;
    }
    if (cls.make) Makers().push_back({atom, cls.make});
    return true;
}

WNDPROC Window::RegisterSuperclass(const wchar_t* name, const wchar_t* base, HINSTANCE instance) {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (!GetClassInfoExW(nullptr, base, &wc)) {
        LogFailure("looking up window class", base, GetLastError());
        return nullptr;
    }
    WNDPROC baseProc = wc.lpfnWndProc;
    WNDCLASSEXW existing = {sizeof(existing)};
    // Already registered: the base procedure is still returned, so each caller can pass it to
    // SetDefaultProc.
    if (GetClassInfoExW(instance, name, &existing)) return baseProc;
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    // Dropped so the copy belongs to this instance only.
    wc.style &= ~CS_GLOBALCLASS;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        LogFailure("registering window class", name, GetLastError());
    return baseProc;
}

bool Window::CreateHwnd(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                        int w, int h, HWND parent, HMENU menuOrId, HINSTANCE instance) {
    if (hwnd_) return false;
    // The object arrives at WM_NCCREATE through lpCreateParams, always as a Window*.
    HWND made = CreateWindowExW(exStyle, className, text, style, x, y, w, h, parent, menuOrId,
                                OrProgram(instance), static_cast<Window*>(this));
    if (!made) LogFailure("creating a window of class", className, GetLastError());
    // Both must hold. If a maker or a handed-over object got the window instead, hwnd_ stays null
    // and this counts as failure.
    return made != nullptr && hwnd_ != nullptr;
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    return defaultProc_ ? CallWindowProcW(defaultProc_, hwnd_, msg, wp, lp) : DefWindowProcW(hwnd_, msg, wp, lp);
}

void Window::HandOverToNextWindow() { handedOver = this; }

void Window::HandOverDone() { handedOver = nullptr; }

void Window::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    // From here on Procedure finds the object through GWLP_USERDATA.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
}

void Window::Detach() {
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
}

void Window::DetachAndDestroy() {
    // The handle is kept because Detach clears hwnd_. Detaching first sends DestroyWindow's
    // messages to DefWindowProc.
    HWND hwnd = hwnd_;
    if (!hwnd) return;
    Detach();
    DestroyWindow(hwnd);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* self = FromHandle(hwnd);
    // Only WM_NCCREATE attaches. Any message before it, such as WM_GETMINMAXINFO, goes to
    // DefWindowProc.
    if (!self && msg == WM_NCCREATE) {
        WindowMaker make = MakerOf((ATOM)GetClassWord(hwnd, GCW_ATOM));
        if (make) {
            self = make();
        } else if (handedOver) {
            self = handedOver;
            // Cleared at once, so one hand-over serves a single window even before HandOverDone
            // runs.
            handedOver = nullptr;
        } else {
            self = static_cast<Window*>(((CREATESTRUCTW*)lp)->lpCreateParams);
        }
        if (self) self->Attach(hwnd);
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = self->WindowProc(msg, wp, lp);
    // Detached first, so that nothing the object does on its way out reaches it through the window.
    if (msg == WM_NCDESTROY && FromHandle(hwnd) == self) {
        self->Detach();
        self->OnWindowGone();
    }
    return result;
}

}  // namespace wnd
