#include "transfer/app_install_task.h"

#include <gtest/gtest.h>

#include "shell/messages.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "transfer/install_reason.h"

using testing_support::ScratchFolder;

namespace {

struct AppInstall : ::testing::Test {
    void SetUp() override { FakeEngineReset(); }
    IniSection Settings() { return IniSection(dir.Path() + L"config.ini", L"Global"); }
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
    DisconnectPhone();
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_INSTALL_DONE);
    EXPECT_EQ(posted[0].id, "id1");
    EXPECT_EQ(posted[0].install.pn, "com.example.maps");
    EXPECT_FALSE(posted[0].install.success);
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"请连接手机");
    EXPECT_EQ(EngineLog(), "");
}

TEST_F(AppInstall, InstallsAtTheConfiguredLocation) {
    ConnectedPhone phone;
    testing_support::WriteFileText(Apk(), "APK");
    struct Case {
        const wchar_t* setting;  // null: no key
        int location;
    } cases[] = {{nullptr, 2}, {L"0", 0}, {L"4", 4}, {L"2", 2}};
    for (const Case& c : cases) {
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

TEST_F(AppInstall, InvalidApkAloneRemovesTheOldAppAndTriesOnceMore) {
    ConnectedPhone phone;
    struct Case {
        const char* answers;
        bool retried;
        bool success;
        const char* message;
    } cases[] = {
        {"0:INSTALL_FAILED_INVALID_APK|1:Success", true, true, "Success"},
        {"0:INSTALL_FAILED_INVALID_APK|0:", true, false, "INSTALL_FAILED_INVALID_APK"},
        {"0:INSTALL_FAILED_INVALID_APK|0:INSTALL_FAILED_INSUFFICIENT_STORAGE", true, false,
         "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        // Only the exact text retries.
        {"0:Failure [INSTALL_FAILED_INVALID_APK]", false, false, "Failure [INSTALL_FAILED_INVALID_APK]"},
        {"0:", false, false, ""},
    };
    for (const Case& c : cases) {
        FakeEngineReset();
        FakeEngineSetInstallAnswers(c.answers);
        std::vector<Posted> posted = RunTask();
        ASSERT_EQ(posted.size(), 1u) << c.answers;
        EXPECT_EQ(posted[0].install.success, c.success) << c.answers;
        EXPECT_EQ(posted[0].install.message, c.message) << c.answers;
        std::string install = "install SER1 " + Utf8(Apk()) + " missing replace=1 location=2\n";
        std::string want = c.retried ? install + "uninstall SER1 com.example.maps\n" + install : install;
        EXPECT_EQ(EngineLog(), want) << c.answers;
    }
}

TEST_F(AppInstall, OnItsOwnThreadPostsOnceAndDeletesItself) {
    ConnectedPhone phone;
    FakeEngineSetInstallAnswers("0:Failure [INSTALL_FAILED_VERSION_DOWNGRADE]");
    ASSERT_TRUE(GeneralThreadBase::Start(new AppInstallTask("id2", Apk(), "com.example.maps", results.Window(), TestMonitor(), Settings())));
    std::vector<Posted> posted = results.WaitFor(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, "id2");
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"手机上已有更新版本");
}
