// The whole start path on a PC where no adb server runs: the engine looks for adb.exe in each
// place it knows, runs the one it finds (our stand-in, which starts Debian's adb server on the
// case's port), and a simulated phone plugged into that server becomes ready. Each case runs the
// engine in a program of its own, copied with linkcore.dll into a scratch folder, so that the
// engine's folder, the environment and "no server yet" all belong to the case.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/folders.h"
#include "base/strings.h"
#include "tests/linkcore/sim_phone.h"
#include "tests/support/test_support.h"

namespace ts = testing_support;

namespace {

constexpr int kServerPortBase = 16800;  // each case's adb server: 16800 + case
constexpr int kPhonePortBase = 16810;   // each case's phone: 16810 + case

bool Answers(int port) {
    static bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!ready) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
    closesocket(s);
    return ok;
}

// Sets a variable for this process and the programs it starts; puts the old value back on exit.
class ScopedVariable {
  public:
    ScopedVariable(const wchar_t* name, const std::wstring* value) : name_(name) {
        wchar_t old[32767];
        DWORD n = GetEnvironmentVariableW(name, old, 32767);
        had_ = n > 0 && n < 32767;
        if (had_) old_.assign(old, n);
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

  private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

// Stops the adb server the case made start, by its port, whatever the case's outcome.
class ServerStopper {
  public:
    explicit ServerStopper(int port) : port_(port) {}
    ~ServerStopper() {
        if (!Answers(port_)) return;
        sim::Bash("timeout 20 adb -P " + std::to_string(port_) + " kill-server");
        ts::WaitUntil([&] { return !Answers(port_); }, 10000);
    }

  private:
    int port_;
};

struct Place {
    const char* name;      // the test's name
    const char* where;     // the words the log uses, or null: no adb anywhere
    const wchar_t* folder;  // where adb.exe goes, under the scratch folder
};

class AdbStart : public testing::TestWithParam<int> {};

const Place kPlaces[] = {
    {"BesideTheEngine", "beside the engine", L"engine"},
    {"AndroidHome", "ANDROID_HOME", L"home\\platform-tools"},
    {"AndroidSdkRoot", "ANDROID_SDK_ROOT", L"root\\platform-tools"},
    {"LocalAppData", "LOCALAPPDATA", L"local\\Android\\Sdk\\platform-tools"},
    {"Path", "PATH", L"tools"},
    {"Nowhere", nullptr, nullptr},
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

}  // namespace

TEST_P(AdbStart, FindsAdbStartsTheServerAndThePhoneBecomesReady) {
    const Place& place = kPlaces[GetParam()];
    const int serverPort = kServerPortBase + GetParam();
    const int phonePort = kPhonePortBase + GetParam();
    ASSERT_FALSE(Answers(serverPort)) << "something already answers on " << serverPort;
    ServerStopper stopper(serverPort);

    ts::ScratchFolder scratch;
    const std::wstring& s = scratch.Path();
    std::wstring standin = ts::BinFolder() + L"..\\tests\\adb_standin\\";
    for (const wchar_t* folder : {L"engine", L"home", L"root", L"local", L"tools"})
        ASSERT_TRUE(CreateDirectoryW((s + folder).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((standin + L"adb_start_probe.exe").c_str(), (s + L"engine\\adb_start_probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ts::BinFolder() + L"linkcore.dll").c_str(), (s + L"engine\\linkcore.dll").c_str(), FALSE));
    std::wstring expected;
    if (place.folder) {
        std::wstring folder = s + place.folder;
        ASSERT_TRUE(folders::MakeFolders(folder + L"\\"));
        expected = folder + L"\\adb.exe";
        ASSERT_TRUE(CopyFileW((standin + L"adb.exe").c_str(), expected.c_str(), FALSE)) << "the stand-in is not built";
    }

    // Every place the engine looks is set, and only the case's own place holds adb.exe.
    std::wstring port = std::to_wstring(serverPort), home = s + L"home", root = s + L"root", local = s + L"local";
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring path = s + L"tools;" + system;
    ScopedVariable portVar(L"ANDROID_ADB_SERVER_PORT", &port), homeVar(L"ANDROID_HOME", &home),
        rootVar(L"ANDROID_SDK_ROOT", &root), localVar(L"LOCALAPPDATA", &local), pathVar(L"PATH", &path);

    sim::ExtraPhone phone(phonePort, "");
    ASSERT_TRUE(phone.Started());

    std::string out;
    long code = -2;
    std::wstring serial = str::Utf8ToWide(phone.Serial());
    DWORD probeMs = place.where ? 60000 : 8000;
    std::thread probe([&] {
        code = ts::RunCaptured(L"\"" + s + L"engine\\adb_start_probe.exe\" " + serial + L" " + std::to_wstring(probeMs),
                               &out, nullptr, probeMs + 20000);
    });
    bool serverUp = ts::WaitUntil([&] { return Answers(serverPort); }, place.where ? 30000 : probeMs);
    bool plugged = serverUp && phone.Connect();
    probe.join();

    if (!place.where) {
        EXPECT_FALSE(serverUp) << "a server started with no adb.exe anywhere";
        EXPECT_EQ(code, 1) << out;
        EXPECT_NE(out.find("cannot start the adb server: no adb.exe beside the engine"), std::string::npos) << out;
        EXPECT_NE(out.find("server trouble 2"), std::string::npos) << "the engine tells there is no adb\n" << out;
        return;
    }
    EXPECT_TRUE(serverUp) << "the stand-in's server never answered\n" << out;
    EXPECT_TRUE(plugged);
    EXPECT_EQ(code, 0) << "the phone never became ready\n" << out;
    EXPECT_NE(out.find("server trouble 0"), std::string::npos) << "the engine tells the server answers\n" << out;
    std::string line = "starting the adb server with " + str::WideToUtf8(expected) + " (found " + place.where + ")";
    EXPECT_NE(Lower(out).find(Lower(line)), std::string::npos) << "expected: " << line << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Places, AdbStart, testing::Range(0, (int)(sizeof(kPlaces) / sizeof(kPlaces[0]))),
                         [](const testing::TestParamInfo<int>& info) { return std::string(kPlaces[info.param].name); });
