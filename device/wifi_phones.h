// Phones on Wi-Fi. A phone on the cable is moved to Wi-Fi on the user's word: its Wi-Fi address
// is read (`ip -f inet addr show wlan0`, else `ip route`), its adbd is asked to listen on the
// network (`tcpip:5555`), the adb server connects to it (host:connect:<address>:5555), and once
// the network phone is ready it is remembered in phones.json, so the cable can go. Remembered
// phones are connected again at start and every minute while they are absent; forgetting one
// removes it from the file and lets the server drop it (host:disconnect).
//
// One worker thread does every step that waits on the phone or the adb server, each bounded and
// cancelled by Stop; windows only ask questions that never wait, and hand in requests.
#pragma once
#include <windows.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/handles.h"
#include "base/threads.h"
#include "device/phone_engine.h"
#include "device/phone_trouble.h"
#include "device/remembered_phones.h"

class WifiPhones {
  public:
    // How often absent remembered phones are tried again.
    static constexpr DWORD kRetryMs = 60000;
    // How long a failed move is told to the user.
    static constexpr unsigned long long kMoveTroubleMs = 60000;

    explicit WifiPhones(std::wstring phonesFile);
    ~WifiPhones();  // Stop
    WifiPhones(const WifiPhones&) = delete;
    WifiPhones& operator=(const WifiPhones&) = delete;

    // Starts the worker: it reads the file and connects the remembered phones at once.
    void Start();
    // Cancels what the worker waits for and lets it end (waits a bounded time, then lets it go).
    void Stop();
    // Tests shorten the pause between tries.
    void SetRetryMs(DWORD ms);

    // Questions; any thread, never wait.
    // A network phone the program connected itself (a remembered phone's, or one moved in this run).
    bool ConnectedByUs(const std::string& serial);
    bool IsRemembered(const std::string& serial);
    bool MoveUnderWay();
    // WifiOff or WifiUnreachable for kMoveTroubleMs after a move failed, else None.
    phone_trouble::Trouble MoveTrouble();
    // Some remembered phone was not reached on its last try.
    bool RememberedUnreachable();
    // That phone was not reached on its last try (the monitor may still take it for connected).
    bool IsUnreachable(const std::string& serial);
    std::vector<RememberedPhone> Phones();
    // Moves that ended (well or not) and passes over the remembered phones, for tests.
    unsigned MovesEnded();
    unsigned Passes();

    // Requests; any thread. The worker carries them out in order.
    void MoveToWifi(const DeviceInfo& cablePhone);
    void Forget(const std::string& networkSerial);

  private:
    struct Job {
        bool move = false;
        DeviceInfo phone = {};
        std::string serial;  // Forget's
    };
    DWORD Run();
    // Waits up to `ms` unless stopping; false when stopping.
    bool Pause(DWORD ms);
    // Until the server lists `serial` as "device" (true), or `ms` passed or Stop (false).
    bool WaitReady(const std::string& serial, DWORD ms);
    void Move(const DeviceInfo& phone);
    bool ReadWifiAddress(const DeviceInfo& phone, std::string* address, bool* answered);
    void Remember(const RememberedPhone& phone);
    void DoForget(const std::string& serial);
    void ConnectRemembered();
    void SetMoveTrouble(phone_trouble::Trouble trouble);

    const std::wstring file_;
    std::mutex lock_;  // guards everything below; never held across a call to the engine
    std::vector<RememberedPhone> phones_;
    std::set<std::string> ours_;         // network serials connected by us
    std::set<std::string> unreachable_;  // remembered serials not reached on their last try
    std::deque<Job> jobs_;
    bool moving_ = false;
    phone_trouble::Trouble moveTrouble_ = phone_trouble::Trouble::None;
    unsigned long long moveTroubleAt_ = 0;
    unsigned movesEnded_ = 0;
    unsigned passes_ = 0;
    DWORD retryMs_ = kRetryMs;

    UniqueHandle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle wake_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    WorkerThread thread_;
};
