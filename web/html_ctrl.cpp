#include "web/html_ctrl.h"

#include <mshtmhst.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "base/folders.h"
#include "web/chromium_backend.h"
#include "web/html_context_menu.h"
#include "web/web_browser_host.h"

static const wchar_t kHostClass[] = L"MinizumHtmlCtrl";
static BrowserBackendFactory backendFactory = nullptr;
static std::atomic<CHtmlCtrl::Engine> chosenEngine{CHtmlCtrl::Engine::kSystem};

static CHtmlCtrl::Clock inputClock = nullptr;
constexpr ULONGLONG kInputStartsNavigationMs = 1000;

static ULONGLONG Now() { return inputClock ? inputClock() : GetTickCount64(); }

void CHtmlCtrl::SetClock(Clock c) { inputClock = c; }

bool CHtmlCtrl::InputStartedNavigation(ULONGLONG inputAt, ULONGLONG now) {
    return inputAt != 0 && now >= inputAt && now - inputAt <= kInputStartsNavigationMs;
}

// Clicks and Enter go to the engine's own windows inside a control, not to the control: a
// message hook of the thread sees them as they are taken off the queue, and notes the time in
// the control they happened in.
struct InputWatch {
    static inline thread_local std::vector<CHtmlCtrl*> watched;
    static inline thread_local HHOOK hook = nullptr;

    static void Add(CHtmlCtrl* ctrl) {
        if (!hook) hook = SetWindowsHookExW(WH_GETMESSAGE, Hook, nullptr, GetCurrentThreadId());
        if (!hook) zlog::Error("page control: cannot watch for clicks: " + zlog::ErrorText(GetLastError()));
        watched.push_back(ctrl);
    }
    static void Remove(CHtmlCtrl* ctrl) {
        watched.erase(std::remove(watched.begin(), watched.end(), ctrl), watched.end());
        if (watched.empty() && hook) {
            UnhookWindowsHookEx(hook);
            hook = nullptr;
        }
    }
    static bool IsUserInput(const MSG& m) {
        return m.message == WM_LBUTTONUP || (m.message == WM_KEYDOWN && m.wParam == VK_RETURN);
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const MSG* m = (const MSG*)lp;
        if (code == HC_ACTION && wp == PM_REMOVE && m && m->hwnd && IsUserInput(*m)) {
            for (CHtmlCtrl* ctrl : watched) {
                HWND h = ctrl->GetHwnd();
                if (h && (m->hwnd == h || IsChild(h, m->hwnd))) ctrl->lastInputAt_ = Now();
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
};

CHtmlCtrl::CHtmlCtrl() = default;

// Destroyed while still attached, so WM_DESTROY lets the engine go before the object does.
CHtmlCtrl::~CHtmlCtrl() {
    if (GetHwnd()) DestroyWindow(GetHwnd());
    InputWatch::Remove(this);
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
    InputWatch::Add(this);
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

NavigationStart CHtmlCtrl::Judge(const NavigationStart& start) const {
    if (start.by != NavigationStart::By::Unknown) return start;
    if (InputStartedNavigation(lastInputAt_, Now())) return NavigationStart{NavigationStart::By::User, L""};
    return NavigationStart{NavigationStart::By::Page, L"not user initiated: no click or Enter in the page within 1 s before"};
}

void CHtmlCtrl::OnBeforeNavigate(const std::wstring& url, const NavigationStart& start, bool* cancel) {
    if (str::StartsWithNoCase(url, L"app:")) {
        OnAppRequest(url.substr(4));
        *cancel = true;
    }
    if (FilterNavigation(url, Judge(start)) == 1) *cancel = true;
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

int CHtmlCtrl::FilterNavigation(const std::wstring&, const NavigationStart&) { return 0; }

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
        InputWatch::Remove(this);
        break;
    }
    // WM_MOUSEACTIVATE too: a plain child activates the dialog, not a frame of our own.
    return DefaultProc(msg, wp, lp);
}
