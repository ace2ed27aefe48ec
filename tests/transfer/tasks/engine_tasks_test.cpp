// The tasks with the real engine, through Debian's adb server and the simulated phone: what the
// phone ends up holding, and the reasons shown when its package manager refuses.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "base/log.h"
#include "tests/adb_sim/sim_phone.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/app_install_task.h"
#include "transfer/game_install_task.h"
#include "transfer/install_reason.h"
#include "transfer/video_install_task.h"

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

// The phone's storage as seen from here: "/sdcard/x" is "<phone dir>\fs\storage\emulated\0\x".
std::wstring OnPhone(const std::string& path) {
    return sim::HostPath(std::string(getenv("MINIZUM_SIM_PHONE_DIR")) + "/fs" + path);
}
std::wstring OnSdcard(const std::string& path) { return OnPhone("/storage/emulated/0" + path); }

struct EngineTasks : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(sim::Serial().empty()) << "run under the adb_sim fixture";
        ASSERT_TRUE(sim::WaitState(sim::Serial(), "device"));
        ASSERT_TRUE(state.Set("install_failure", Json::Value()));
    }
    void TearDown() override { state.Set("install_failure", Json::Value()); }
    Json::Value Package(const char* name) { return state.Read()["packages"][name]; }

    sim::State state;
    ScratchFolder dir;
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    ResultCollector results;
    ConnectedPhone phone{sim::Serial().c_str(), sim::Serial().c_str()};
};

}  // namespace

TEST_F(EngineTasks, AppInstallsInPhoneMemoryAndRefusalsShowWhatToDo) {
    std::wstring apk = dir.Path() + L"app.apk";
    ASSERT_TRUE(testing_support::WriteFileText(apk, ReadFileText(FIXTURE_APK)));
    settings.setString(L"installmethod", L"4");
    AppInstallTask("a1", apk, "com.example.fixturegame", results.Window(), TestMonitor(), settings).Run();
    ASSERT_EQ(results.Drain().size(), 1u);
    EXPECT_TRUE(results.Drain()[0].install.success) << results.Drain()[0].install.message;
    EXPECT_EQ(Package("com.example.fixturegame")["installLocation"].asString(), "internal");

    // The phone refuses, with its package manager's own words.
    struct Case {
        const char* failure;
        const wchar_t* reason;
    } cases[] = {
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", L"空间不足"},
        {"INSTALL_FAILED_USER_RESTRICTED", L"手机禁止了USB安装，请在手机设置中打开“USB安装”，并在手机弹出的提示中允许安装"},
        {"INSTALL_FAILED_VERIFICATION_FAILURE", L"手机验证应用未通过，请在手机开发者选项中关闭“通过USB验证应用”后重试"},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
        {"INSTALL_FAILED_NO_MATCHING_ABIS", L"此应用不适用于这部手机的处理器，无法安装"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(state.Set("install_failure", c.failure));
        results.Clear();
        AppInstallTask("a1", apk, "com.example.fixturegame", results.Window(), TestMonitor(), settings).Run();
        const std::vector<Posted>& posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u) << c.failure;
        EXPECT_FALSE(posted[0].install.success) << c.failure;
        EXPECT_NE(posted[0].install.message.find(c.failure), std::string::npos) << posted[0].install.message;
        EXPECT_EQ(InstallFailureReason(posted[0].install.message), c.reason) << c.failure;
    }
}

// The same reasons when the phone itself finds the fault, with no switch thrown: an update signed
// by another key, an APK with no signature, native code for no processor of the phone, and a
// phone too full for the app. The update keeps the installed app as it was.
TEST_F(EngineTasks, RefusalsThePhoneFindsItselfShowTheirReasons) {
    auto engineApk = [](const char* name) { return std::wstring(LINKCORE_APKS_DIR) + str::Utf8ToWide(name); };
    struct Case {
        const char* apk;
        const char* package;
        Json::Value freeKb;  // the phone's free space for this case, null: as it is
        const char* code;
        const wchar_t* reason;
    } cases[] = {
        {"app_v7.apk", "com.example.app", Json::Value(), nullptr, nullptr},
        {"app_v9_other_key.apk", "com.example.app", Json::Value(), "INSTALL_FAILED_UPDATE_INCOMPATIBLE",
         L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
        {"app_v9_unsigned.apk", "com.example.app", Json::Value(), "INSTALL_PARSE_FAILED_NO_CERTIFICATES",
         L"安装包没有签名，手机拒绝安装，请重新下载"},
        {"native_mips.apk", "com.example.native", Json::Value(), "INSTALL_FAILED_NO_MATCHING_ABIS",
         L"此应用不适用于这部手机的处理器，无法安装"},
        {"newsdk.apk", "com.example.newsdk", Json::Value(1), "INSTALL_FAILED_INSUFFICIENT_STORAGE", L"空间不足"},
    };
    Json::Value storage = state.Read()["storage"];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apk);
        Json::Value room = storage;
        if (!c.freeKb.isNull()) room["free_kb"] = c.freeKb;
        ASSERT_TRUE(state.Set("storage", room));
        results.Clear();
        AppInstallTask("a1", engineApk(c.apk), c.package, results.Window(), TestMonitor(), settings).Run();
        const std::vector<Posted>& posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u);
        if (!c.code) {
            EXPECT_TRUE(posted[0].install.success) << posted[0].install.message;
            continue;
        }
        EXPECT_FALSE(posted[0].install.success);
        EXPECT_EQ(posted[0].install.message.rfind(c.code, 0), 0u) << posted[0].install.message;
        EXPECT_EQ(InstallFailureReason(posted[0].install.message), c.reason);
    }
    ASSERT_TRUE(state.Set("storage", storage));
    EXPECT_EQ(Package("com.example.app")["versionCode"].asInt(), 7);
    EXPECT_TRUE(Package("com.example.native").isNull());
    EXPECT_TRUE(Package("com.example.newsdk").isNull());
}

// The phone answers INSTALL_FAILED_INVALID_APK: the app on the phone is removed and the install
// tried again only when the APK itself is the package the link names. An APK of another package
// (or a name no package can have) removes nothing: the app stays, the install fails with the
// phone's reason, and the log says what was refused.
TEST_F(EngineTasks, InvalidApkRemovesOnlyTheAppTheApkIs) {
    zlog::SetFolder(dir.Path() + L"log\\");
    std::wstring own = dir.Path() + L"app.apk";
    ASSERT_TRUE(testing_support::WriteFileText(own, ReadFileText(FIXTURE_APK)));
    const char* victim = "com.example.fixturegame";
    struct Case {
        std::wstring apk;
        std::string pn;
        bool removed;
    } cases[] = {
        {HOSTILE_DIR L"\\decoy.apk", victim, false},               // the APK is com.example.decoy
        {HOSTILE_DIR L"\\apk_traversal.apk", "../../../zzsentinel", false},
        {own, victim, true},                                         // the APK is the app: removed, tried again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pn + " " + Utf8(c.apk));
        ASSERT_TRUE(state.Set("install_failure", Json::Value()));
        results.Clear();
        AppInstallTask("a1", own, victim, results.Window(), TestMonitor(), settings).Run();  // the app is on the phone
        ASSERT_TRUE(results.Drain().size() == 1u && results.Drain()[0].install.success);
        ASSERT_TRUE(Package(victim).isObject());

        ASSERT_TRUE(state.Set("install_failure", "INSTALL_FAILED_INVALID_APK"));
        results.Clear();
        AppInstallTask("a2", c.apk, c.pn, results.Window(), TestMonitor(), settings).Run();
        const std::vector<Posted>& posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FALSE(posted[0].install.success);
        EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"安装包异常");
        EXPECT_EQ(Package(victim).isObject(), !c.removed);
    }
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("refused: uninstall of com.example.fixturegame before a second install"), std::string::npos) << log;
    EXPECT_NE(log.find("the APK is the package com.example.decoy"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: uninstall of \"../../../zzsentinel\""), std::string::npos) << log;
}

TEST_F(EngineTasks, VideoLandsInTheConfiguredFolder) {
    std::wstring clip = dir.Path() + L"clip.mp4";
    ASSERT_TRUE(testing_support::WriteFileText(clip, std::string(5000, 'v')));
    settings.setString(L"videopushto", L"/sdcard/movies");
    VideoInstallTask("v1", clip, results.Window(), TestMonitor(), settings).Run();
    const std::vector<Posted>& posted = results.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value, 0);
    EXPECT_EQ(ReadFileText(OnSdcard("/movies/clip.mp4")), std::string(5000, 'v'));
    // The phone's media scanner was asked for it, the path as one quoted word.
    Json::Value broadcasts = state.Read()["broadcasts"];
    ASSERT_FALSE(broadcasts.empty());
    EXPECT_EQ(broadcasts[broadcasts.size() - 1]["action"].asString(), "android.intent.action.MEDIA_SCANNER_SCAN_FILE");
    EXPECT_EQ(broadcasts[broadcasts.size() - 1]["data"].asString(), "file:///sdcard/movies/clip.mp4");

    // A phone that refuses the scan keeps the file; the copy counts, and the log says why.
    ASSERT_TRUE(state.Set("broadcast_failure", "Security exception: Permission Denial: not allowed"));
    std::wstring other = dir.Path() + L"it's a clip.mp4";
    ASSERT_TRUE(testing_support::WriteFileText(other, "VV"));
    results.Clear();
    VideoInstallTask("v2", other, results.Window(), TestMonitor(), settings).Run();
    state.Set("broadcast_failure", Json::Value());
    const std::vector<Posted>& refused = results.Drain();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].value, 0);
    EXPECT_EQ(ReadFileText(OnSdcard("/movies/it's a clip.mp4")), "VV");
    EXPECT_TRUE(testing_support::LogHasLine("media scan of /sdcard/movies/it's a clip.mp4", "Permission Denial"));
}
