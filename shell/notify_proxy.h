// A hidden window through which worker threads hand results to objects on the UI thread.
#pragma once
#include <windows.h>

#include <map>

class IMsgReceiver {
  public:
    virtual ~IMsgReceiver() = default;
    virtual void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

class CNotifyProxy {
  public:
    CNotifyProxy() = default;
    ~CNotifyProxy();
    CNotifyProxy(const CNotifyProxy&) = delete;
    CNotifyProxy& operator=(const CNotifyProxy&) = delete;

    // Creates the hidden window on the calling thread, which then receives its messages.
    bool Create();
    // Returns the message number, or 0 when refused (below 1024, no receiver, already routed).
    unsigned Register(unsigned message, IMsgReceiver* receiver);
    unsigned RegisterTimer(unsigned message, unsigned intervalMs, IMsgReceiver* receiver);
    // Tells every routed receiver with message 2 (WM_DESTROY), then destroys the window.
    void Destroy();

    HWND GetHwnd() const { return hwnd_; }
    bool IsCreated() const { return created_; }

  private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    HWND hwnd_ = nullptr;
    bool created_ = false;
    std::map<unsigned, IMsgReceiver*> routes_;
};
