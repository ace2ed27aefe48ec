// The system's WebBrowser object ("Shell.Explorer", IWebBrowser2) as a browser engine, in-place
// active inside a host window through a small OLE container of our own (web_browser_site.h).
#pragma once
#include <exdisp.h>
#include <windows.h>

#include <memory>

#include "web/browser_backend.h"

class WebBrowserSite;

class WebBrowserHost : public BrowserBackend {
  public:
    // The engine for `host`, or null when the WebBrowser object cannot be made or activated.
    static std::unique_ptr<BrowserBackend> Make(HWND host, BrowserEvents* events);
    ~WebBrowserHost() override;

    bool Navigate(const std::wstring& url) override;
    bool RunScript(const std::wstring& script) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Resize(const RECT& client) override;

  private:
    WebBrowserHost() = default;
    bool Start(HWND host, BrowserEvents* events);

    WebBrowserSite* site_ = nullptr;  // one reference of ours
    IOleObject* object_ = nullptr;
    IWebBrowser2* browser_ = nullptr;
    IConnectionPoint* events_ = nullptr;
    DWORD eventsCookie_ = 0;
};
