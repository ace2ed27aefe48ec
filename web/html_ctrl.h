// The page control: a child window of a dialog that shows one page in a browser engine, hands
// "app:" navigations to its owner as requests, lets a subclass veto any navigation (told whether
// a user started it), runs script in the page, replaces failed navigations with the local error
// page and trims the context menu.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "web/browser_backend.h"
#include "wnd/window.h"

class CHtmlCtrl : public BrowserEvents, public wnd::Window {
  public:
    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Replaces control `id` of dialog `parent` with this control (same rectangle, same id).
    // False, creating nothing, when the dialog has no such control. A browser engine that
    // cannot be made leaves the window empty; HasBrowser() tells.
    bool CreateFromPlaceholder(int id, HWND parent);
    // Creates the control as a visible child at `rect` (parent client coordinates).
    bool Create(const RECT& rect, HWND parent, int id);

    void Navigate2(const std::wstring& url);
    // Runs `script` ("javascript") in the shown page; nothing at all when there is no document
    // or script window yet. Errors never reach the caller.
    void RunScript(const std::wstring& script);
    void GoBack();
    void GoForward();
    void Refresh();

    bool HasBrowser() const { return backend_ != nullptr; }

    // The engines a user of the control can choose for every control it makes.
    enum class Engine { kSystem, kChromium };
    // The engine new controls use, chosen by the control's user (the system's WebBrowser object
    // until then).
    static void UseEngine(Engine engine);
    // The engine named `name`: "chromium" (any case) is Chromium, anything else the system's.
    static Engine EngineNamed(const std::wstring& name);
    // Which engine new controls use in place of the chosen one (tests); null restores the choice.
    static void SetBackendFactory(BrowserBackendFactory factory);

    // The engine's events (public so that any engine, or a test, can raise them).
    void OnBeforeNavigate(const std::wstring& url, const NavigationStart& start, bool* cancel) override;
    using BrowserEvents::OnBeforeNavigate;
    void OnNavigateError(const std::wstring& url, const std::wstring& frame, long status, bool* cancel) override;
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override;
    void OnProgressChange(long progress, long progressMax) override;
    DWORD HostFlags() const override;
    HRESULT OnShowContextMenu(DWORD menuId, POINT pt, IUnknown* target) override;

    // "file://<program folder>template\404.html".
    static std::wstring ErrorPageAddress();

    // An engine that cannot tell who started a navigation (the system's) leaves it to this rule:
    // a click or Enter in the control at `inputAt` (0: none yet) started the navigation at `now`
    // only when it came at most 1 s before. Both on the control's clock, in milliseconds.
    static bool InputStartedNavigation(ULONGLONG inputAt, ULONGLONG now);
    // That clock: GetTickCount64 unless a test sets another. Null restores it.
    using Clock = ULONGLONG (*)();
    static void SetClock(Clock clock);

  protected:
    // Every address about to be opened, "app:" ones included; 1 cancels the navigation. `start`
    // says User or Page, never Unknown: the control has judged that by the rule above.
    virtual int FilterNavigation(const std::wstring& url, const NavigationStart& start);
    // The text after "app:" of a page's request, exactly as the page wrote it.
    virtual void OnAppRequest(const std::wstring& request);

  private:
    friend struct InputWatch;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    NavigationStart Judge(const NavigationStart& start) const;

    std::unique_ptr<BrowserBackend> backend_;
    // Set when a failed navigation was sent to the error page and that page has not loaded
    // yet: a second failure in the same chain (the error page itself failing) is not redirected.
    bool errorRedirectPending_ = false;
    // When the last click or Enter in the control (or a window inside it) was taken off the queue.
    ULONGLONG lastInputAt_ = 0;
};
