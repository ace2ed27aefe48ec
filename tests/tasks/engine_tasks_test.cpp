// The tasks with the real engine, against the fake adb server: the shell commands and pushes that
// reach the phone.
#include <gtest/gtest.h>

#include "tests/adb_fake/fake_adb.h"
#include "tests/support/test_support.h"
#include "tests/tasks/task_test_support.h"
#include "tests/tasks/zip_fixture.h"
#include "transfer/app_install_task.h"
#include "transfer/game_install_task.h"
#include "transfer/install_reason.h"
#include "transfer/video_install_task.h"

using testing_support::ScratchFolder;

namespace {

// Each test starts from a reset fake adb server with one device SER1 online, and a scratch folder
// holding the config.ini the tasks read.
struct EngineTasks : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(adb.Reset());
        ASSERT_TRUE(adb.SetDevice("SER1", "device"));
    }
    // The "pm ..." commands the phone ran, in order.
    std::vector<std::string> PmCommands() {
        std::vector<std::string> out;
        for (const auto& call : adb.ShellLog()) {
            // Each entry is the pm subcommand and its last argument, so pm install -f X gives
            // "install X".
            if (call.argv.size() >= 2 && call.argv[0] == "pm") out.push_back(call.argv[1] + " " + call.argv.back());
        }
        return out;
    }
    FakeAdb adb;
    ScratchFolder dir;
    // Declared after dir, and members are built in declaration order, so the folder exists when
    // the section is made.
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    ResultCollector results;
    ConnectedPhone phone{"SER1", "SER1"};
};

}  // namespace

TEST_F(EngineTasks, AppInstallInPhoneMemoryReportsTheStorageReason) {
    std::wstring apk = dir.Path() + L"app.apk";
    // The fixture APK is copied into the scratch folder so the task works on a file of its own.
    ASSERT_TRUE(testing_support::WriteFileText(apk, testing_support::ReadFileText(FIXTURE_APK)));
    settings.setString(L"installmethod", L"4");
    // The fake's pm answer on SER1 is this insufficient-storage failure line.
    ASSERT_TRUE(adb.SetPmResult("SER1", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n"));
    AppInstallTask("a1", apk, "com.example.fixturegame", results.Window(), settings).Run();
    const std::vector<Posted>& posted = results.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].install.success);
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"空间不足");
    bool internal = false;
    // Keeps the result of the last pm install seen, so it is that command whose " -f " is checked.
    for (const auto& call : adb.ShellLog()) {
        if (call.command.find("pm install") != std::string::npos) internal = call.command.find(" -f ") != std::string::npos;
    }
    EXPECT_TRUE(internal) << "installmethod 4 asks for phone memory";
    EXPECT_EQ(PmCommands().size(), 1u);  // no uninstall, no second attempt
}

TEST_F(EngineTasks, GameDataFallsBackToTheDataPathThenTheAppInstalls) {
    // SDK level 19 plus a refused /mnt/shell obb path force the fallback; the obb must still end
    // up under /sdcard/Android/obb.
    ASSERT_TRUE(adb.SetAnswer("SER1", "getprop ro.build.version.sdk", "19\n"));
    ASSERT_TRUE(adb.RefusePath("SER1", "/mnt/shell/emulated/obb"));
    std::wstring archive = dir.Path() + L"g.zip";
    ASSERT_TRUE(WriteZip(archive, {{"application.apk", testing_support::ReadFileText(FIXTURE_APK)},
                                   {"com.example.fixturegame/main.3.obb", std::string(100000, 'o')}}));
    GameInstallTask task(archive, "g1", "com.example.fixturegame", L"/sdcard/Android/obb/com.example.fixturegame/",
                         results.Window(), settings, dir.Path());
    EXPECT_EQ(task.Run(), 0);
    const std::vector<Posted>& posted = results.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].install.success) << posted[0].install.message;
    auto files = adb.Files("SER1");
    ASSERT_TRUE(files.count("/sdcard/Android/obb/com.example.fixturegame/main.3.obb"));
    EXPECT_EQ(files["/sdcard/Android/obb/com.example.fixturegame/main.3.obb"].size, 100000u);
    std::vector<std::string> pm = PmCommands();
    ASSERT_EQ(pm.size(), 1u);
    // rfind from position 0 checks that the command starts with "install ".
    EXPECT_EQ(pm[0].rfind("install ", 0), 0u);
    // The task's work folder is gone once the run has ended.
    EXPECT_FALSE(testing_support::FileExists(task.WorkFolder()));
}

TEST_F(EngineTasks, VideoLandsInTheConfiguredFolder) {
    std::wstring clip = dir.Path() + L"clip.mp4";
    ASSERT_TRUE(testing_support::WriteFileText(clip, std::string(5000, 'v')));
    settings.setString(L"videopushto", L"/sdcard/movies");
    VideoInstallTask("v1", clip, results.Window(), settings).Run();
    const std::vector<Posted>& posted = results.Drain();
    ASSERT_EQ(posted.size(), 1u);
    // The single posted message carries the value 0.
    EXPECT_EQ(posted[0].value, 0);
    auto files = adb.Files("SER1");
    // The file keeps its name and lands in the folder set by videopushto.
    ASSERT_TRUE(files.count("/sdcard/movies/clip.mp4"));
    EXPECT_EQ(files["/sdcard/movies/clip.mp4"].size, 5000u);
}
