/*
 * Runs the system's WebBrowser object inside a host window. Make builds the engine, and Start
 * creates the object, gives it the site, subscribes the site to DWebBrowserEvents2 and in-place
 * activates it over the host's client area. The other methods forward to IWebBrowser2 or
 * IOleInPlaceObject, so they need a Start that succeeded. The destructor detaches the site first,
 * then unadvises, deactivates and closes the object, and releases the site last. Each pointer is
 * checked there, so a Start that stopped halfway is undone by the same steps.
 */
#include "web/web_browser_host.h"

#include <mshtml.h>
#include <ocidl.h>

#include "web/web_browser_site.h"

namespace {

// Nulling after the release lets the destructor run this on members that Start never set or that
// were already cleared.
template <typename T>
void ReleaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A BSTR that frees itself.
class Bstr {
  public:
    explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), (UINT)s.size())) {}
    ~Bstr() { SysFreeString(b_); }
    BSTR Get() const { return b_; }

  private:
    BSTR b_;
};

}  // namespace

std::unique_ptr<BrowserBackend> WebBrowserHost::Make(HWND host, BrowserEvents* events) {
    std::unique_ptr<WebBrowserHost> engine(new WebBrowserHost());
    if (!engine->Start(host, events)) return nullptr;  // the destructor undoes what was done
    return engine;
}

bool WebBrowserHost::Start(HWND host, BrowserEvents* events) {
    // The site starts with the one reference that site_ holds. It is made before the object, so if
    // a step below fails the destructor still frees it.
    site_ = new WebBrowserSite(host, events);
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, (void**)&object_)))
        return false;
    if (FAILED(object_->SetClientSite(site_))) return false;
    if (FAILED(object_->QueryInterface(IID_IWebBrowser2, (void**)&browser_))) return false;

    IUnknown* identity = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IUnknown, (void**)&identity))) {
        site_->SetBrowser(identity);  // an identity for comparisons only; the object outlives the site's use
        identity->Release();
    }
    // A failed subscription does not stop the engine; it only runs without navigation events. A
    // point whose Advise failed is released, so the destructor never unadvises a cookie that was
    // never given.
    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, (void**)&points))) {
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_)) &&
            FAILED(events_->Advise(static_cast<IDispatch*>(site_), &eventsCookie_))) {
            ReleaseAndClear(events_);
        }
        points->Release();
    }

    // Activation uses the host's whole client rectangle; later size changes come through Resize.
    RECT rc;
    GetClientRect(host, &rc);
    if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, host, &rc))) return false;
    browser_->put_Silent(VARIANT_TRUE);  // no script-error message boxes over our windows
    // Files dropped on the page go to the window under it (WM_DROPFILES), never into the engine,
    // which would open them as pages.
    browser_->put_RegisterAsDropTarget(VARIANT_FALSE);
    return true;
}

WebBrowserHost::~WebBrowserHost() {
    if (site_) site_->Detach();  // no more events, whatever the engine does while it closes
    if (events_) {
        events_->Unadvise(eventsCookie_);
        ReleaseAndClear(events_);
    }
    ReleaseAndClear(browser_);
    // The object is deactivated and closed without saving, and then its link to the site is cut,
    // so that it drops its own reference to the site before ours goes.
    if (object_) {
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        ReleaseAndClear(object_);
    }
    ReleaseAndClear(site_);
}

// The address is passed as a BSTR variant and the other four arguments (flags, target frame, post
// data, headers) as empty variants. VariantClear frees the BSTR whatever Navigate2 returned.
bool WebBrowserHost::Navigate(const std::wstring& url) {
    VARIANT address, empty;
    VariantInit(&empty);
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocStringLen(url.data(), (UINT)url.size());
    HRESULT hr = browser_->Navigate2(&address, &empty, &empty, &empty, &empty);
    VariantClear(&address);
    return SUCCEEDED(hr);
}

// document -> IHTMLDocument2 -> script object -> IHTMLWindow2 -> execScript; any step that
// yields nothing ends the call quietly.
bool WebBrowserHost::RunScript(const std::wstring& script) {
    // Each interface obtained is released below in reverse order. ran is true once execScript was
    // called, even if the script itself failed, because its HRESULT is not checked.
    IDispatch* docDispatch = nullptr;
    if (FAILED(browser_->get_Document(&docDispatch)) || !docDispatch) return false;
    IHTMLDocument2* doc = nullptr;
    IDispatch* scriptObject = nullptr;
    IHTMLWindow2* window = nullptr;
    bool ran = false;
    if (SUCCEEDED(docDispatch->QueryInterface(IID_IHTMLDocument2, (void**)&doc)) && doc &&
        SUCCEEDED(doc->get_Script(&scriptObject)) && scriptObject &&
        SUCCEEDED(scriptObject->QueryInterface(IID_IHTMLWindow2, (void**)&window)) && window) {
        Bstr code(script), language(L"javascript");
        VARIANT result;
        VariantInit(&result);
        window->execScript(code.Get(), language.Get(), &result);  // the result does not matter
        VariantClear(&result);
        ran = true;
    }
    if (window) window->Release();
    if (scriptObject) scriptObject->Release();
    if (doc) doc->Release();
    docDispatch->Release();
    return ran;
}

void WebBrowserHost::GoBack() { browser_->GoBack(); }
void WebBrowserHost::GoForward() { browser_->GoForward(); }
void WebBrowserHost::Refresh() { browser_->Refresh(); }

void WebBrowserHost::Resize(const RECT& client) {
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace))) {
        // The same rectangle serves as position and clip, so the page fills the client area
        // exactly.
        inPlace->SetObjectRects(&client, &client);
        inPlace->Release();
    }
}
