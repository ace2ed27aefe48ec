#include "web/html_ctrl.h"

#include <mshtmhst.h>

#include <atomic>

#include "base/strings.h"
#include "base/folders.h"
#include "web/chromium_backend.h"
#include "web/html_context_menu.h"
#include "web/web_browser_host.h"

static const wchar_t kHostClass[] = L"MinizumHtmlCtrl";
static BrowserBackendFactory backendFactory = nullptr;
static std::atomic<CHtmlCtrl::Engine> chosenEngine{CHtmlCtrl::Engine::kSystem};

CHtmlCtrl::CHtmlCtrl() = default;

// Destroyed while still attached, so WM_DESTROY lets the engine go before the object does.
CHtmlCtrl::~CHtmlCtrl() {
    if (GetHwnd()) DestroyWindow(GetHwnd());
}

void CHtmlCtrl::SetBackendFactory(BrowserBackendFactory factory) { backendFactory = factory; }

void CHtmlCtrl::UseEngine(Engine engine) { chosenEngine = engine; }

CHtmlCtrl::Engine CHtmlCtrl::EngineNamed(const std::wstring& name) {
    return str::EqualsNoCase(name, L"chromium") ? Engine::kChromium : Engine::kSystem;
}

static BrowserBackendFactory ChosenEngine() {
    return chosenEngine == CHtmlCtrl::Engine::kChromium ? ChromiumBackend::Make : WebBrowserHost::Make;
}

bool CHtmlCtrl::CreateFromPlaceholder(int id, HWND parent) {
    HWND placeholder = GetDlgItem(parent, id);
    if (!placeholder) return false;
    RECT rc;
    GetWindowRect(placeholder, &rc);
    MapWindowPoints(nullptr, parent, (POINT*)&rc, 2);
    DestroyWindow(placeholder);
    return Create(rc, parent, id);
}

bool CHtmlCtrl::Create(const RECT& rect, HWND parent, int id) {
    wnd::WindowClass cls;
    cls.name = kHostClass;
    cls.cursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.background = (HBRUSH)GetStockObject(WHITE_BRUSH);
    if (GetHwnd() || !RegisterWindowClass(cls)) return false;
    if (!CreateHwnd(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, parent, (HMENU)(INT_PTR)id, nullptr))
        return false;
    BrowserBackendFactory make = backendFactory ? backendFactory : ChosenEngine();
    backend_ = make(GetHwnd(), this);
    return true;
}

void CHtmlCtrl::Navigate2(const std::wstring& url) {
    errorRedirectPending_ = false;  // the owner starts a new chain
    if (backend_) backend_->Navigate(url);
}

void CHtmlCtrl::RunScript(const std::wstring& script) {
    if (backend_) backend_->RunScript(script);
}

void CHtmlCtrl::GoBack() {
    if (backend_) backend_->GoBack();
}

void CHtmlCtrl::GoForward() {
    if (backend_) backend_->GoForward();
}

void CHtmlCtrl::Refresh() {
    if (backend_) backend_->Refresh();
}

std::wstring CHtmlCtrl::ErrorPageAddress() {
    return str::Format(L"file://%stemplate\\%s", folders::ProgramFolder().c_str(), L"404.html");
}

void CHtmlCtrl::OnBeforeNavigate(const std::wstring& url, bool* cancel) {
    if (str::StartsWithNoCase(url, L"app:")) {
        OnAppRequest(url.substr(4));
        *cancel = true;
    }
    if (FilterNavigation(url) == 1) *cancel = true;
}

void CHtmlCtrl::OnNavigateError(const std::wstring&, const std::wstring&, long, bool* cancel) {
    // Only the first failure of a chain goes to the error page; if that page fails too, the
    // engine's own error page stays, instead of redirecting to the failing page for ever.
    if (errorRedirectPending_) return;
    errorRedirectPending_ = true;
    if (backend_) backend_->Navigate(ErrorPageAddress());
    *cancel = true;
}

void CHtmlCtrl::OnDocumentComplete(const std::wstring&, bool topLevel) {
    if (topLevel) errorRedirectPending_ = false;  // a page is shown: the chain has ended
}

void CHtmlCtrl::OnProgressChange(long, long) {}

DWORD CHtmlCtrl::HostFlags() const { return DOCHOSTUIFLAG_NO3DBORDER; }

HRESULT CHtmlCtrl::OnShowContextMenu(DWORD menuId, POINT pt, IUnknown* target) {
    return ShowTrimmedContextMenu(menuId, pt, target);
}

int CHtmlCtrl::FilterNavigation(const std::wstring&) { return 0; }

void CHtmlCtrl::OnAppRequest(const std::wstring&) {}

LRESULT CHtmlCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE:
        if (backend_) {
            RECT rc;
            GetClientRect(GetHwnd(), &rc);
            backend_->Resize(rc);
        }
        return 0;
    case WM_DESTROY:
        backend_.reset();  // the engine lets go of the window before it goes
        break;
    }
    // WM_MOUSEACTIVATE too: a plain child activates the dialog, not a frame of our own.
    return DefaultProc(msg, wp, lp);
}
