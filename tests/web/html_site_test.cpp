// The OLE container's event sink and host information, called the way the WebBrowser object
// calls them: arguments last-first, strings and flags passed by reference.
#include <windows.h>
#include <exdispid.h>
#include <gtest/gtest.h>

#include "web/html_ctrl.h"
#include "web/web_browser_site.h"

namespace {

// Overrides the host flags and records the last app request and the last document-complete, so the
// site tests can see what the site passed on without any engine behind it.
class ManageLikeCtrl : public CHtmlCtrl {
  public:
    // DOCHOSTUIFLAG_NO3DBORDER is 4 and DOCHOSTUIFLAG_SCROLL_NO is 8, so this control's flags add
    // up to the 12 the host-info test expects.
    DWORD HostFlags() const override { return DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO; }
    std::wstring lastRequest;
    std::wstring lastComplete;
    bool lastTopLevel = false;
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override {
        lastComplete = url;
        lastTopLevel = topLevel;
        // Passes the event on to the base class, so the control's own handling still runs after
        // the record is taken.
        CHtmlCtrl::OnDocumentComplete(url, topLevel);
    }

  protected:
    void OnAppRequest(const std::wstring& request) override { lastRequest = request; }
};

// A stand-in for the browser's own IDispatch, for the identity test of document-complete.
class FakeDispatch : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        // Only IUnknown and IDispatch are answered; any other interface sets the out pointer to
        // null and returns E_NOINTERFACE.
        if (riid != IID_IUnknown && riid != IID_IDispatch) return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The object lives on the stack, so both counts are fixed values and nothing is freed,
    // whatever the site does with its references.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// Wraps a pointer to another VARIANT without owning it, the way the browser passes strings by
// reference. The pointed-to VARIANT must outlive the result.
VARIANT ByRef(VARIANT* v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BYREF | VT_VARIANT;
    r.pvarVal = v;
    return r;
}

// The BSTR is allocated here, and the caller frees it with VariantClear, as each test does at its
// end.
VARIANT Bstr(const wchar_t* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

}  // namespace

TEST(HtmlSite, BeforeNavigateDecodesTheUrlAndWritesTheCancelFlagBack) {
    ManageLikeCtrl ctrl;
    // The site starts with one reference, which the closing Release gives back, bringing the count
    // to 0.
    auto* site = new WebBrowserSite(nullptr, &ctrl);
    FakeDispatch browser;
    // The mixed-case "App:" prefix still counts as an app address. The request is the text after
    // the colon.
    VARIANT url = Bstr(L"App:download_del:abc"), empty;
    VariantInit(&empty);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // BeforeNavigate2 arguments in reverse order: args[6] is the browser, args[5] the URL, args[4]
    // to args[1] the flags, target frame, post data and headers, and args[0] the cancel flag.
    VARIANT args[7];
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    for (int i : {1, 2, 3, 4}) args[i] = ByRef(&empty);
    args[5] = ByRef(&url);
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = &browser;
    // The fields are the argument array, no named-argument ids, 7 arguments and 0 named arguments.
    DISPPARAMS params = {args, nullptr, 7, 0};
    EXPECT_EQ(site->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(ctrl.lastRequest, L"download_del:abc");

    // After Detach, late events from a closing engine reach nobody.
    site->Detach();
    // Both are reset so that anything seen after this point can only come from the event sent
    // after Detach.
    cancel = VARIANT_FALSE;
    ctrl.lastRequest.clear();
    site->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_EQ(ctrl.lastRequest, L"");
    VariantClear(&url);
    // A count of 0 shows that the site took no lasting reference to the control or to the fake
    // browser.
    EXPECT_EQ(site->Release(), 0u);
}

TEST(HtmlSite, DocumentCompleteTellsThePageFromItsFrames) {
    ManageLikeCtrl ctrl;
    auto* site = new WebBrowserSite(nullptr, &ctrl);
    FakeDispatch browser, frame;
    // Gives the site the browser's identity. A document-complete whose sender is this pointer
    // counts as the page, and any other sender counts as a frame.
    site->SetBrowser(&browser);
    VARIANT url = Bstr(L"file:///C:/t/task.html");
    // The frame is sent first and the browser second, so the second pass must change lastTopLevel
    // from false to true.
    for (IDispatch* who : {static_cast<IDispatch*>(&frame), static_cast<IDispatch*>(&browser)}) {
        VARIANT args[2];
        // DocumentComplete takes the browser and the URL, so in reversed order the URL is args[0]
        // and the sender is args[1].
        args[0] = ByRef(&url);
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = who;
        DISPPARAMS params = {args, nullptr, 2, 0};
        site->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        EXPECT_EQ(ctrl.lastComplete, L"file:///C:/t/task.html");
        EXPECT_EQ(ctrl.lastTopLevel, who == &browser);
    }
    VariantClear(&url);
    site->Release();
}

TEST(HtmlSite, HostInfoCarriesTheControlsFlags) {
    CHtmlCtrl plain;
    ManageLikeCtrl manage;
    struct {
        BrowserEvents* ctrl;
        DWORD flags;
    } cases[] = {{&plain, 4}, {&manage, 12}};
    for (auto& c : cases) {
        auto* site = new WebBrowserSite(nullptr, c.ctrl);
        IDocHostUIHandler* handler = nullptr;
        ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, (void**)&handler), S_OK);
        DOCHOSTUIINFO info = {};
        EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
        EXPECT_EQ(info.dwFlags, c.flags);
        handler->Release();
        // The handler obtained by QueryInterface was released above, so the site's count falls
        // back to 0.
        EXPECT_EQ(site->Release(), 0u);  // every reference handed out came back
    }
}

// The in-place site, the frame it hands out and their IUnknown are one counted object; the
// frame is the host's top-level window; a detached site no longer lends a window.
TEST(HtmlSite, WindowContextHandsOutCountedReferencesToOneObject) {
    HWND top =
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 120, 80, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    CHtmlCtrl ctrl;
    auto* site = new WebBrowserSite(host, &ctrl);
    IOleInPlaceSite* inplace = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSite, (void**)&inplace), S_OK);
    IOleInPlaceFrame* frame = nullptr;
    // This starts as a non-null value, so the null check below proves that GetWindowContext wrote
    // the out pointer.
    IOleInPlaceUIWindow* doc = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    RECT pos = {}, clip = {};
    OLEINPLACEFRAMEINFO info = {sizeof(info)};
    ASSERT_EQ(inplace->GetWindowContext(&frame, &doc, &pos, &clip, &info), S_OK);
    EXPECT_EQ(doc, nullptr);
    // The position and clip rectangles come from the host's 120 by 80 client area.
    EXPECT_EQ(pos.right, 120);
    EXPECT_EQ(clip.bottom, 80);
    // The frame window is the host's top-level window, not the host itself.
    EXPECT_EQ(info.hwndFrame, top);

    IUnknown* fromFrame = nullptr;
    IUnknown* fromSite = nullptr;
    frame->QueryInterface(IID_IUnknown, (void**)&fromFrame);
    inplace->QueryInterface(IID_IUnknown, (void**)&fromSite);
    // Under COM identity rules, asking either interface for IUnknown must give the same pointer.
    EXPECT_EQ(fromFrame, fromSite);
    // Every width starts at 7, so the zeros below prove that InsertMenus wrote the container's
    // groups.
    OLEMENUGROUPWIDTHS widths = {{7, 7, 7, 7, 7, 7}};
    HMENU shared = CreateMenu();
    EXPECT_EQ(frame->InsertMenus(shared, &widths), S_OK);  // no menus of ours, none refused
    // Indices 0, 2 and 4 are the File, Container and Window groups, which a container fills in.
    EXPECT_EQ(widths.width[0] + widths.width[2] + widths.width[4], 0);
    DestroyMenu(shared);

    site->Detach();
    // w starts as a real window, so the null check below proves that a detached frame clears it.
    HWND w = top;
    EXPECT_EQ(frame->GetWindow(&w), E_FAIL);
    EXPECT_EQ(w, nullptr);
    // Releases the two IUnknown pointers from QueryInterface and the frame and in-place site from
    // GetWindowContext and the first QueryInterface.
    for (IUnknown* p : {fromFrame, fromSite, static_cast<IUnknown*>(frame), static_cast<IUnknown*>(inplace)})
        p->Release();
    EXPECT_EQ(site->Release(), 0u);
    DestroyWindow(top);
}
