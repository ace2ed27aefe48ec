#include "shell/notify_proxy.h"

static const wchar_t kProxyClass[] = L"MinizumNotifyProxy";

static void RegisterProxyClass() {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kProxyClass, &wc)) return;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its owner
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kProxyClass;
    RegisterClassExW(&wc);
}

CNotifyProxy::~CNotifyProxy() { Destroy(); }

bool CNotifyProxy::Create() {
    if (hwnd_) return true;
    RegisterProxyClass();
    hwnd_ = CreateWindowExW(0, kProxyClass, L"notify proxy", 0, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return false;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, (LONG_PTR)this);
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, (LONG_PTR)WndProc);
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
    if (n && hwnd_) SetTimer(hwnd_, n, intervalMs, nullptr);
    return n;
}

void CNotifyProxy::Destroy() {
    if (hwnd_) DestroyWindow(hwnd_);  // WM_DESTROY tells the receivers
    hwnd_ = nullptr;
}

LRESULT CALLBACK CNotifyProxy::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = (CNotifyProxy*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT CNotifyProxy::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        // Copy first: a receiver may unregister or go away while being told.
        auto routes = routes_;
        for (auto& [number, receiver] : routes) receiver->OnMessage(WM_DESTROY, 0, 0);
        for (auto& [number, receiver] : routes) KillTimer(hwnd_, number);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return 0;
    }
    if (msg == WM_TIMER) {
        auto it = routes_.find((unsigned)wp);
        if (it != routes_.end()) it->second->OnMessage((unsigned)wp, 0, 0);
        return 0;
    }
    if (msg < WM_USER) return DefWindowProcW(hwnd_, msg, wp, lp);
    auto it = routes_.find(msg);
    if (it != routes_.end()) it->second->OnMessage(msg, wp, lp);
    return 0;
}
