// The connection monitor: the one place that knows whether a phone is connected and which one.
// It follows the device engine's events, keeps the current phone under its lock, brings attached
// phones on line, loads the phone's installed apps, runs the update check, and tells the windows
// by posted messages.
#pragma once
#include <windows.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/update_check.h"
#include "linkcore/linkcore.h"
#include "shell/notify_proxy.h"
#include "base/threads.h"

class CHttpGetTask;

using zum::linkcore::DeviceInfo;

// What the program tells the engine when it starts listening.
constexpr char kEngineClient[] = "zedo";
constexpr char kEngineKey[] = "5f0c2e8a9d4b17c3e6a1f08b2d7c94e5";

// PushFileToDevice without a phone.
constexpr int kPushNotConnected = -14;

class USBConnectionHelper : public IMsgReceiver {
  public:
    // Loads the phone's version codes and package list, then tells the manage dialog.
    class LoadAppVersionsThread : public GeneralThreadBase {
      public:
        LoadAppVersionsThread(USBConnectionHelper* owner, const DeviceInfo& phone) : owner_(owner), phone_(phone) {}
        int Run() override;

      private:
        USBConnectionHelper* owner_;
        DeviceInfo phone_;  // the phone this load is for
    };

    // Process code uses GetConnectionHelper(); tests make monitors of their own.
    USBConnectionHelper();
    ~USBConnectionHelper() override;
    USBConnectionHelper(const USBConnectionHelper&) = delete;
    USBConnectionHelper& operator=(const USBConnectionHelper&) = delete;

    // The engine's callback; `context` is the monitor, or null for the process's monitor.
    static void OnDeviceEvent(DeviceInfo info, void* context);
    void HandleDeviceEvent(const DeviceInfo& info);

    // Starts and stops the engine's listening with this monitor as the receiver of events.
    void StartListenDeviceEvent();
    void StopListenDeviceEvent();

    bool IsConnected();
    bool IsConnecting();
    // The copy-of-device rule: true and a copy of the current phone when one is connected. Call
    // the engine with the copy, outside the lock.
    bool CopyDevice(DeviceInfo* out);
    // Copies of the loaded package names and version codes.
    std::vector<std::string> Packages();
    std::map<std::string, int> InstalledVersions();

    int GetBatteryLevel();                                   // 0 without a phone
    bool UninstallPackage(const std::string& packageName);   // false without a phone
    int PushFileToDevice(const std::wstring& localPath, const std::wstring& remotePath);  // -14 without a phone

    // Asks the catalogue ("ApiServer" setting, or `apiServer`) which loaded packages have
    // updates, 30 names a request; each answer posts WM_MANAGE_APPLIST with a heap
    // InstalledAppList that the receiver deletes. UI thread.
    void StartUpdateCheck();
    void StartUpdateCheck(const std::wstring& apiServer);
    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    // Handles one downloaded answer file: reads, deletes, parses it and posts its list.
    void HandleAnswerFile(const std::wstring& path);

    // Where the monitor's messages go. Messages for a window not yet known are held (a few) and
    // delivered when it is set, so a phone found during start-up is not lost.
    void SetManageWindow(HWND hwnd);
    void SetFloatWindow(HWND hwnd);
    // The folder of the update check's answer files (the user's temporary folder by default).
    void SetTempFolder(const std::wstring& folder);
    HWND ProxyWindow() const { return proxy.GetHwnd(); }

    // True in the APK file run: nothing goes to the float window, no package loading, and a
    // leaving phone stays marked connected.
    bool dialog_only = false;

  private:
    struct Target {
        HWND hwnd = nullptr;
        std::deque<MSG> held;
    };
    void DeviceReady(const DeviceInfo& info);
    void DeviceGone(const DeviceInfo& info);
    void Post(Target& target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetTarget(Target& target, HWND hwnd);
    bool IsCurrent(const DeviceInfo& phone);  // under the lock
    void LoadVersionCodes(const DeviceInfo& phone);
    bool LoadPackageList(const DeviceInfo& phone);
    void PostAppList(InstalledAppList* list);
    void ReapFinishedTasks();

    std::map<std::string, int> installed_versions;
    std::vector<std::string> packages;
    DeviceInfo device = {};
    bool connected = false;
    std::recursive_mutex lock;  // re-entered: helpers called under it take it again
    CNotifyProxy proxy;
    std::wstring temp_dir;
    bool connecting = false;

    Target manage_;
    Target float_;
    std::vector<CHttpGetTask*> tasks_;  // the update check's downloads; UI thread only
};

// The process's monitor, created on first use (start-up creates it on the UI thread).
USBConnectionHelper* GetConnectionHelper();
