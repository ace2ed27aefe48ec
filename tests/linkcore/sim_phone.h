// The simulated phone of a test program's fixture (tests/adb_sim/adb_sim.cmake) and more phones on
// the same real adb server, driven through tests/adb_sim/phone.sh. The scripts are Linux programs:
// Wine starts them but cannot wait for them, so each one leaves a file when it is done.
#pragma once
#include <windows.h>

#include <string>

namespace sim {

std::string Serial();        // the fixture phone's serial, 127.0.0.1:PORT
std::string PhoneDir();      // its folder as a Linux path
int ServerPort();
// A Linux path as Wine sees it ("Z:\work\...").
std::wstring WindowsPath(const std::string& linuxPath);
// The file in phone folder `dir` that stands for `phonePath` on the phone ("/sdcard/x" -> fs/sdcard/x).
std::wstring PhoneFile(const std::string& dir, const std::string& phonePath);

// Runs a bash command line and waits for it; its exit code, -1 past `timeoutMs`.
int Bash(const std::string& commandLine, DWORD timeoutMs = 60000);
// phone.sh with the fixture's state folder: Script("allow phone_16141").
int Script(const std::string& args, DWORD timeoutMs = 60000);
// Sets one key of a phone's state (phone_state.py DIR set KEY JSON).
bool SetState(const std::string& dir, const std::string& key, const std::string& json);
// How often `text` occurs in the phone's log (phone.sh keeps it in the state folder).
int CountInLog(const std::string& phoneName, const std::string& text);

// Words for bash: 'it'\''s'.
std::string Quote(const std::string& word);

// Another phone on the fixture's server, on `port` with its own folder; disconnected and stopped
// (by its pid file) when it goes.
class ExtraPhone {
  public:
    ExtraPhone(int port, const std::string& options);
    ~ExtraPhone();
    bool Started() const { return started_; }
    // phone.sh connect SERVER PORT STATE: true once the server lists it in `state` ("any", "device").
    bool Connect(const std::string& state = "device");
    std::string Serial() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Name() const { return "engine_" + std::to_string(port_); }
    std::string Dir() const;

  private:
    int port_;
    bool started_ = false;
};

}  // namespace sim
