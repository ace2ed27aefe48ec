// What the task tests share: the tests' phone monitor with a connected phone, a window that
// collects the tasks' results, and the engine double's log.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "shell/notify_proxy.h"
#include "transfer/app_install_task.h"

class USBConnectionHelper;

// The monitor the task and controller tests hand to the tasks and pages they make (one for the
// whole test program, like the program's own).
USBConnectionHelper* TestMonitor();

// A phone ("DEV1", serial "SER1" unless told) is connected to TestMonitor() for the life of the object.
class ConnectedPhone {
  public:
    explicit ConnectedPhone(const char* deviceId = "DEV1", const char* serial = "SER1");
    ~ConnectedPhone();

  private:
    std::string deviceId_, serial_;
};

// Makes sure no phone is connected.
void DisconnectPhone();

struct Posted {
    UINT message;
    std::string id;
    InstallResult install;  // WM_INSTALL_DONE
    LPARAM value = 0;        // WM_VIDEO_COPY_DONE
};

// Receives WM_INSTALL_DONE and WM_VIDEO_COPY_DONE the way the controller does, freeing what
// they carry.
class ResultCollector : public IMsgReceiver {
  public:
    ResultCollector();
    HWND Window() const { return proxy_.GetHwnd(); }
    // Handles what is already queued, without waiting.
    const std::vector<Posted>& Drain();
    // Pumps until `count` results came or the bounded wait ends.
    const std::vector<Posted>& WaitFor(size_t count);
    void Clear() { posted_.clear(); }
    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;

  private:
    CNotifyProxy proxy_;
    std::vector<Posted> posted_;
};

std::string Utf8(const std::wstring& s);
