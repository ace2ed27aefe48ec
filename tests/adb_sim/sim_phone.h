// Windows-side control of the simulated phone (adb_sim.py) behind Debian's adb server, for test
// programs run with adb_sim_fixture (see README.md): the phone's state file, plugging and
// unplugging through the server, and phone.sh for what only the Linux side can do.
#pragma once
#include <windows.h>

#include <string>

#include <json/json.h>

namespace sim {

std::string Serial();  // MINIZUM_SIM_PHONE_SERIAL, "127.0.0.1:PORT"
int ServerPort();      // ANDROID_ADB_SERVER_PORT
// A Linux path from the fixture's variables as Wine sees it ("Z:\...").
std::wstring HostPath(const std::string& linuxPath);

// One adb host request ("host:disconnect:127.0.0.1:16220"); true on OKAY, with its answer text.
bool HostRequest(const std::string& request, std::string* answer = nullptr);
// Unplugging and plugging a network phone, as the user's `adb disconnect` / `adb connect` do.
bool Unplug(const std::string& serial);
bool Plug(const std::string& serial);
// Waits (bounded) until the server lists the phone in `state` ("device", "unauthorized", ...,
// or "absent").
bool WaitState(const std::string& serial, const std::string& state, DWORD timeoutMs = 30000);

// phone.sh with these arguments (no double quotes in them), run on the Linux side with the
// fixture's state folder; waits for it to end (bounded). Its exit code, or -1.
int Script(const std::string& args, DWORD timeoutMs = 45000);

// The phone's state file (phone.json) of the fixture's phone, or of the phone folder `dir`.
class State {
  public:
    State();
    explicit State(const std::string& linuxDir);
    Json::Value Read() const;
    // Replaces one top-level key; the phone reads the file afresh when it changes.
    bool Set(const std::string& key, const Json::Value& value);
    // An installed app as the package manager lists it.
    bool AddPackage(const std::string& name, int versionCode);
    bool SetBattery(int level);

  private:
    std::wstring path_;
};

}  // namespace sim
