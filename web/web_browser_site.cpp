#include "web/web_browser_site.h"

#include <exdispid.h>

#include <string>

#include "web/browser_backend.h"

namespace {

// Event arguments arrive as variants, often by reference to another variant.
const VARIANT* Deref(const VARIANT& v) {
    return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? v.pvarVal : &v;
}

std::wstring VariantText(const VARIANT& v) {
    const VARIANT* p = Deref(v);
    if (p->vt == VT_BSTR && p->bstrVal) return std::wstring(p->bstrVal, SysStringLen(p->bstrVal));
    if (p->vt == (VT_BYREF | VT_BSTR) && p->pbstrVal && *p->pbstrVal)
        return std::wstring(*p->pbstrVal, SysStringLen(*p->pbstrVal));
    return std::wstring();
}

long VariantLong(const VARIANT& v) {
    const VARIANT* p = Deref(v);
    if (p->vt == VT_I4) return p->lVal;
    if (p->vt == (VT_BYREF | VT_I4) && p->plVal) return *p->plVal;
    return 0;
}

IDispatch* VariantDispatch(const VARIANT& v) {
    const VARIANT* p = Deref(v);
    return p->vt == VT_DISPATCH ? p->pdispVal : nullptr;
}

// The engine's cancel flag: hand our bool to the handler, then write it back.
class CancelFlag {
  public:
    explicit CancelFlag(const VARIANT& v) : out_(v.vt == (VT_BYREF | VT_BOOL) ? v.pboolVal : nullptr) {
        value = out_ && *out_ != VARIANT_FALSE;
    }
    ~CancelFlag() {
        if (out_) *out_ = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    bool value;

  private:
    VARIANT_BOOL* out_;
};

}  // namespace

STDMETHODIMP WebBrowserSite::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = SiteInterface(riid);
    if (!*out && (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2)) *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) WebBrowserSite::AddRef() { return (ULONG)InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) WebBrowserSite::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return (ULONG)n;
}

STDMETHODIMP WebBrowserSite::ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch*) {
    if (!events_ || !pt) return E_NOTIMPL;
    return events_->OnShowContextMenu(id, *pt, target);
}

STDMETHODIMP WebBrowserSite::GetHostInfo(DOCHOSTUIINFO* info) {
    if (!info) return E_POINTER;
    info->cbSize = sizeof(*info);
    info->dwFlags = events_ ? events_->HostFlags() : DOCHOSTUIFLAG_NO3DBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

bool WebBrowserSite::IsTopLevel(IDispatch* frame) const {
    if (!frame || !browser_) return false;
    IUnknown* identity = nullptr;
    if (FAILED(frame->QueryInterface(IID_IUnknown, (void**)&identity)) || !identity) return false;
    bool top = identity == browser_;
    identity->Release();
    return top;
}

// Arguments come last-first: rgvarg[0] is the event's last parameter.
STDMETHODIMP WebBrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (!events_ || !params) return S_OK;
    const VARIANT* a = params->rgvarg;
    UINT n = params->cArgs;
    AddRef();  // a handler may close the control, and with it this site
    switch (id) {
    case DISPID_BEFORENAVIGATE2:  // (browser, url, flags, target frame, post data, headers, cancel)
        if (n >= 7) {
            CancelFlag cancel(a[0]);
            // The system's engine does not say who started a navigation: the control judges.
            events_->OnBeforeNavigate(VariantText(a[5]), NavigationStart(), &cancel.value);
        }
        break;
    case DISPID_NAVIGATEERROR:  // (browser, url, frame, status code, cancel)
        if (n >= 5) {
            CancelFlag cancel(a[0]);
            events_->OnNavigateError(VariantText(a[3]), VariantText(a[2]), VariantLong(a[1]), &cancel.value);
        }
        break;
    case DISPID_DOCUMENTCOMPLETE:  // (browser, url)
        if (n >= 2) events_->OnDocumentComplete(VariantText(a[0]), IsTopLevel(VariantDispatch(a[1])));
        break;
    case DISPID_PROGRESSCHANGE:  // (progress, progress max)
        if (n >= 2) events_->OnProgressChange(VariantLong(a[1]), VariantLong(a[0]));
        break;
    }
    Release();
    return S_OK;
}
