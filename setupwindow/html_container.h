// CQDHtmlContainerWindow: the page area of the welcome page. It hosts the browser control in an
// "AtlAxWin90" host window, navigates on a short timer, shows the browser once a page arrived,
// sends links that want a new window to the user's browser, and scrolls with the wheel. When the
// browser control cannot be made or cannot load, the area simply stays in its background colour.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

#include "wnd/window.h"

namespace setupui {

class CQDHtmlContainerWindow : public wnd::Window {
  public:
    enum { kHostId = 6, kNavigateTimer = 1, kNavigateDelayMs = 500 };
    enum BrowserEvent { kBeforeNavigate2 = 250, kNavigateComplete2 = 252, kNavigateError = 271, kNewWindow3 = 273 };

    CQDHtmlContainerWindow();
    ~CQDHtmlContainerWindow() override;

    // Creates the area as a visible child with the host (hidden) and the browser inside.
    bool Create(HWND parent, int id, int x, int y, int w, int h);
    // Stores the address and navigates to it 500 ms later; a newer address replaces it.
    void SetAddress(const std::wstring& address);
    void SetBackgroundColor(COLORREF color) { background_ = color; }
    // Where links that ask for a new window go (the user's default browser by default).
    void SetExternalOpener(std::function<void(const std::wstring&)> open) { openExternal_ = std::move(open); }

    // One DWebBrowserEvents2 event, as the browser delivers it.
    void OnBrowserEvent(DISPID id, DISPPARAMS* params);

    HWND Host() const { return host_; }
    const std::wstring& Address() const { return address_; }

  protected:
    // Points the browser at `address`; false when there is no browser to point.
    virtual bool Navigate(const std::wstring& address);

  private:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnWindowGone() override { host_ = nullptr; }
    void ConnectEvents();
    void ScrollPage(int wheelDelta);
    void PaintBackground(HDC dc);
    bool HostShown() const;

    HWND host_ = nullptr;
    std::wstring address_;
    bool error_ = false;
    COLORREF background_ = RGB(255, 255, 255);
    std::wstring secondAddress_;
    std::function<void(const std::wstring&)> openExternal_;
    class EventSink;
    EventSink* sink_ = nullptr;
};

}  // namespace setupui
