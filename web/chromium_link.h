// The loopback connection to one run of the page engine's bridge (a Node program that drives
// Chromium): the program listens on a free port of 127.0.0.1 and starts the bridge with that
// port and a random token in its environment (never on its command line, which every user of
// the machine can read). Any local process may connect: the link keeps listening until one
// connection greets with the token, each attempt bounded in time and size, and drops (and logs)
// every other. One JSON object per line each way, each line at most 16 MiB. The bridge ends
// itself and Chromium when the connection closes, so closing it (or the program ending in any
// way) ends the engine.
#pragma once
#include <windows.h>

#include <json/json.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct BridgeCommand {
    std::wstring node;       // Windows path of the node program ("Z:\usr\bin\node")
    std::string script;      // the bridge's bridge.js, as a Linux path
    std::string stateDir;    // where the bridge keeps its PID file and profile (Linux path)
    std::string logFile;     // where the bridge and Chromium write (Linux path)
    int devtoolsPort = 0;    // 0: any free port
    bool resume = false;     // a restart after an idle stop: the session's cookies come back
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
    // Listens on a free loopback port (*port) for the bridge that greets with `token`, without
    // starting anything: Start's first half, and the way tests play the bridge. Null (logged)
    // when no port or thread.
    static std::shared_ptr<ChromiumLink> Listen(int serial, Listener* listener, const std::string& token, int* port);
    ~ChromiumLink();

    // Queued until the bridge has greeted; dropped once the link is closed.
    void Send(const Json::Value& message);
    void Close();
    bool Closed() const { return closed_; }
    int Serial() const { return serial_; }
    // The bridge's Linux process id from its greeting; 0 before it.
    int BridgePid() const { return bridgePid_; }

    // How long the bridge may take to connect and greet, and one connection to greet.
    static constexpr DWORD kAcceptMs = 20000;
    static constexpr DWORD kGreetingMs = 5000;
    static constexpr size_t kMaxGreeting = 4096;
    static constexpr size_t kMaxLine = 16 * 1024 * 1024;

  private:
    ChromiumLink(int serial, Listener* listener) : serial_(serial), listener_(listener) {}
    void Run(UINT_PTR listening, std::string token);
    UINT_PTR AwaitBridge(UINT_PTR listening, const std::string& token, std::string* rest);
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
// programs under Wine, whose handles cannot be waited for anyway. `environment` is set for it
// on top of ours. False (logged) on failure.
bool StartDetached(const std::wstring& program, const std::wstring& commandLine,
                   const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

namespace chromium_link {

// The names of the variables that hand the bridge its link.
constexpr wchar_t kPortVariable[] = L"MINIZUM_LINK_PORT";
constexpr wchar_t kTokenVariable[] = L"MINIZUM_LINK_TOKEN";

// Reads one line of the link (without its newline), a JSON object such as
//   {"ev":"nav","page":3,"url":"http://h/a.apk","top":true,"q":17}
// False with *why when it is no JSON object, or a field the program reads has another type
// (ev, url, text, why, data, frame, token: text; page, pid, status, progress, max, chromium,
// devtoolsPort: whole numbers; top, userInitiated: true or false). Throws nothing.
bool ReadLine(std::string_view line, Json::Value* message, std::string* why);

// The greeting {"ev":"hello","token":"9f…e1","pid":4242}: true, with the bridge's pid, when it
// is one and carries `token` (compared in constant time).
bool IsGreeting(std::string_view line, const std::string& token, int* pid, std::string* why);

// Whether two texts are equal, in a time that depends only on their lengths.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace chromium_link
