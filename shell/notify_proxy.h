// A hidden window through which worker threads hand results to objects on the UI thread.
#pragma once
#include <windows.h>

#include <map>

#include "wnd/window.h"

class IMsgReceiver {
  public:
    virtual ~IMsgReceiver() = default;
    virtual void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

class CNotifyProxy : public wnd::Window {
  public:
    CNotifyProxy() = default;
    ~CNotifyProxy() override;

    // Creates the hidden window on the calling thread, which then receives its messages.
    bool Create();
    // Returns the message number, or 0 when refused (below 1024, no receiver, already routed).
    unsigned Register(unsigned message, IMsgReceiver* receiver);
    unsigned RegisterTimer(unsigned message, unsigned intervalMs, IMsgReceiver* receiver);
    // Tells every routed receiver with message 2 (WM_DESTROY), then destroys the window.
    void Destroy();

    bool IsCreated() const { return created_; }

  private:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    bool created_ = false;
    std::map<unsigned, IMsgReceiver*> routes_;
};
