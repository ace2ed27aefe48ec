// Windows-side control of the fake adb server (tests/adb_fake/fake_adb_server.py): scripted
// phones for what Debian's adb server with the simulated phone (tests/adb_sim) cannot be made to
// do: USB phones that stay offline, a server that restarts, commands that hang. Its phones are
// current ones (Android 13 and the features of its adbd). Usage in a test area's CMakeLists.txt:
//
//   include(${CMAKE_SOURCE_DIR}/tests/adb_fake/fake_adb.cmake)
//   minizum_test(x_tests x_test.cpp LIBS fake_adb_client linkcore)
//   fake_adb_fixture(x_tests 15840)   # a port of your area's own
//
// The fixture starts the server before the tests, stops it after them, runs them one at a time
// and sets ANDROID_ADB_SERVER_PORT so that the engine talks to it. In a test:
//
//   FakeAdb adb;                      // the port from ANDROID_ADB_SERVER_PORT
//   ASSERT_TRUE(adb.Reset());
//   adb.SetDevice("SER1", "device");  // plugged in and ready; the engine's tracker sees it
//   adb.SetPackage("SER1", "com.example.app", 42);
//   ... exercise the engine ...
//   EXPECT_EQ(adb.Files("SER1")["/sdcard/x.bin"].size, 1234u);
#pragma once
#include <map>
#include <string>
#include <vector>

class FakeAdb {
  public:
    FakeAdb();  // port from ANDROID_ADB_SERVER_PORT, else 5037
    explicit FakeAdb(int port) : port_(port) {}
    int Port() const { return port_; }

    bool Reset();
    bool SetDevice(const std::string& serial, const std::string& state, const std::string& model = "Fake_Phone");
    bool Remove(const std::string& serial);
    bool SetBattery(const std::string& serial, int level);
    bool SetPackage(const std::string& serial, const std::string& name, int versionCode);
    // The phone prints `output` for exactly this shell command.
    bool SetAnswer(const std::string& serial, const std::string& command, const std::string& output);
    // The phone prints `bytes` bytes of filler lines, then `tail`, for exactly this shell
    // command (an answer too long to set with SetAnswer); 0 bytes and no tail forget it.
    bool Flood(const std::string& serial, const std::string& command, unsigned long long bytes,
               const std::string& tail = "");
    // The phone's adb features, comma-separated ("" for a phone older than the features).
    bool SetFeatures(const std::string& serial, const std::string& features);
    // What an install prints instead of the verdict on the APK it read.
    bool SetPmResult(const std::string& serial, const std::string& text);
    // Shell commands that start with `prefix` never answer.
    bool Hang(const std::string& serial, const std::string& prefix);
    // Pushes to paths that start with `prefix` are refused.
    bool RefusePath(const std::string& serial, const std::string& prefix);
    bool Restart();  // every connection is cut, the server goes on
    bool Die();      // the server exits

    struct ShellCall {
        std::string serial, command;
        std::vector<std::string> argv;  // as the phone's shell splits the command
        bool operators = false;         // the command held ; | & < > ( ): a second command
    };
    std::vector<ShellCall> ShellLog();
    struct PushedFile {
        unsigned long long size = 0;
        std::string md5;
    };
    std::map<std::string, PushedFile> Files(const std::string& serial);
    int ReconnectCount();
    // The serials reset (host-serial:<serial>:reconnect), in order; "*" for reconnect-offline.
    std::vector<std::string> Reconnected();
    int TrackCount();
    // host:kill requests seen since the last Reset (counted only after SetServerVersion; before
    // it a kill ends the server, as adb's does).
    int KillCount();
    // Answers host:version with `version` and offers only the host services adb's server of that
    // version had (see SERVER_SERVICES in fake_adb_server.py); a host:kill is then counted and the
    // server stays up. Reset goes back to 41.
    bool SetServerVersion(int version);

    // One host request; true with the answer text on OKAY.
    bool Query(const std::string& request, std::string* answer);

  private:
    bool Control(const std::string& command);
    int port_;
};
