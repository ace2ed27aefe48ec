// The connection monitor: the one place that knows whether a phone is connected and which one.
// It follows the device engine's events, keeps the current phone under its lock, brings attached
// phones on line, loads the phone's installed apps, runs the update check, and tells the windows
// by posted messages.
//
// The lock is never held across a call to the phone: a phone that hangs keeps a worker waiting,
// never a window asking whether it is connected.
#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device/phone_trouble.h"
#include "device/update_check.h"
#include "device/phone_engine.h"
#include "device/wifi_phones.h"
#include "shell/notify_proxy.h"
#include "base/threads.h"

class UpdateAnswerDownload;

// What the program tells the engine when it starts listening.
constexpr char kEngineClient[] = "zedo";
constexpr char kEngineKey[] = "5f0c2e8a9d4b17c3e6a1f08b2d7c94e5";

// How long a phone that has become ready waits for its first battery reading before it counts
// as connected without one.
constexpr DWORD kFirstBatteryWaitMs = 3000;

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

    // The program makes one at start-up and hands it to what needs it; tests make their own.
    USBConnectionHelper();
    ~USBConnectionHelper() override;
    USBConnectionHelper(const USBConnectionHelper&) = delete;
    USBConnectionHelper& operator=(const USBConnectionHelper&) = delete;

    // The engine's callback; `context` is the monitor.
    static void OnDeviceEvent(DeviceInfo info, void* context);
    void HandleDeviceEvent(const DeviceInfo& info);

    // Starts and stops the engine's listening with this monitor as the receiver of events.
    void StartListenDeviceEvent();
    void StopListenDeviceEvent();

    bool IsConnected();
    bool IsConnecting();
    // The attached phone is "unauthorized": it waits for the user to allow debugging on it.
    bool IsWaitingForAuthorization();
    // What is wrong with the phone link now (told to both windows with WM_PHONE_AUTH_STATE at
    // each change): the attached phone's state, how long it has been "offline", and whether it
    // was ready before in this run decide it.
    phone_trouble::Trouble Trouble();
    // How long an attached phone stays "offline" before the user is told (tests shorten it).
    void SetOfflineHintMs(unsigned long long ms);
    // The copy-of-device rule: true and a copy of the current phone when one is connected. Call
    // the engine with the copy, outside the lock.
    bool CopyDevice(DeviceInfo* out);
    // Copies of the loaded package names and version codes.
    std::vector<std::string> Packages();
    std::map<std::string, int> InstalledVersions();
    // The serial that WM_MANAGE_DEVICE_READY carried (wParam) when the current phone's apps were
    // loaded; 0 while no phone's apps are. Each ready phone gets a new one, so the receiver can
    // tell a ready message it has already acted on.
    unsigned ReadySerial();

    // The level last read from the phone (0 without a phone). A phone counts as connected only
    // once its first reading is in (or did not come within kFirstBatteryWaitMs); each call has a
    // worker read it afresh unless a reading is already under way. Never waits.
    int GetBatteryLevel();
    bool UninstallPackage(const std::string& packageName);   // false without a phone
    int PushFileToDevice(const std::wstring& localPath, const std::wstring& remotePath);  // -14 without a phone

    // Asks the catalogue ("ApiServer" setting, or `apiServer`) which loaded packages have
    // updates, 30 names a request; each answer posts WM_MANAGE_APPLIST with a heap
    // InstalledAppList that the receiver deletes. UI thread.
    void StartUpdateCheck();
    void StartUpdateCheck(const std::wstring& apiServer);
    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    // Reads, deletes and parses one answer file and posts its list (the check's own downloads
    // do the same on their workers).
    void HandleAnswerFile(const std::wstring& path);
    // The update check's downloads not yet deleted (each is deleted once its last message is handled).
    size_t PendingDownloads() const { return tasks_.size(); }
    // Answers of the update check read and parsed so far (on the downloads' workers); any thread.
    unsigned AnswersRead() const { return answersRead_->load(); }

    // Phones on Wi-Fi, remembered in `phonesFile` (the data folder's phones.json) and connected
    // again while the monitor listens. Call once, before StartListenDeviceEvent; without it the
    // program offers no Wi-Fi.
    void RememberPhonesIn(const std::wstring& phonesFile);
    WifiPhones* Wifi() { return wifi_.get(); }
    // What the float window's menu offers for the current phone: moving a cable phone (one the
    // program did not connect itself) to Wi-Fi, forgetting a remembered one. Never waits.
    struct WifiChoice {
        bool move = false;
        bool forget = false;
    };
    WifiChoice WifiChoices();
    // Hands the current phone to the Wi-Fi worker; false (logged) when the menu's choice no
    // longer fits the current phone.
    bool MoveCurrentToWifi();
    bool ForgetCurrentPhone();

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

    // A code of our own among the download codes: "every message of download <lParam> has
    // been handled", posted behind them.
    static constexpr WPARAM kDownloadDrained = 100;

  private:
    struct Target {
        HWND hwnd = nullptr;
        std::deque<MSG> held;
    };
    // One download of the update check. Each check writes into a folder of its own, so a check
    // started while an earlier one still runs (a quick unplug and replug) touches none of its files.
    struct CheckDownload {
        UpdateAnswerDownload* task = nullptr;
        std::wstring folder;
        unsigned serial = 0;   // names it in kDownloadDrained, where its address could be reused
        bool draining = false;  // kDownloadDrained is on its way
    };
    void DeviceAttached(const DeviceInfo& info);
    void DeviceReady(const DeviceInfo& info);
    void DeviceGone(const DeviceInfo& info);
    // Reads the new phone's battery (bounded) and then marks it connected; false when the phone
    // went or was replaced meanwhile.
    bool ConnectWithBattery(const DeviceInfo& phone);
    bool IsReadyPending(const DeviceInfo& phone);  // under the lock
    // The attached phone `info` is in `state` ("" once it is ready or gone); under the lock.
    void NotePhoneState(const DeviceInfo& info, const std::string& state);
    void UpdateTrouble();  // under the lock
    void RefreshBattery();  // under the lock
    void StoreBattery(const DeviceInfo& phone, int level);
    void Post(Target& target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetTarget(Target& target, HWND hwnd);
    bool IsCurrent(const DeviceInfo& phone);  // under the lock
    void LoadVersionCodes(const DeviceInfo& phone);
    bool LoadPackageList(const DeviceInfo& phone);
    void PostAppList(InstalledAppList* list);
    void DrainEndedDownloads();
    void DeleteDownload(std::vector<CheckDownload>::iterator it);

    std::map<std::string, int> installed_versions;
    std::vector<std::string> packages;
    DeviceInfo device = {};
    bool connected = false;
    std::recursive_mutex lock;  // re-entered: helpers called under it take it again
    CNotifyProxy proxy;
    std::wstring temp_dir;
    bool connecting = false;

    std::string state_id_;        // the attached phone not yet ready, "" when none
    std::string state_;           // its word in the server's list
    unsigned long long offline_since_ = 0;  // when it was last seen to become "offline"
    unsigned long long offline_hint_ms_ = phone_trouble::kOfflineHintMs;
    std::set<std::string> allowed_;  // phones that were ready in this run
    int server_trouble_ = 0;         // the engine's ServerTrouble as last read
    phone_trouble::Trouble trouble_ = phone_trouble::Trouble::None;  // as last told
    int battery_ = 0;             // the current phone's last reading
    bool battery_reading_ = false;

    std::unique_ptr<WifiPhones> wifi_;  // made once by RememberPhonesIn

    Target manage_;
    Target float_;
    std::vector<CheckDownload> tasks_;  // the update check's downloads; UI thread only
    unsigned checks_ = 0;               // update checks started, for their folders' names
    unsigned serials_ = 0;
    unsigned readySerial_ = 0;          // under the lock
    std::shared_ptr<std::atomic<unsigned>> answersRead_ = std::make_shared<std::atomic<unsigned>>(0);
};
