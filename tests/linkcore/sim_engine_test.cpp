// linkcore.dll against Debian's real adb server with simulated phones (tests/adb_sim): tracking
// phones through their handshake and authorisation, push placement, installs and their verdicts.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "linkcore/linkcore.h"
#include "tests/linkcore/device_events.h"
#include "tests/linkcore/sim_phone.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;
using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

namespace {

// Extra phones of this program on the fixture's server (its own phone is on 16140).
constexpr int kLatePhonePort = 16141;
constexpr int kAuthPhonePort = 16142;
constexpr int kNetworkPhonePort = 16143;
constexpr int kNoCmdPhonePort = 16144;

std::string DeviceState(const std::string& serial, int size = 32) {
    std::vector<char> state(size, 'x');
    return lc::DeviceState(serial.c_str(), state.data(), size) ? std::string(state.data()) : "(not listed)";
}

std::string Apk(const char* name) { return str::WideToUtf8(str::Utf8ToWide(LINKCORE_APKS_DIR) + L"\\" + str::Utf8ToWide(name)); }

// The engine's clock when a case sets it: it stands still unless the case moves it.
std::atomic<unsigned long long> g_now{0};
unsigned long long TestClock() { return g_now; }

class SimEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(sim::Serial().empty()) << "runs under the adb_sim fixture";
        lc::SetStallTimeout(30000);
    }
    void TearDown() override {
        lc::StopListenDeviceEvent();
        lc::SetClock(nullptr);
    }
    // One whole round of the tracker at the engine's present time. The tracker handles a change of
    // the list, then whatever is due, before it reads the next change: once the fixture's phone,
    // unplugged, is reported back, the round after its leaving has ended.
    void TrackerRound() {
        const std::string serial = sim::Serial(), port = std::to_string(sim::ServerPort());
        size_t before = events.Count();
        ASSERT_EQ(sim::Script("disconnect " + port + " " + serial.substr(10)), 0);
        ASSERT_TRUE(events.WaitFor(serial, false, false, before));
        before = events.Count();
        ASSERT_EQ(sim::Script("connect " + port + " " + serial.substr(10)), 0);
        ASSERT_TRUE(events.WaitFor(serial, true, true, before));
    }

    DeviceEvents events;
};

}  // namespace

TEST_F(SimEngine, ReportsThePhoneItsStateAndItsUnplugging) {
    const std::string serial = sim::Serial();
    events.Listen();
    ASSERT_TRUE(events.WaitFor(serial, true, true));
    {
        std::lock_guard<std::mutex> hold(events.lock);
        EXPECT_STREQ(events.list[0].description, "Sim_Phone");
        EXPECT_STREQ(events.list[0].serial, serial.c_str());
    }
    EXPECT_EQ(DeviceState(serial), "device");
    EXPECT_EQ(DeviceState(serial, 3), "de");  // cut to fit, NUL-ended
    EXPECT_EQ(DeviceState("127.0.0.1:1"), "(not listed)");
    EXPECT_FALSE(lc::DeviceState(serial.c_str(), nullptr, 10));

    size_t before = events.Count();
    ASSERT_EQ(sim::Script("disconnect " + std::to_string(sim::ServerPort()) + " " + serial.substr(10)), 0);
    ASSERT_TRUE(events.WaitFor(serial, false, false, before));
    EXPECT_EQ(DeviceState(serial), "(not listed)");
    before = events.Count();
    ASSERT_EQ(sim::Script("connect " + std::to_string(sim::ServerPort()) + " " + serial.substr(10)), 0);
    ASSERT_TRUE(events.WaitFor(serial, true, true, before));

    // After Stop no callback comes, whatever the phone does.
    lc::StopListenDeviceEvent();
    before = events.Count();
    ASSERT_EQ(sim::Script("disconnect " + std::to_string(sim::ServerPort()) + " " + serial.substr(10)), 0);
    ASSERT_EQ(sim::Script("connect " + std::to_string(sim::ServerPort()) + " " + serial.substr(10)), 0);
    EXPECT_EQ(events.Count(), before);
}

// Every new connection is "offline" until the phone answers; the monitor asks to connect each
// phone that is attached but not ready. A reset then would drop the phone for good.
TEST_F(SimEngine, APhoneInALateHandshakeIsLeftAloneAndBecomesReady) {
    sim::ExtraPhone phone(kLatePhonePort, "--handshake-delay 3");
    ASSERT_TRUE(phone.Started());
    events.connectNotReady = true;
    events.Listen();
    ASSERT_TRUE(phone.Connect("any"));
    ASSERT_TRUE(events.WaitFor(phone.Serial(), true, true, 0, 20000));
    EXPECT_TRUE(events.Find(phone.Serial(), true, false)) << "the offline handshake was reported";
    EXPECT_EQ(DeviceState(phone.Serial()), "device");
    EXPECT_EQ(sim::CountInLog(phone.Name(), "CNXN from host"), 1) << "the phone was reset";
}

TEST_F(SimEngine, AnUnauthorizedPhoneIsNeverResetAndBecomesReadyWhenAllowed) {
    // The engine DLL writes to this program's log; what it writes from here on is this test's.
    size_t logStart = ReadFileText(zlog::FilePath()).size();
    const unsigned long long start = 5000000;
    g_now = start;
    lc::SetClock(TestClock);
    sim::ExtraPhone phone(kAuthPhonePort, "--auth");
    ASSERT_TRUE(phone.Started());
    events.connectNotReady = true;
    events.Listen();
    ASSERT_TRUE(phone.Connect("unauthorized"));
    ASSERT_TRUE(events.WaitFor(phone.Serial(), true, false));
    // The server's updates skip "offline" -> "unauthorized"; the engine reads the list itself then.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return DeviceState(phone.Serial()) == "unauthorized"; }, 5000))
        << DeviceState(phone.Serial());
    // Past the offline grace and the action spacing: any step to bring it on line would withdraw
    // the prompt on the phone. Both the program (ConnectDevice) and the tracker (a round) get
    // their turn at each moment.
    for (unsigned long long after : {10001ull, 40001ull, 3600000ull}) {
        SCOPED_TRACE(after);
        g_now = start + after;
        lc::ConnectDevice(phone.Serial().c_str(), nullptr, nullptr, nullptr);
        TrackerRound();
    }
    EXPECT_EQ(DeviceState(phone.Serial()), "unauthorized");
    std::string log = ReadFileText(zlog::FilePath()).substr(logStart);
    EXPECT_EQ(log.find(phone.Serial() + " stayed offline"), std::string::npos) << log;
    EXPECT_EQ(sim::CountInLog(phone.Name(), "CNXN from host"), 1) << "the phone was reset";
    EXPECT_FALSE(events.Find(phone.Serial(), true, true));

    size_t before = events.Count();
    ASSERT_EQ(sim::Script("allow " + phone.Name()), 0);
    ASSERT_TRUE(events.WaitFor(phone.Serial(), true, true, before));
    EXPECT_EQ(DeviceState(phone.Serial()), "device");
    EXPECT_EQ(sim::CountInLog(phone.Name(), "CNXN from host"), 1);
}

// A network phone "offline" for more than 10 s is connected again, never reset (a reset drops a
// network phone from the list); once it answers it is ready.
TEST_F(SimEngine, ANetworkPhoneStayingOfflineIsConnectedAgainNotReset) {
    // The engine DLL writes to this program's log; what it writes from here on is this test's.
    size_t logStart = ReadFileText(zlog::FilePath()).size();
    sim::ExtraPhone phone(kNetworkPhonePort, "--handshake-delay 14");
    ASSERT_TRUE(phone.Started());
    events.connectNotReady = true;
    events.Listen();
    ASSERT_TRUE(phone.Connect("any"));
    ASSERT_TRUE(events.WaitFor(phone.Serial(), true, true, 0, 30000));
    std::string log = ReadFileText(zlog::FilePath()).substr(logStart);
    EXPECT_NE(log.find("host:connect:" + phone.Serial()), std::string::npos) << log;
    EXPECT_EQ(log.find(":reconnect"), std::string::npos) << log;
    EXPECT_EQ(sim::CountInLog(phone.Name(), "CNXN from host"), 1) << "the phone was reset";
}

TEST_F(SimEngine, BatteryQueryAndAHangingCommand) {
    const std::string serial = sim::Serial();
    ASSERT_TRUE(sim::SetState(sim::PhoneDir(), "battery", R"({"level": 63, "ac": false, "usb": true, "wireless": false, "status": 2})"));
    EXPECT_EQ(lc::BatteryLevel(serial.c_str()), 63);
    EXPECT_EQ(lc::BatteryLevel("127.0.0.1:1"), 0);
    char* sdk = lc::QueryData(serial.c_str(), "shell:getprop ro.build.version.sdk");
    ASSERT_NE(sdk, nullptr);
    EXPECT_STREQ(sdk, "29\n");  // as the phone printed it
    lc::ReleaseArray(sdk);
    EXPECT_EQ(lc::QueryData("127.0.0.1:1", "shell:true"), nullptr);

    lc::SetStallTimeout(500);
    EXPECT_EQ(lc::QueryData(serial.c_str(), "shell:sleep 20"), nullptr);  // fails at the stall bound
}

// The media scan reaches the phone with the path as one quoted word; a refusal is told apart.
TEST_F(SimEngine, MediaScanIsAskedWithTheQuotedPathAndARefusalIsNoSuccess) {
    const std::string serial = sim::Serial(), dir = sim::PhoneDir();
    bool ok = false;
    char* answer = lc::ScanMediaFile(serial.c_str(), "/sdcard/Movies/it's a $(reboot).mp4", &ok);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(ok) << answer;
    lc::Release(answer);
    std::string state = ReadFileText(sim::WindowsPath(dir + "/phone.json"));
    EXPECT_NE(state.find(R"("data": "file:///sdcard/Movies/it's a $(reboot).mp4")"), std::string::npos) << state;

    ASSERT_TRUE(sim::SetState(dir, "broadcast_failure", R"("Security exception: Permission Denial")"));
    answer = lc::ScanMediaFile(serial.c_str(), "/sdcard/Movies/b.mp4", &ok);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(answer).find("Permission Denial"), std::string::npos) << answer;
    lc::Release(answer);
    EXPECT_EQ(lc::ScanMediaFile("127.0.0.1:1", "/sdcard/Movies/b.mp4", &ok), nullptr);
}

// Pushes land where `adb push` puts them: into an existing folder under their own name, onto a
// missing path as that path. The game data paths are those the game install uses: the shared
// obb folder of Android 4.2-4.4 first, then the data path ("/sdcard/Android/obb/").
TEST_F(SimEngine, PushLandsWhereAdbPushPutsIt) {
    const std::string serial = sim::Serial(), dir = sim::PhoneDir();
    ScratchFolder local;
    std::wstring game = local.Path() + L"com.example.game";
    CreateDirectoryW(game.c_str(), nullptr);
    CreateDirectoryW((game + L"\\子目录").c_str(), nullptr);
    const std::string big(200 * 1024 + 3, 'g');  // several DATA packets
    ASSERT_TRUE(WriteFileText(game + L"\\main.7.com.example.game.obb", big));
    ASSERT_TRUE(WriteFileText(game + L"\\子目录\\文件 1.txt", "hello"));
    ASSERT_TRUE(WriteFileText(local.Path() + L"pack.obb", "pack"));
    std::string gameU = str::WideToUtf8(game), pack = str::WideToUtf8(local.Path() + L"pack.obb");
    // The obb folders exist on phones (the shared one on Android 4.2-4.4).
    char* made = lc::QueryData(serial.c_str(), "shell:mkdir -p /mnt/shell/emulated/obb /sdcard/Android/obb");
    lc::ReleaseArray(made);

    struct Case {
        const char* what;
        std::string local, remote;
        std::string landed;  // a file that must now be on the phone (under its `/`)
        std::string bytes;
    } cases[] = {
        {"SDK 19: game folder onto the shared obb folder", gameU, "/mnt/shell/emulated/obb",
         "/storage/emulated/obb/com.example.game/main.7.com.example.game.obb", big},
        {"SDK 16: game folder onto the data path", gameU, "/sdcard/Android/obb/",
         "/storage/emulated/0/Android/obb/com.example.game/子目录/文件 1.txt", "hello"},
        {"the same again: not nested", gameU, "/sdcard/Android/obb/",
         "/storage/emulated/0/Android/obb/com.example.game/main.7.com.example.game.obb", big},
        {"folder onto an existing folder without a slash", gameU, "/sdcard/Android/obb",
         "/storage/emulated/0/Android/obb/com.example.game/子目录/文件 1.txt", "hello"},
        {"single-file pack onto a folder", pack, "/sdcard/Android/obb", "/storage/emulated/0/Android/obb/pack.obb",
         "pack"},
        {"file onto the /sdcard link", pack, "/sdcard", "/storage/emulated/0/pack.obb", "pack"},
        {"file onto a missing path, parents made", pack, "/sdcard/新/深/视频.txt", "/storage/emulated/0/新/深/视频.txt",
         "pack"},
        {"folder onto a missing path takes it", gameU, "/sdcard/newgame", "/storage/emulated/0/newgame/子目录/文件 1.txt",
         "hello"},
        {"data path naming the game's own folder, missing yet", gameU, "/sdcard/Android/obb/com.example.game2/",
         "/storage/emulated/0/Android/obb/com.example.game2/main.7.com.example.game.obb", big},
        {"file onto a missing folder path", pack, "/sdcard/packs/", "/storage/emulated/0/packs/pack.obb", "pack"},
        {"file onto a file replaces it", str::WideToUtf8(game + L"\\子目录\\文件 1.txt"), "/sdcard/pack.obb",
         "/storage/emulated/0/pack.obb", "hello"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lc::PushFile(serial.c_str(), c.local.c_str(), c.remote.c_str()), lc::kPushOk) << c.what;
        EXPECT_EQ(ReadFileText(sim::PhoneFile(dir, c.landed)), c.bytes) << c.what;
    }
    EXPECT_FALSE(FileExists(sim::PhoneFile(dir, "/storage/emulated/0/Android/obb/com.example.game/com.example.game")));
    EXPECT_FALSE(FileExists(sim::PhoneFile(dir, "/storage/emulated/0/newgame/com.example.game")));
}

TEST_F(SimEngine, PushFailuresReturnTheirCodes) {
    const std::string serial = sim::Serial();
    ScratchFolder local;
    ASSERT_TRUE(WriteFileText(local.Path() + L"f.txt", "x"));
    CreateDirectoryW((local.Path() + L"folder").c_str(), nullptr);
    ASSERT_TRUE(WriteFileText(local.Path() + L"folder\\g.txt", "g"));
    std::string file = str::WideToUtf8(local.Path() + L"f.txt"), folder = str::WideToUtf8(local.Path() + L"folder");
    ASSERT_EQ(lc::PushFile(serial.c_str(), file.c_str(), "/sdcard/plain.txt"), lc::kPushOk);
    struct Case {
        std::string device, local, remote;
        int code;
    } cases[] = {
        {serial, folder, "/sdcard/plain.txt", lc::kPushRefused},     // a folder onto a file
        {serial, file, "/sdcard/plain.txt/under", lc::kPushRefused},  // below a file: the phone refuses
        {serial, str::WideToUtf8(local.Path() + L"missing"), "/sdcard/m", lc::kPushLocalMissing},
        {"127.0.0.1:1", file, "/sdcard/f.txt", lc::kPushNoDevice},
        {serial, file, "", lc::kPushBadArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lc::PushFile(c.device.c_str(), c.local.c_str(), c.remote.c_str()), c.code) << c.remote;
}

// Files stream out without waiting for each verdict: a refusal in the middle of a long folder
// must still end the push as refused, and the files that arrived must be whole.
TEST_F(SimEngine, PushFolderStopsAtARefusedFile) {
    const std::string serial = sim::Serial(), dir = sim::PhoneDir();
    ScratchFolder local;
    std::wstring root = local.Path() + L"many";
    CreateDirectoryW(root.c_str(), nullptr);
    const std::string bytes(20000, 'z');  // 300 files: several megabyte writes
    for (int i = 100; i < 400; ++i) ASSERT_TRUE(WriteFileText(root + L"\\f" + std::to_wstring(i), bytes));
    // A folder where file f150 should go: the phone refuses that file.
    std::wstring phoneMany = sim::PhoneFile(dir, "/storage/emulated/0/refusing");
    CreateDirectoryW(phoneMany.c_str(), nullptr);
    CreateDirectoryW((phoneMany + L"\\many").c_str(), nullptr);
    CreateDirectoryW((phoneMany + L"\\many\\f150").c_str(), nullptr);

    EXPECT_EQ(lc::PushFile(serial.c_str(), str::WideToUtf8(root).c_str(), "/sdcard/refusing"), lc::kPushRefused);
    for (int i = 100; i < 400; ++i) {
        std::wstring f = phoneMany + L"\\many\\f" + std::to_wstring(i);
        if (i != 150 && FileExists(f)) EXPECT_EQ(ReadFileText(f), bytes) << i;
    }
    EXPECT_EQ(lc::PushFile(serial.c_str(), str::WideToUtf8(root).c_str(), "/sdcard/all"), lc::kPushOk);
    for (int i = 100; i < 400; ++i)
        EXPECT_EQ(ReadFileText(sim::PhoneFile(dir, "/storage/emulated/0/all/f" + std::to_string(i))), bytes) << i;
}

namespace {

std::vector<std::string> Packages(const std::string& serial) {
    std::vector<std::string> names;
    lc::PackageList* list = lc::FetchPackages(serial.c_str(), false);
    if (!list) return {"(no list)"};
    for (int i = 0; i < list->count; ++i) names.push_back(list->names[i]);
    EXPECT_EQ(list->names[list->count], nullptr);
    lc::Release(list);
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        if (n == name) return true;
    }
    return false;
}

// Installs, verdicts, the package list and uninstall on one phone.
void InstallOn(const std::string& serial, const std::string& dir) {
    struct Step {
        const char* apk;
        const char* forcedFailure;  // the phone's install_failure switch, JSON
        lc::AdbInstallLocation location;
        bool ok;
        const char* message;  // the text starts so
    } steps[] = {
        {"app_v7.apk", "null", lc::kInstallExternal, true, "Success"},
        {"app_v5.apk", "null", lc::kInstallAutomatic, false, "INSTALL_FAILED_VERSION_DOWNGRADE"},
        {"newsdk.apk", "null", lc::kInstallInternal, false, "INSTALL_FAILED_OLDER_SDK"},
        // Refusals the phone finds itself in the APK.
        {"app_v9_other_key.apk", "null", lc::kInstallAutomatic, false, "INSTALL_FAILED_UPDATE_INCOMPATIBLE"},
        {"app_v9_unsigned.apk", "null", lc::kInstallAutomatic, false, "INSTALL_PARSE_FAILED_NO_CERTIFICATES"},
        {"native_mips.apk", "null", lc::kInstallAutomatic, false, "INSTALL_FAILED_NO_MATCHING_ABIS"},
        {"app_v7.apk", "\"INSTALL_FAILED_INSUFFICIENT_STORAGE\"", lc::kInstallAutomatic, false,
         "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        {"app_v7.apk", "\"INSTALL_FAILED_USER_RESTRICTED\"", lc::kInstallAutomatic, false,
         "INSTALL_FAILED_USER_RESTRICTED"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(sim::SetState(dir, "install_failure", s.forcedFailure));
        bool ok = !s.ok;
        char* text = lc::Install(serial.c_str(), Apk(s.apk).c_str(), true, s.location, &ok);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).rfind(s.message, 0), 0u) << s.apk << ": " << text;
        EXPECT_EQ(std::string(text).find(']'), std::string::npos) << text;  // the text inside "Failure [...]"
        EXPECT_EQ(ok, s.ok) << s.apk;
        lc::Release(text);
    }
    ASSERT_TRUE(sim::SetState(dir, "install_failure", "null"));
    std::string state = ReadFileText(sim::WindowsPath(dir + "/phone.json"));
    EXPECT_NE(state.find("\"installLocation\": \"external\""), std::string::npos);  // -s reached the phone
    EXPECT_TRUE(Has(Packages(serial), "com.example.app"));
    EXPECT_FALSE(Has(Packages(serial), "com.example.newsdk"));
    EXPECT_FALSE(Has(Packages(serial), "com.example.native"));
    EXPECT_NE(state.find("\"versionCode\": 7"), std::string::npos);  // the refused update changed nothing

    // No copy of an APK is left on the phone.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((sim::PhoneFile(dir, "/data/local/tmp") + L"\\*.apk").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);

    EXPECT_TRUE(lc::Uninstall(serial.c_str(), "com.example.app"));
    EXPECT_FALSE(lc::Uninstall(serial.c_str(), "com.example.app"));  // already gone
    EXPECT_FALSE(lc::Uninstall(serial.c_str(), "x; rm -rf /sdcard; echo 'y' $(id)"));
    EXPECT_FALSE(Has(Packages(serial), "com.example.app"));
}

}  // namespace

// The fixture's phone has `cmd`: the APK is streamed into the package manager.
TEST_F(SimEngine, StreamedInstallVerdictsAndPackages) { InstallOn(sim::Serial(), sim::PhoneDir()); }

// A phone without `cmd` gets the APK copied and `pm install`ed.
TEST_F(SimEngine, PushAndPmInstallVerdictsAndPackages) {
    sim::ExtraPhone phone(kNoCmdPhonePort, "--no-cmd --sdk 23");
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(phone.Connect());
    InstallOn(phone.Serial(), phone.Dir());
}

TEST_F(SimEngine, InstallFailuresNameTheirCause) {
    ScratchFolder local;
    ASSERT_TRUE(WriteFileText(local.Path() + L"not.apk", "This is not an APK.\n"));
    struct Case {
        std::string serial, path;
        const char* message;
    } cases[] = {
        {sim::Serial(), str::WideToUtf8(local.Path() + L"missing.apk"), "INSTALL_FAILED_PACKAGE_USAGE_FAILED"},
        {sim::Serial(), str::WideToUtf8(local.Path()), "INSTALL_FAILED_PACKAGE_USAGE_FAILED"},  // a folder
        {sim::Serial(), str::WideToUtf8(local.Path() + L"not.apk"), "INSTALL_PARSE_FAILED_NOT_APK"},
        {"127.0.0.1:1", Apk("app_v7.apk"), "INSTALL_FAILED_DEVICE_NOTFOUND"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        char* text = lc::Install(c.serial.c_str(), c.path.c_str(), true, lc::kInstallAutomatic, &ok);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).rfind(c.message, 0), 0u) << c.path << ": " << text;
        EXPECT_FALSE(ok);
        lc::Release(text);
    }
}

namespace {

constexpr char kRoomyStorage[] = R"({"total_kb": 53687268, "free_kb": 45454936})";

// Install sessions and copies of APKs a phone still holds.
std::vector<std::wstring> Leftovers(const std::string& dir) {
    std::vector<std::wstring> found;
    for (const char* pattern : {"/data/app/vmdl*", "/data/local/tmp/*.apk"}) {
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW(sim::PhoneFile(dir, pattern).c_str(), &f);
        if (h == INVALID_HANDLE_VALUE) continue;
        do found.push_back(f.cFileName);
        while (FindNextFileW(h, &f));
        FindClose(h);
    }
    return found;
}

// A full phone, with `cmd` (APKs streamed into the session) or without (pushed first): a push is
// refused, an install and a bundle fail with the space code, and the bundle's session is abandoned
// on the phone with nothing left of it.
void FullPhone(const std::string& serial, const std::string& dir) {
    ScratchFolder local;
    ASSERT_TRUE(WriteFileText(local.Path() + L"f.bin", std::string(5000, 'f')));
    ASSERT_TRUE(sim::SetState(dir, "storage", R"({"total_kb": 53687268, "free_kb": 2})"));
    EXPECT_EQ(lc::PushFile(serial.c_str(), str::WideToUtf8(local.Path() + L"f.bin").c_str(), "/sdcard/f.bin"),
              lc::kPushRefused);
    EXPECT_FALSE(FileExists(sim::PhoneFile(dir, "/storage/emulated/0/f.bin")));

    bool ok = true;
    char* text = lc::Install(serial.c_str(), Apk("app_v7.apk").c_str(), true, lc::kInstallAutomatic, &ok);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "INSTALL_FAILED_INSUFFICIENT_STORAGE");
    EXPECT_FALSE(ok);
    lc::Release(text);

    std::string base = Apk("app_v7.apk"), split = Apk("app_v5.apk");
    const char* apks[] = {base.c_str(), split.c_str()};
    ok = true;
    text = lc::InstallBundle(serial.c_str(), apks, 2, lc::kInstallAutomatic, &ok);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "INSTALL_FAILED_INSUFFICIENT_STORAGE");
    EXPECT_FALSE(ok);
    lc::Release(text);
    EXPECT_EQ(Leftovers(dir), std::vector<std::wstring>());
    EXPECT_FALSE(Has(Packages(serial), "com.example.app"));
    ASSERT_TRUE(sim::SetState(dir, "storage", kRoomyStorage));
}

// A file of `size` zero bytes, made at once.
bool BigFile(const std::wstring& path, LONGLONG size) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = size;
    bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

LONGLONG SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return -1;
    return ((LONGLONG)d.nFileSizeHigh << 32) | d.nFileSizeLow;
}

// The session file a streamed install is writing, once it has bytes.
bool StreamedBytesArrived(const std::string& dir) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(sim::PhoneFile(dir, "/data/app/vmdl*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return SizeOf(sim::PhoneFile(dir, "/data/app/") + f.cFileName + L"\\base.apk") > 0;
}

}  // namespace

TEST_F(SimEngine, AFullPhoneGivesTheSpaceCodeWithCmd) { FullPhone(sim::Serial(), sim::PhoneDir()); }

TEST_F(SimEngine, AFullPhoneGivesTheSpaceCodeWithoutCmd) {
    sim::ExtraPhone phone(kNoCmdPhonePort, "--no-cmd --sdk 23");
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(phone.Connect());
    FullPhone(phone.Serial(), phone.Dir());
}

// The phone unplugged while a large push, then a large streamed install, is under way: each call
// ends, the phone keeps no half file nor session, and once plugged in again it takes the next
// push. The push ends with the broken link's code; the streamed install says only that no verdict
// came (within its stall bound, ten times the stall timeout).
TEST_F(SimEngine, APhoneUnpluggedDuringALargePushOrInstall) {
    const std::string serial = sim::Serial(), dir = sim::PhoneDir(), port = serial.substr(10);
    const std::string server = std::to_string(sim::ServerPort());
    lc::SetStallTimeout(5000);  // the install's bound: 50 s
    ScratchFolder local;
    std::wstring big = local.Path() + L"big.apk";
    ASSERT_TRUE(BigFile(big, 512LL << 20));
    const std::string bigU = str::WideToUtf8(big);
    const std::wstring landed = sim::PhoneFile(dir, "/storage/emulated/0/big.bin");

    struct Case {
        const char* what;
        std::function<bool()> started;  // the phone has some of the bytes
        std::function<std::string()> run;
    } cases[] = {
        {"push", [&] { return SizeOf(landed) > 0; },
         [&] { return std::to_string(lc::PushFile(serial.c_str(), bigU.c_str(), "/sdcard/big.bin")); }},
        {"streamed install", [&] { return StreamedBytesArrived(dir); },
         [&] {
             bool ok = true;
             char* text = lc::Install(serial.c_str(), bigU.c_str(), true, lc::kInstallAutomatic, &ok);
             std::string out = text ? text : "(null)";
             lc::Release(text);
             return ok ? "ok?" : out;
         }},
    };
    const std::string expected[] = {std::to_string(lc::kPushBroken), "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE"};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::atomic<bool> done{false};
        std::string result;
        std::thread call([&] {
            result = c.run();
            done = true;
        });
        bool started = testing_support::WaitUntil(c.started, 60000);
        int unplugged = sim::Script("disconnect " + server + " " + port);
        bool ended = testing_support::WaitUntil([&] { return done.load(); }, 60000);
        call.join();  // ended, or its stall bound ends it
        EXPECT_TRUE(started);
        EXPECT_EQ(unplugged, 0);
        EXPECT_TRUE(ended) << "the call waited past the unplugging";
        EXPECT_EQ(result, expected[i]);
        ASSERT_EQ(sim::Script("connect " + server + " " + port), 0);
        EXPECT_TRUE(testing_support::WaitUntil([&] { return !FileExists(landed) && Leftovers(dir).empty(); }, 10000));
    }
    ASSERT_TRUE(WriteFileText(local.Path() + L"small.txt", "after"));
    EXPECT_EQ(lc::PushFile(serial.c_str(), str::WideToUtf8(local.Path() + L"small.txt").c_str(), "/sdcard/after.txt"),
              lc::kPushOk);
    EXPECT_EQ(ReadFileText(sim::PhoneFile(dir, "/storage/emulated/0/after.txt")), "after");
}
