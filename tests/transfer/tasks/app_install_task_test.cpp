/*
 * Runs AppInstallTask against a fake engine that logs every command in EngineLog and answers
 * installs from a scripted list. Results are collected from the window the task posts to. In each
 * test a task posts one WM_INSTALL_DONE with its id, package name, success flag and message. The
 * tests cover the failure without a phone, the install location from the Global section of
 * config.ini, the single uninstall-and-retry after INSTALL_FAILED_INVALID_APK, and the threaded
 * start through GeneralThreadBase.
 */
#include "transfer/app_install_task.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "shell/messages.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "transfer/install_reason.h"

using testing_support::ScratchFolder;

namespace {

struct AppInstall : ::testing::Test {
    // Clears the fake engine's answers and log, so each test sees only its own commands.
    void SetUp() override { FakeEngineReset(); }
    IniSection Settings() { return IniSection(dir.Path() + L"config.ini", L"Global"); }
    // The non-ASCII name checks that the path reaches the engine as UTF-8, as the expected log
    // line built with Utf8 shows.
    std::wstring Apk() { return dir.Path() + L"地图.apk"; }
    // Runs a task on this thread and returns everything it posted.
    std::vector<Posted> RunTask() {
        results.Clear();
        AppInstallTask task("id1", Apk(), "com.example.maps", results.Window(), TestMonitor(), Settings());
        EXPECT_EQ(task.Run(), 0);
        return results.Drain();
    }
    ScratchFolder dir;
    ResultCollector results;
};

}  // namespace

TEST_F(AppInstall, WithoutAPhoneFailsAsDeviceNotFound) {
    // With no phone the task posts a failure and sends no command, so the engine log stays empty.
    DisconnectPhone();
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_INSTALL_DONE);
    EXPECT_EQ(posted[0].id, "id1");
    EXPECT_EQ(posted[0].install.pn, "com.example.maps");
    EXPECT_FALSE(posted[0].install.success);
    // InstallFailureReason maps the raw message to the text shown to the user.
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"请连接手机");
    EXPECT_EQ(EngineLog(), "");
}

TEST_F(AppInstall, InstallsAtTheConfiguredLocation) {
    ConnectedPhone phone;
    // The 3-byte file shows up as "file:3" in the engine log.
    testing_support::WriteFileText(Apk(), "APK");
    struct Case {
        const wchar_t* setting;  // null: no key
        int location;
    } cases[] = {{nullptr, 2}, {L"0", 0}, {L"4", 4}, {L"2", 2}};
    for (const Case& c : cases) {
        // The config is deleted each round so that a key from an earlier case does not reach the
        // no-key case.
        DeleteFileW((dir.Path() + L"config.ini").c_str());
        if (c.setting) Settings().setString(L"installmethod", c.setting);
        FakeEngineReset();
        std::vector<Posted> posted = RunTask();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_TRUE(posted.back().install.success);
        EXPECT_EQ(posted.back().install.message, "Success");
        EXPECT_EQ(EngineLog(), "install SER1 " + Utf8(Apk()) + " file:3 replace=1 location=" + std::to_string(c.location) + "\n");
    }
}

// The phone refuses the APK as it stands: the app it is gets removed and the install tried once
// more, but only when the APK (as our aapt reads it) is the package the link names.
TEST_F(AppInstall, InvalidApkAloneRemovesTheAppItIsAndTriesOnceMore) {
    ConnectedPhone phone;
    zlog::SetFolder(dir.Path());
    const std::string fixture = "com.example.fixturegame";
    std::wstring apk = dir.Path() + L"地图.apk";
    ASSERT_TRUE(CopyFileW(FIXTURE_APK, apk.c_str(), FALSE));
    // answers lists one reply per install attempt, separated by '|'. retried says whether an
    // uninstall command was sent.
    struct Case {
        const char* answers;
        std::wstring apk;
        std::string pn;
        bool retried;
        bool success;
        const char* message;
    } cases[] = {
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", apk, fixture, true, true, "Success"},
        {"0:INSTALL_FAILED_INVALID_APK|0:", apk, fixture, true, false, "INSTALL_FAILED_INVALID_APK"},
        {"0:INSTALL_FAILED_INVALID_APK|0:INSTALL_FAILED_INSUFFICIENT_STORAGE", apk, fixture, true, false,
         "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        // Only the exact text retries.
        {"0:Failure [INSTALL_FAILED_INVALID_APK]", apk, fixture, false, false, "Failure [INSTALL_FAILED_INVALID_APK]"},
        {"0:", apk, fixture, false, false, ""},
        // The link names another app than the APK is: that app stays on the phone.
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", apk, "com.example.maps", false, false, "INSTALL_FAILED_INVALID_APK"},
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", HOSTILE_DIR L"\\decoy.apk", fixture, false, false,
         "INSTALL_FAILED_INVALID_APK"},
        // A name no package can have, or an APK aapt cannot read.
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", HOSTILE_DIR L"\\apk_traversal.apk", "../../../zzsentinel", false, false,
         "INSTALL_FAILED_INVALID_APK"},
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", dir.Path() + L"missing.apk", fixture, false, false,
         "INSTALL_FAILED_INVALID_APK"},
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", apk, "", false, false, "INSTALL_FAILED_INVALID_APK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answers) + " pn " + c.pn + " apk " + Utf8(c.apk));
        FakeEngineReset();
        FakeEngineSetInstallAnswers(c.answers);
        results.Clear();
        AppInstallTask task("id1", c.apk, c.pn, results.Window(), TestMonitor(), Settings());
        // The task reads the APK's package with aapt and compares it with pn. Only a match allows
        // the uninstall and the second attempt.
        task.SetAapt(testing_support::BinFolder() + L"..\\aapt.exe");
        EXPECT_EQ(task.Run(), 0);
        std::vector<Posted> posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].install.success, c.success);
        EXPECT_EQ(posted[0].install.message, c.message);
        std::string log = EngineLog();
        // A retry shows up as "uninstall" in the engine log. When it happens, it names the fixture
        // package and no other.
        EXPECT_EQ(log.find("uninstall") != std::string::npos, c.retried) << log;
        if (c.retried) EXPECT_NE(log.find("uninstall SER1 " + fixture + "\n"), std::string::npos) << log;
    }
    // The task logs a refusal for both the mismatched package name and the name no package can
    // have.
    std::string log = testing_support::ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("refused: uninstall of com.example.maps before a second install"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: uninstall of \"../../../zzsentinel\""), std::string::npos) << log;
}

TEST_F(AppInstall, OnItsOwnThreadPostsOnceAndDeletesItself) {
    ConnectedPhone phone;
    FakeEngineSetInstallAnswers("0:Failure [INSTALL_FAILED_VERSION_DOWNGRADE]");
    // The task is handed to GeneralThreadBase on the heap, and the test does not delete it.
    // WaitFor(1) waits for its single post.
    ASSERT_TRUE(GeneralThreadBase::Start(new AppInstallTask("id2", Apk(), "com.example.maps", results.Window(), TestMonitor(), Settings())));
    std::vector<Posted> posted = results.WaitFor(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, "id2");
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"手机上已有更新版本");
}
