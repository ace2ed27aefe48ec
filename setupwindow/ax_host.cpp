/*
 * Hosts one in-process ActiveX control in each window of the class "AtlAxWin90". Registering the
 * class makes each new window build its own AxSite. At WM_CREATE the site creates the control
 * named by the window text, becomes its client site and activates it in place over the client
 * area. WM_SIZE passes the new client rectangle to the control, and WM_DESTROY closes and releases
 * it before the site deletes itself. The free functions reach a site from a window handle only
 * after checking its class, and they set the two answers an HTML control asks the site for.
 */
#include "setupwindow/ax_host.h"

#include "wnd/ole_inplace_site.h"
#include "setupwindow/png_image.h"
#include "wnd/window.h"

namespace setupui {

namespace {
const wchar_t kHostClass[] = L"AtlAxWin90";
}

// The client side of one hosted control: its site, in-place site and frame, and the HTML host
// answers. Every window of the class makes its own and deletes it when the window is gone.
class AxSite final : public OleInPlaceSiteBase, public wnd::Window {
  public:
    static wnd::Window* Make() { return new AxSite; }

    bool CreateControl(const wchar_t* progId) {
        CLSID clsid;
        // The window text is taken as a ProgID; a name that does not resolve leaves the window
        // without a control.
        if (FAILED(CLSIDFromProgID(progId, &clsid))) return false;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, (void**)&object_)))
            return false;
        // The control calls back into this site from here on; Close clears the pointer again.
        object_->SetClientSite(this);
        RECT rc;
        GetClientRect(GetHwnd(), &rc);
        if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, GetHwnd(), &rc))) {
            // A control that will not activate is released at once, so Control returns null for
            // it.
            Close();
            return false;
        }
        return true;
    }
    void Close() {
        if (!object_) return;
        // Closes without saving, then detaches the site so the control keeps no pointer to a site
        // about to be deleted, then drops the reference CoCreateInstance gave.
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_->Release();
        object_ = nullptr;
    }
    void Resize() {
        IOleInPlaceObject* inplace = nullptr;
        if (object_ && SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, (void**)&inplace))) {
            RECT rc;
            GetClientRect(GetHwnd(), &rc);
            // The client rectangle serves as both the position and the clip.
            inplace->SetObjectRects(&rc, &rc);
            inplace->Release();
        }
    }
    IUnknown* Control() {
        // The caller gets its own reference and must Release it.
        if (object_) object_->AddRef();
        return object_;
    }
    bool allowContextMenu = true;
    DWORD docFlags = 0;

    // IUnknown: owned by the window, so reference counts do not decide its life.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = SiteInterface(iid);
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the end of the window, not the last Release, deletes the site.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IDocHostUIHandler: the two answers the page area cares about, the rest defaults.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        // S_OK tells the control the host handled the menu, so none appears; S_FALSE lets the
        // control show its own.
        return allowContextMenu ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        // As set by SetHostDocFlags; 0 until then.
        info->dwFlags = docFlags;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }

  protected:
    HWND SiteWindow() const override { return GetHwnd(); }

  private:
    AxSite() = default;

    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
        case WM_CREATE: {
            auto* cs = (CREATESTRUCTW*)lp;
            if (cs->lpszName && *cs->lpszName) CreateControl(cs->lpszName);  // failing leaves it empty
            return 0;
        }
        case WM_SIZE:
            Resize();
            return 0;
        case WM_DESTROY:
            Close();
            return 0;
        }
        return DefaultProc(msg, wp, lp);
    }
    // Deletes the site after its window is destroyed; WM_DESTROY has already released the control.
    void OnWindowGone() override { delete this; }

    IOleObject* object_ = nullptr;
};

namespace {

AxSite* SiteOf(HWND host) {
    wchar_t cls[32] = L"";
    GetClassNameW(host, cls, 32);
    // Only windows of this class carry an AxSite, so any other handle gives null rather than a
    // wrong cast.
    if (lstrcmpW(cls, kHostClass) != 0) return nullptr;
    return static_cast<AxSite*>(wnd::Window::FromHandle(host));
}

}  // namespace

bool RegisterAxHostClass() {
    wnd::WindowClass cls;
    cls.name = kHostClass;
    cls.instance = ResourceModule();
    cls.cursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.make = AxSite::Make;
    return wnd::Window::RegisterWindowClass(cls);
}

IUnknown* QueryHostedControl(HWND host) {
    AxSite* site = SiteOf(host);
    return site ? site->Control() : nullptr;
}

void SetHostContextMenu(HWND host, bool allowed) {
    if (AxSite* site = SiteOf(host)) site->allowContextMenu = allowed;
}

void SetHostDocFlags(HWND host, DWORD flags) {
    if (AxSite* site = SiteOf(host)) site->docFlags = flags;
}

}  // namespace setupui
