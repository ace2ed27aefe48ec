// The loopback connection to one run of the page engine's bridge (a Node program that drives
// Chromium): the program listens on a free port of 127.0.0.1, starts the bridge with that port
// and a random token, and takes the first connection that greets it with the token. One JSON
// object per line each way. The bridge ends itself and Chromium when the connection closes, so
// closing it (or the program ending in any way) ends the engine.
#pragma once
#include <windows.h>

#include <json/json.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct BridgeCommand {
    std::wstring node;       // Windows path of the node program ("Z:\usr\bin\node")
    std::string script;      // the bridge's bridge.js, as a Linux path
    std::string stateDir;    // where the bridge keeps its PID file and profile (Linux path)
    std::string logFile;     // where the bridge and Chromium write (Linux path)
    int devtoolsPort = 0;    // 0: any free port
};

class ChromiumLink {
  public:
    // Receives every line the bridge sends after its greeting, and the end; on the link's thread.
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void OnLinkMessage(int serial, const Json::Value& message) = 0;
        virtual void OnLinkClosed(int serial, const std::string& why) = 0;
    };

    // Starts the bridge and waits for it on a thread of its own. Null (logged) when nothing
    // could be started; otherwise the link ends, sooner or later, with OnLinkClosed.
    static std::shared_ptr<ChromiumLink> Start(const BridgeCommand& command, int serial, Listener* listener);
    ~ChromiumLink();

    // Queued until the bridge has greeted; dropped once the link is closed.
    void Send(const Json::Value& message);
    void Close();
    bool Closed() const { return closed_; }
    int Serial() const { return serial_; }
    // The bridge's Linux process id from its greeting; 0 before it.
    int BridgePid() const { return bridgePid_; }

  private:
    ChromiumLink(int serial, Listener* listener) : serial_(serial), listener_(listener) {}
    void Run(UINT_PTR listening, std::string token);
    bool Greeted(UINT_PTR s, const std::string& token, std::string* rest);
    void ReadLines(std::string pending);
    bool SendLine(const std::string& line);  // caller holds lock_

    const int serial_;
    Listener* const listener_;
    std::mutex lock_;
    UINT_PTR socket_ = ~(UINT_PTR)0;  // the accepted connection (a SOCKET), once greeted
    std::vector<std::string> queued_;
    std::atomic<bool> closed_{false};
    std::atomic<int> bridgePid_{0};
};

// Starts a program without waiting for it and without handing it our handles; for Linux
// programs under Wine, whose handles cannot be waited for anyway. False (logged) on failure.
bool StartDetached(const std::wstring& program, const std::wstring& commandLine);
