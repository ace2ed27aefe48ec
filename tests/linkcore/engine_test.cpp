// linkcore.dll against the fake adb server: tracking, shell services, install, uninstall, push.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/md5.h"
#include "base/strings.h"
#include "linkcore/linkcore.h"
#include "tests/adb_fake/fake_adb.h"
#include "tests/support/test_support.h"

namespace lc = zum::linkcore;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;
using testing_support::WriteFileText;

namespace {

constexpr DWORD kWait = 10000;

// Records the engine's device callbacks.
struct Events {
    std::mutex lock;
    std::vector<lc::DeviceInfo> list;

    static void Callback(lc::DeviceInfo info, void* context) {
        auto* self = static_cast<Events*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        self->list.push_back(info);
    }
    // Waits for an event of `serial` with the given flags, after the first `from` events.
    bool WaitFor(const std::string& serial, bool attached, bool ready, size_t from = 0) {
        return WaitUntil([&] {
            std::lock_guard<std::mutex> hold(lock);
            for (size_t i = from; i < list.size(); ++i) {
                if (serial == list[i].device_id && list[i].attached == attached && list[i].ready == ready) return true;
            }
            return false;
        }, kWait);
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return list.size();
    }
};

class LinkcoreEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(adb.Reset()) << "fake adb server on port " << adb.Port();
        lc::SetStallTimeout(30000);
    }
    void TearDown() override { lc::StopListenDeviceEvent(); }

    void Listen() { lc::StartListenDeviceEvent(Events::Callback, "zedo", "00112233445566778899aabbccddeeff", &events); }

    FakeAdb adb;
    Events events;
};

std::string FileMd5(const std::string& bytes) { return Md5Hex(bytes.data(), bytes.size()); }

}  // namespace

TEST_F(LinkcoreEngine, ReportsAttachReadyAndLeave) {
    Listen();
    ASSERT_TRUE(adb.SetDevice("SER1", "unauthorized"));
    ASSERT_TRUE(events.WaitFor("SER1", true, false));
    ASSERT_TRUE(adb.SetDevice("SER1", "device", "Pixel_5"));
    ASSERT_TRUE(events.WaitFor("SER1", true, true));
    ASSERT_TRUE(adb.Remove("SER1"));
    ASSERT_TRUE(events.WaitFor("SER1", false, false));

    std::lock_guard<std::mutex> hold(events.lock);
    ASSERT_EQ(events.list.size(), 3u);  // one call per change, no repeats
    const lc::DeviceInfo& ready = events.list[1];
    EXPECT_STREQ(ready.serial, "SER1");
    EXPECT_STREQ(ready.description, "Pixel_5");
}

TEST_F(LinkcoreEngine, ServerRestartReportsPhonesGoneThenBack) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    Listen();
    ASSERT_TRUE(events.WaitFor("SER1", true, true));
    size_t before = events.Count();
    ASSERT_TRUE(adb.Restart());
    ASSERT_TRUE(events.WaitFor("SER1", false, false, before));
    ASSERT_TRUE(events.WaitFor("SER1", true, true, before + 1));
    EXPECT_GE(adb.TrackCount(), 2);
}

TEST_F(LinkcoreEngine, StopEndsCallbacks) {
    Listen();
    lc::StopListenDeviceEvent();
    size_t seen = events.Count();
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    Sleep(300);  // a tracker still running would report the phone by now
    EXPECT_EQ(events.Count(), seen);
}

TEST_F(LinkcoreEngine, ConnectDeviceReconnectsOnlyOfflinePhones) {
    ASSERT_TRUE(adb.SetDevice("OFF1", "offline"));
    ASSERT_TRUE(adb.SetDevice("UNA1", "unauthorized"));
    lc::ConnectDevice("UNA1", nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 0);
    lc::ConnectDevice("OFF1", nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 1);
    lc::ConnectDevice("NOPE", nullptr, nullptr, nullptr);
    lc::ConnectDevice(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(adb.ReconnectCount(), 1);
}

TEST_F(LinkcoreEngine, BatteryQueryAndPackages) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    adb.SetBattery("SER1", 77);
    adb.SetPackage("SER1", "com.example.one", 3);
    adb.SetPackage("SER1", "com.example.two", 4);
    adb.SetAnswer("SER1", "getprop ro.build.version.sdk", "33\r\n  \n");

    EXPECT_EQ(lc::BatteryLevel("SER1"), 77);
    EXPECT_EQ(lc::BatteryLevel("NOPE"), 0);

    char* sdk = lc::QueryData("SER1", "shell:getprop ro.build.version.sdk");
    ASSERT_NE(sdk, nullptr);
    EXPECT_STREQ(sdk, "33\r\n  \n");  // nothing stripped
    lc::ReleaseArray(sdk);
    EXPECT_EQ(lc::QueryData("NOPE", "shell:true"), nullptr);

    lc::PackageList* list = lc::FetchPackages("SER1", true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->names[0], "com.example.one");
    EXPECT_STREQ(list->names[1], "com.example.two");
    EXPECT_EQ(list->names[2], nullptr);
    lc::Release(list);
    EXPECT_EQ(lc::FetchPackages("NOPE", true), nullptr);
}

TEST_F(LinkcoreEngine, InstallPushesRunsPmAndCleansUp) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ScratchFolder dir;
    std::string apk(300 * 1024 + 17, 'k');
    ASSERT_TRUE(WriteFileText(dir.Path() + L"游戏.apk", apk));
    std::string path = str::WideToUtf8(dir.Path() + L"游戏.apk");

    struct Case {
        lc::AdbInstallLocation location;
        const char* pmOutput;
        bool ok;
        const char* message;
        std::vector<std::string> flags;
    } cases[] = {
        {lc::kInstallExternal, "\tpkg: x\r\nSuccess\r\n", true, "Success", {"-r", "-s"}},
        {lc::kInstallInternal, "Failure [INSTALL_FAILED_INVALID_APK]\n", false, "INSTALL_FAILED_INVALID_APK", {"-r", "-f"}},
        {lc::kInstallAutomatic, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", false,
         "INSTALL_FAILED_INSUFFICIENT_STORAGE", {"-r"}},
    };
    for (const Case& c : cases) {
        adb.Reset();
        adb.SetDevice("SER1", "device");
        adb.SetPmResult("SER1", c.pmOutput);
        bool ok = !c.ok;
        char* text = lc::Install("SER1", path.c_str(), true, c.location, &ok);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.message);
        EXPECT_EQ(ok, c.ok);
        lc::Release(text);

        FakeAdb::ShellCall pm;
        bool removed = false;
        for (const auto& call : adb.ShellLog()) {
            if (call.argv.size() > 2 && call.argv[0] == "pm") pm = call;
            if (call.argv.size() == 3 && call.argv[0] == "rm" && call.argv[2] == pm.argv.back()) removed = true;
        }
        ASSERT_GE(pm.argv.size(), 3u);
        std::vector<std::string> flags(pm.argv.begin() + 2, pm.argv.end() - 1);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(pm.argv.back().rfind("/data/local/tmp/", 0), 0u) << pm.argv.back();
        EXPECT_TRUE(removed);
        EXPECT_TRUE(adb.Files("SER1").empty());  // the temporary copy is gone
    }
}

TEST_F(LinkcoreEngine, InstallFailuresNameTheirCause) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ASSERT_TRUE(adb.SetDevice("OFF1", "offline"));
    ScratchFolder dir;
    ASSERT_TRUE(WriteFileText(dir.Path() + L"a.apk", "apk"));
    std::string apk = str::WideToUtf8(dir.Path() + L"a.apk");
    std::string missing = str::WideToUtf8(dir.Path() + L"missing.apk");
    struct Case {
        const char* serial;
        std::string path;
        const char* message;
    } cases[] = {
        {"SER1", missing, "INSTALL_FAILED_PACKAGE_USAGE_FAILED"},
        {"NOPE", apk, "INSTALL_FAILED_DEVICE_NOTFOUND"},
        {"OFF1", apk, "INSTALL_FAILED_DEVICE_OFFLINE"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        char* text = lc::Install(c.serial, c.path.c_str(), true, lc::kInstallExternal, &ok);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.message) << c.serial;
        EXPECT_FALSE(ok);
        lc::Release(text);
    }
}

TEST_F(LinkcoreEngine, UninstallQuotesThePackageName) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    adb.SetPackage("SER1", "com.example.app", 1);
    EXPECT_TRUE(lc::Uninstall("SER1", "com.example.app"));
    EXPECT_FALSE(lc::Uninstall("SER1", "com.example.app"));  // already gone: pm says Failure
    const char* hostile = "x; reboot; echo 'y' $(id) `id` | cat && true";
    EXPECT_FALSE(lc::Uninstall("SER1", hostile));
    EXPECT_FALSE(lc::Uninstall("NOPE", "com.example.app"));

    std::vector<FakeAdb::ShellCall> log = adb.ShellLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[2].operators) << log[2].command;
    EXPECT_EQ(log[2].argv, (std::vector<std::string>{"pm", "uninstall", hostile}));
}

TEST_F(LinkcoreEngine, PushFolderKeepsRelativePathsAndNames) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ScratchFolder dir;
    std::wstring root = dir.Path() + L"数据包";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\子目录").c_str(), nullptr);
    CreateDirectoryW((root + L"\\empty").c_str(), nullptr);
    struct File {
        std::wstring rel;
        std::string remote;
        std::string bytes;
    } files[] = {
        {L"\\a.bin", "/sdcard/Android/obb/a.bin", std::string(200 * 1024 + 3, 'a')},  // several DATA chunks
        {L"\\子目录\\文件 1.txt", "/sdcard/Android/obb/子目录/文件 1.txt", "hello"},
        {L"\\zero", "/sdcard/Android/obb/zero", ""},
    };
    for (const File& f : files) ASSERT_TRUE(WriteFileText(root + f.rel, f.bytes));

    EXPECT_EQ(lc::PushFile("SER1", str::WideToUtf8(root).c_str(), "/sdcard/Android/obb/"), lc::kPushOk);
    auto pushed = adb.Files("SER1");
    ASSERT_EQ(pushed.size(), 3u);
    for (const File& f : files) {
        ASSERT_TRUE(pushed.count(f.remote)) << f.remote;
        EXPECT_EQ(pushed[f.remote].size, f.bytes.size());
        EXPECT_EQ(pushed[f.remote].md5, FileMd5(f.bytes));
    }

    // A single file goes to the path given.
    EXPECT_EQ(lc::PushFile("SER1", str::WideToUtf8(root + L"\\子目录\\文件 1.txt").c_str(), "/sdcard/视频.txt"),
              lc::kPushOk);
    EXPECT_EQ(adb.Files("SER1")["/sdcard/视频.txt"].md5, FileMd5("hello"));
}

TEST_F(LinkcoreEngine, PushFailuresReturnTheirCodes) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ASSERT_TRUE(adb.RefusePath("SER1", "/system/"));
    ScratchFolder dir;
    ASSERT_TRUE(WriteFileText(dir.Path() + L"f.txt", "x"));
    std::string file = str::WideToUtf8(dir.Path() + L"f.txt");
    std::string missing = str::WideToUtf8(dir.Path() + L"missing");
    struct Case {
        const char* device;
        std::string local;
        const char* remote;
        int code;
    } cases[] = {
        {"SER1", file, "/system/f.txt", lc::kPushRefused},
        {"SER1", missing, "/sdcard/f.txt", lc::kPushLocalMissing},
        {"NOPE", file, "/sdcard/f.txt", lc::kPushNoDevice},
        {"SER1", file, "", lc::kPushBadArgument},
    };
    for (const Case& c : cases) EXPECT_EQ(lc::PushFile(c.device, c.local.c_str(), c.remote), c.code) << c.remote;
}

// Files stream out without waiting for each verdict: a refusal in the middle of a long folder
// must still end the push as refused, and the files that arrived must be whole.
TEST_F(LinkcoreEngine, PushFolderStopsAtARefusedFile) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ASSERT_TRUE(adb.RefusePath("SER1", "/sdcard/many/f150"));
    ScratchFolder dir;
    std::wstring root = dir.Path() + L"many";
    CreateDirectoryW(root.c_str(), nullptr);
    const std::string bytes(20000, 'z');  // 300 files: several megabyte writes
    for (int i = 100; i < 400; ++i) ASSERT_TRUE(WriteFileText(root + L"\\f" + std::to_wstring(i), bytes));

    EXPECT_EQ(lc::PushFile("SER1", str::WideToUtf8(root).c_str(), "/sdcard/many"), lc::kPushRefused);
    auto pushed = adb.Files("SER1");
    for (auto& [remote, file] : pushed) EXPECT_EQ(file.md5, FileMd5(bytes)) << remote;
    EXPECT_FALSE(pushed.count("/sdcard/many/f150"));

    EXPECT_EQ(lc::PushFile("SER1", str::WideToUtf8(root).c_str(), "/sdcard/all"), lc::kPushOk);
    EXPECT_EQ(adb.Files("SER1").size(), pushed.size() + 300);
}

TEST_F(LinkcoreEngine, AHangingPhoneFailsWithinTheStallBound) {
    ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    ASSERT_TRUE(adb.Hang("SER1", "dumpsys"));
    lc::SetStallTimeout(500);
    EXPECT_EQ(lc::BatteryLevel("SER1"), 0);
    EXPECT_EQ(lc::QueryData("SER1", "shell:dumpsys package"), nullptr);
}

TEST_F(LinkcoreEngine, NoServerMeansNoPhones) {
    SetEnvironmentVariableA("ANDROID_ADB_SERVER_PORT", "1");  // nothing listens there
    Listen();
    EXPECT_EQ(lc::BatteryLevel("SER1"), 0);
    EXPECT_EQ(lc::FetchPackages("SER1", true), nullptr);
    EXPECT_EQ(lc::PushFile("SER1", "C:\\windows\\win.ini", "/sdcard/x"), lc::kPushNoServer);
    lc::StopListenDeviceEvent();
    EXPECT_EQ(events.Count(), 0u);
}
