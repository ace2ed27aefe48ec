// The window base of our thin window layer, for plain (non-dialog) windows: class registration,
// creation, and one window procedure for every class registered here, which hands each message to
// the C++ object attached to the window.
//
// The object is attached at WM_NCCREATE (the lpCreateParams of CreateWindowEx, an object the class
// makes itself, or one handed over for a creation that others call, such as the dialog manager's)
// and detached right after WM_NCDESTROY; messages before it is attached or
// after it is detached go to DefWindowProc, never to the object.
#pragma once
#include <windows.h>

namespace wnd {

class Window;

// Makes the object for a window created by class name alone (CreateWindowEx without an object).
using WindowMaker = Window* (*)();

// A window class of ours; its procedure is always the base's.
struct WindowClass {
    const wchar_t* name = nullptr;
    HINSTANCE instance = nullptr;  // the program's own when null
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    // Set when others create windows of this class by name: every window of the class then gets
    // an object from here (lpCreateParams is not looked at), which usually deletes itself in
    // OnWindowGone.
    WindowMaker make = nullptr;
};

class Window {
  public:
    // Detaches the object from a window it still has, then destroys that window.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window, null before it is created and once it is gone.
    HWND GetHwnd() const { return hwnd_; }

    // The object attached to `hwnd`, a window of a class registered here; null when none is.
    static Window* FromHandle(HWND hwnd);

    // Registers `cls` unless a class of that name is already registered for its instance.
    // False when it is not there and cannot be registered.
    static bool RegisterWindowClass(const WindowClass& cls);
    // Registers `name` for `instance` as a copy of the standard class `base` ("BUTTON", "STATIC")
    // with our procedure, unless it is already there. Returns the standard class's procedure, for
    // SetDefaultProc, or null when `base` is unknown.
    static WNDPROC RegisterSuperclass(const wchar_t* name, const wchar_t* base, HINSTANCE instance);

  protected:
    Window() = default;

    // Creates the window with this object attached from WM_NCCREATE on. False when it cannot be
    // made, or when this object already has a window. Not for a class with a maker.
    bool CreateHwnd(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                    int w, int h, HWND parent, HMENU menuOrId, HINSTANCE instance);

    // Every message of the window while the object is attached. The default is DefaultProc.
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }
    // The class's default handling: the standard class's procedure for a superclass, else
    // DefWindowProc.
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
    void SetDefaultProc(WNDPROC proc) { defaultProc_ = proc; }

    // For a window whose CreateWindowEx others call (the dialog manager): this object is attached
    // to the next window of a class registered here that this thread makes. Call it right before
    // the call that makes the window, and HandOverDone right after it.
    void HandOverToNextWindow();
    static void HandOverDone();

    // Called once the object is detached after WM_NCDESTROY (GetHwnd() is already null). An object
    // that owns itself deletes itself here, and nowhere else.
    virtual void OnWindowGone() {}

    // Lets go of the window before it is gone: later messages go to DefWindowProc. Call it last
    // in a message's handling.
    void Detach();
    // Detaches, then destroys the window: for destructors that must have the window gone before
    // their own members, since messages then no longer reach the half-destroyed object.
    void DetachAndDestroy();

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Attach(HWND hwnd);

    HWND hwnd_ = nullptr;
    WNDPROC defaultProc_ = nullptr;
};

}  // namespace wnd
