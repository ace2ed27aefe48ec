// The narrow seam between a page control and the browser engine behind it: the engine navigates
// and runs script; the control hears of navigations, errors, completions and progress. The
// system's WebBrowser object is one engine (web_browser_host.h); another can stand in for it
// (a test double, or a real browser driven from outside) without the owners noticing.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

// Who started a navigation, as far as the engine can tell.
struct NavigationStart {
    enum class By {
        User,     // a click or Enter in the page started this very navigation
        Page,     // nobody clicked: the page's script, a timer, a frame of another site, the program
        Unknown,  // the engine cannot tell; the control judges by the input it saw (html_ctrl.h)
    };
    By by = By::Unknown;
    std::wstring why;  // with Page: how the engine knows ("not user initiated: ..."), for the log
};

// What the engine reports. Every call comes on the thread that owns the control's window.
class BrowserEvents {
  public:
    virtual ~BrowserEvents() = default;
    // Before any navigation, top page or frame; setting *cancel stops it.
    virtual void OnBeforeNavigate(const std::wstring& url, const NavigationStart& start, bool* cancel) = 0;
    // The same with no word on who started it.
    void OnBeforeNavigate(const std::wstring& url, bool* cancel) { OnBeforeNavigate(url, NavigationStart(), cancel); }
    // A navigation failed (`status` as the engine reports it); setting *cancel suppresses the
    // engine's own error page.
    virtual void OnNavigateError(const std::wstring& url, const std::wstring& frame, long status, bool* cancel) = 0;
    // A document finished loading; `topLevel` is false for frames.
    virtual void OnDocumentComplete(const std::wstring& url, bool topLevel) = 0;
    virtual void OnProgressChange(long progress, long progressMax) = 0;
    // DOCHOSTUIFLAG_* bits the engine should use.
    virtual DWORD HostFlags() const = 0;
    // The engine's context menu for menu context `menuId` at screen point `pt`; `target` is the
    // engine's command target. S_OK when handled, anything else lets the engine show its own.
    virtual HRESULT OnShowContextMenu(DWORD menuId, POINT pt, IUnknown* target) = 0;
};

class BrowserBackend {
  public:
    virtual ~BrowserBackend() = default;
    virtual bool Navigate(const std::wstring& url) = 0;
    // Runs `script` in the shown page; false when nothing ran (no document, no script window).
    virtual bool RunScript(const std::wstring& script) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    // The host window's client area changed.
    virtual void Resize(const RECT& client) = 0;
};

// Makes the engine for a control's host window; null when no engine can be made.
using BrowserBackendFactory = std::unique_ptr<BrowserBackend> (*)(HWND host, BrowserEvents* events);
