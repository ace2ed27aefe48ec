/*
 * Hosts the browser control for the welcome page. Create registers the container's class and the
 * host class, creates a hidden "AtlAxWin90" host running "Shell.Explorer", and connects an event
 * sink to the browser's DWebBrowserEvents2 connection point. SetAddress arms a one-shot timer
 * whose tick calls Navigate. The sink forwards each event to OnBrowserEvent, which shows the host
 * once a navigation completes without error and sends new-window requests to the external opener,
 * cancelling them in the browser. Until the host is shown, painting fills the client area with the
 * background colour.
 */
#include "setupwindow/html_container.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <shellapi.h>

#include "setupwindow/ax_host.h"
#include "setupwindow/png_image.h"

namespace setupui {

namespace {

const wchar_t kContainerClass[] = L"QDHtmlContainerWindow";

// The result of ShellExecuteW is not checked.
void OpenInUserBrowser(const std::wstring& address) {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The caller gets its own reference to the browser and must release it; the reference to the
// hosted control is released here.
IWebBrowser2* BrowserOf(HWND host) {
    IUnknown* control = QueryHostedControl(host);
    if (!control) return nullptr;
    IWebBrowser2* browser = nullptr;
    control->QueryInterface(IID_IWebBrowser2, (void**)&browser);
    control->Release();
    return browser;
}

}  // namespace

// Receives the browser's DWebBrowserEvents2 calls and hands them to the container.
class CQDHtmlContainerWindow::EventSink final : public IDispatch {
  public:
    // owner_ is a plain pointer; Disconnect sets it to null, so events that still arrive
    // afterwards reach nobody.
    explicit EventSink(CQDHtmlContainerWindow* owner) : owner_(owner) {}
    virtual ~EventSink() = default;
    void Disconnect() {
        if (point_) {
            // Unadvise makes the connection point drop the reference it held on the sink.
            point_->Unadvise(cookie_);
            point_->Release();
            point_ = nullptr;
        }
        owner_ = nullptr;
    }
    bool Connect(IUnknown* browser) {
        IConnectionPointContainer* container = nullptr;
        if (FAILED(browser->QueryInterface(IID_IConnectionPointContainer, (void**)&container))) return false;
        // point_ is kept so that Disconnect can undo the connection later.
        bool ok = SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point_)) &&
                  SUCCEEDED(point_->Advise(this, &cookie_));
        container->Release();
        return ok;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // Answering for DIID_DWebBrowserEvents2 is what lets Advise accept this object as the
        // event interface.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Every DISPID is forwarded unfiltered and S_OK is always returned; OnBrowserEvent picks out
    // the events it handles.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (owner_) owner_->OnBrowserEvent(id, params);
        return S_OK;
    }

  private:
    // Starts at 1 for the container's own reference, which the container's destructor releases
    // after Disconnect.
    LONG refs_ = 1;
    CQDHtmlContainerWindow* owner_;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
};

CQDHtmlContainerWindow::CQDHtmlContainerWindow() : openExternal_(OpenInUserBrowser) {}

CQDHtmlContainerWindow::~CQDHtmlContainerWindow() {
    // Disconnect comes before Release so the sink no longer points at this object while the
    // browser may still hold it.
    if (sink_) {
        sink_->Disconnect();
        sink_->Release();
    }
    DetachAndDestroy();
}

bool CQDHtmlContainerWindow::Create(HWND parent, int id, int x, int y, int w, int h) {
    wnd::WindowClass cls;
    cls.name = kContainerClass;
    cls.instance = ResourceModule();
    cls.cursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterWindowClass(cls);
    // The host class has to be registered before the "AtlAxWin90" window below can be created.
    RegisterAxHostClass();
    // The browser needs OLE on this thread; a second initialisation is harmless.
    OleInitialize(nullptr);
    if (!CreateHwnd(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h, parent,
                    (HMENU)(INT_PTR)id, ResourceModule()))
        return false;
    // Created without WS_VISIBLE; the host is shown on NavigateComplete2. If it cannot be created,
    // host_ stays null, no events are connected, and Create still returns true.
    host_ = CreateWindowExW(0, L"AtlAxWin90", L"Shell.Explorer", WS_CHILD | WS_CLIPCHILDREN, 0, 0, w, h, GetHwnd(),
                            (HMENU)(INT_PTR)kHostId, ResourceModule(), nullptr);
    ConnectEvents();
    return true;
}

void CQDHtmlContainerWindow::ConnectEvents() {
    IUnknown* control = host_ ? QueryHostedControl(host_) : nullptr;
    if (!control) return;
    // The sink exists only when a control was found; it is kept whether or not Connect succeeds.
    sink_ = new EventSink(this);
    sink_->Connect(control);
    control->Release();
}

void CQDHtmlContainerWindow::SetAddress(const std::wstring& address) {
    address_ = address;
    error_ = false;
    // Setting a timer again under the same identifier resets it, so quick calls navigate only
    // once, to the last address.
    if (GetHwnd()) SetTimer(GetHwnd(), kNavigateTimer, kNavigateDelayMs, nullptr);  // restarts a pending one
}

bool CQDHtmlContainerWindow::Navigate(const std::wstring& address) {
    IWebBrowser2* browser = BrowserOf(host_);
    if (!browser) return false;
    // No drag and drop onto the page, and Silent stops the browser from showing its own dialogs.
    browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    browser->put_Silent(VARIANT_TRUE);
    BSTR url = SysAllocString(address.c_str());
    // The same VT_EMPTY variant fills the flags, frame name, post data and headers.
    VARIANT empty;
    VariantInit(&empty);
    browser->Navigate(url, &empty, &empty, &empty, &empty);
    SysFreeString(url);
    browser->Release();
    SetHostContextMenu(host_, false);
    SetHostDocFlags(host_, DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER);
    return true;
}

void CQDHtmlContainerWindow::OnBrowserEvent(DISPID id, DISPPARAMS* params) {
    switch (id) {
    case kNavigateComplete2:
        // A page that arrives after an error was flagged leaves the host hidden.
        if (!error_ && host_) ShowWindow(host_, SW_SHOW);
        break;
    case kNavigateError:
        // A fallback page would go here; without one the area keeps its colour.
        if (!secondAddress_.empty()) error_ = true;
        break;
    case kNewWindow3: {
        // Arguments arrive last first: URL, URL context, flags, cancel, new browser.
        if (!params || params->cArgs < 5) break;
        // rgvarg holds the arguments in reverse order, so index 0 is the URL and index 3 is the
        // cancel flag.
        VARIANT& url = params->rgvarg[0];
        VARIANT& cancel = params->rgvarg[3];
        if (url.vt == VT_BSTR && url.bstrVal) openExternal_(url.bstrVal);
        // Setting cancel stops the browser from opening a window of its own; the link has already
        // gone to the opener.
        if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
        break;
    }
    default:
        break;
    }
}

void CQDHtmlContainerWindow::ScrollPage(int wheelDelta) {
    // The view is searched among the host's children first, then one level further down.
    HWND view = FindWindowExW(host_, nullptr, L"Shell DocObject View", nullptr);
    if (!view) {  // the browser keeps its view one level down
        for (HWND child = GetWindow(host_, GW_CHILD); child && !view; child = GetWindow(child, GW_HWNDNEXT))
            view = FindWindowExW(child, nullptr, L"Shell DocObject View", nullptr);
    }
    HWND server = view ? FindWindowExW(view, nullptr, L"Internet Explorer_Server", nullptr) : nullptr;
    // Each wheel message scrolls one line whatever its delta; a negative delta, wheel turned
    // towards the user, scrolls down.
    if (server) SendMessageW(server, WM_VSCROLL, wheelDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
}

bool CQDHtmlContainerWindow::HostShown() const {
    // Read from the style bit, so painting can skip the background while the browser covers the
    // area.
    return host_ && (GetWindowLongPtrW(host_, GWL_STYLE) & WS_VISIBLE);
}

void CQDHtmlContainerWindow::PaintBackground(HDC dc) {
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    // The brush is created and deleted on every paint.
    HBRUSH brush = CreateSolidBrush(background_);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

LRESULT CQDHtmlContainerWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER:
        if (wp == kNavigateTimer) {
            // Killed first, so each SetAddress leads to one navigation.
            KillTimer(GetHwnd(), kNavigateTimer);
            Navigate(address_);
            return 0;
        }
        break;
    case WM_SIZE:
        // The host always fills the container, whatever its new size.
        if (host_) MoveWindow(host_, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(GetHwnd(), &ps);
        if (!HostShown()) PaintBackground(dc);
        EndPaint(GetHwnd(), &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (!HostShown()) PaintBackground((HDC)wp);
        return 0;
    case WM_ERASEBKGND:
        // Background is drawn in WM_PAINT only, and only while the host is hidden; skipping the
        // erase avoids a flash over the browser.
        return 1;
    case WM_MOUSEWHEEL:
        ScrollPage(GET_WHEEL_DELTA_WPARAM(wp));
        return 0;
    }
    return DefaultProc(msg, wp, lp);
}

}  // namespace setupui
