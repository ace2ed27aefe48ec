// The container side of an in-place WebBrowser object: client site, in-place site and frame,
// the document host's UI handler (host flags, context menu) and the DWebBrowserEvents2 sink.
// One reference-counted object serves all of these; it forwards to BrowserEvents until Detach.
#pragma once
#include <windows.h>
#include <exdisp.h>

#include "wnd/ole_inplace_site.h"

class BrowserEvents;

class WebBrowserSite : public OleInPlaceSiteBase, public IDispatch {
  public:
    // Starts with one reference, the caller's.
    WebBrowserSite(HWND host, BrowserEvents* events) : host_(host), events_(events) {}
    // The browser whose top-level events count as the page's; not referenced.
    void SetBrowser(IUnknown* browserIdentity) { browser_ = browserIdentity; }
    // Stops forwarding: the engine may still call in while it is torn down.
    void Detach() { events_ = nullptr; host_ = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDocHostUIHandler: the control's context menu and host flags
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;

    // IDispatch: the DWebBrowserEvents2 sink
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

  protected:
    HWND SiteWindow() const override { return host_; }

  private:
    virtual ~WebBrowserSite() = default;
    bool IsTopLevel(IDispatch* frame) const;

    LONG refs_ = 1;
    HWND host_;
    BrowserEvents* events_;
    IUnknown* browser_ = nullptr;
};
