#include "shell/notify_proxy.h"

static const wchar_t kProxyClass[] = L"MinizumNotifyProxy";

// Destroyed here rather than by the base, so the receivers still hear WM_DESTROY.
CNotifyProxy::~CNotifyProxy() { Destroy(); }

bool CNotifyProxy::Create() {
    if (GetHwnd()) return true;
    wnd::WindowClass cls;
    cls.name = kProxyClass;
    RegisterWindowClass(cls);
    if (!CreateHwnd(0, kProxyClass, L"notify proxy", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr)) return false;
    created_ = true;
    return true;
}

unsigned CNotifyProxy::Register(unsigned message, IMsgReceiver* receiver) {
    if (message <= WM_USER - 1 || !receiver) return 0;
    if (routes_.count(message)) return 0;
    routes_[message] = receiver;
    return message;
}

unsigned CNotifyProxy::RegisterTimer(unsigned message, unsigned intervalMs, IMsgReceiver* receiver) {
    unsigned n = Register(message, receiver);
    if (n && GetHwnd()) SetTimer(GetHwnd(), n, intervalMs, nullptr);
    return n;
}

void CNotifyProxy::Destroy() {
    if (!GetHwnd()) return;
    DestroyWindow(GetHwnd());  // WM_DESTROY tells the receivers
    Detach();  // also when the window could not be destroyed (another thread's): nothing reaches us any more
}

LRESULT CNotifyProxy::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        // Copy first: a receiver may unregister or go away while being told.
        auto routes = routes_;
        for (auto& [number, receiver] : routes) receiver->OnMessage(WM_DESTROY, 0, 0);
        for (auto& [number, receiver] : routes) KillTimer(GetHwnd(), number);
        Detach();
        return 0;
    }
    if (msg == WM_TIMER) {
        auto it = routes_.find((unsigned)wp);
        if (it != routes_.end()) it->second->OnMessage((unsigned)wp, 0, 0);
        return 0;
    }
    if (msg < WM_USER) return DefaultProc(msg, wp, lp);
    auto it = routes_.find(msg);
    if (it != routes_.end()) it->second->OnMessage(msg, wp, lp);
    return 0;
}
