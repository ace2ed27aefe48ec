#include "setupwindow/ax_host.h"

#include "wnd/ole_inplace_site.h"
#include "setupwindow/png_image.h"

namespace setupui {

namespace {
const wchar_t kHostClass[] = L"AtlAxWin90";
}

// The client side of one hosted control: its site, in-place site and frame, and the HTML host
// answers. Lives as long as its host window.
class AxSite final : public OleInPlaceSiteBase {
  public:
    explicit AxSite(HWND host) : host_(host) {}
    virtual ~AxSite() = default;

    bool CreateControl(const wchar_t* progId) {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(progId, &clsid))) return false;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, (void**)&object_)))
            return false;
        object_->SetClientSite(this);
        RECT rc;
        GetClientRect(host_, &rc);
        if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, host_, &rc))) {
            Close();
            return false;
        }
        return true;
    }
    void Close() {
        if (!object_) return;
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_->Release();
        object_ = nullptr;
    }
    void Resize() {
        IOleInPlaceObject* inplace = nullptr;
        if (object_ && SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, (void**)&inplace))) {
            RECT rc;
            GetClientRect(host_, &rc);
            inplace->SetObjectRects(&rc, &rc);
            inplace->Release();
        }
    }
    IUnknown* Control() {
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
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IDocHostUIHandler: the two answers the page area cares about, the rest defaults.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return allowContextMenu ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        info->dwFlags = docFlags;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }

  protected:
    HWND SiteWindow() const override { return host_; }

  private:
    HWND host_;
    IOleObject* object_ = nullptr;
};

namespace {

AxSite* SiteOf(HWND host) {
    wchar_t cls[32] = L"";
    GetClassNameW(host, cls, 32);
    if (lstrcmpW(cls, kHostClass) != 0) return nullptr;
    return (AxSite*)GetWindowLongPtrW(host, GWLP_USERDATA);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* site = (AxSite*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    switch (msg) {
    case WM_CREATE: {
        site = new AxSite(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)site);
        auto* cs = (CREATESTRUCTW*)lp;
        if (cs->lpszName && *cs->lpszName) site->CreateControl(cs->lpszName);  // failing leaves it empty
        return 0;
    }
    case WM_SIZE:
        if (site) site->Resize();
        return 0;
    case WM_DESTROY:
        if (site) site->Close();
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete site;
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool RegisterAxHostClass() {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (GetClassInfoExW(ResourceModule(), kHostClass, &wc)) return true;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ResourceModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kHostClass;
    return RegisterClassExW(&wc) != 0;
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
