// Base of the drawn controls: a window class made from a standard one (BUTTON, STATIC) under a
// name of our own, with the messages routed to a C++ object and the rest to the standard class.
#pragma once
#include <windows.h>

namespace setupui {

class ControlWindow {
  public:
    virtual ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // Creates the control as a visible child of `parent` with identifier `id`.
    bool Create(HWND parent, int id, int x, int y, int w, int h, const wchar_t* text = L"", DWORD style = 0);
    HWND Hwnd() const { return hwnd_; }

  protected:
    // `className` is registered once as a copy of `baseClass` with our procedure.
    ControlWindow(const wchar_t* className, const wchar_t* baseClass, DWORD baseStyle = 0);
    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) { return CallBase(msg, wp, lp); }
    LRESULT CallBase(UINT msg, WPARAM wp, LPARAM lp);
    void Repaint() { InvalidateRect(hwnd_, nullptr, FALSE); }

    HWND hwnd_ = nullptr;

  private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    const wchar_t* className_;
    DWORD baseStyle_;
    WNDPROC baseProc_ = nullptr;
};

}  // namespace setupui
