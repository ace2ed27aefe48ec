// From a finished download to the engine: each kind of item hands its file to its task the way
// the download controller does, and the task makes the engine calls with that file.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "shell/messages.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/app_install_task.h"
#include "transfer/download_item.h"
#include "transfer/game_install_task.h"
#include "transfer/video_install_task.h"

using testing_support::FileExists;
using testing_support::ScratchFolder;

namespace {

struct CompletionWatch : IMsgReceiver {
    void OnMessage(unsigned message, WPARAM code, LPARAM) override {
        if (message == WM_DOWNLOAD_EVENT && code == CHttpGetTask::kComplete) complete++;
    }
    int complete = 0;
};

std::wstring Server() { return testservers::BaseUrl(testservers::Port(SERVER_STATE, "faults")); }

struct FinishedDownload : ::testing::Test {
    void SetUp() override { FakeEngineReset(); }
    // Downloads the item and gives the file its final name.
    void Finish(CDownloadItem& item) {
        item.Start();
        ASSERT_TRUE(testing_support::PumpUntil([&] { return watch.complete == 1; }, 30000));
        ASSERT_TRUE(item.OnDownloaded());
    }
    const Posted& OnlyResult() {
        const std::vector<Posted>& posted = results.WaitFor(1);
        EXPECT_EQ(posted.size(), 1u);
        return posted.at(0);
    }
    ScratchFolder dir;
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    CompletionWatch watch;
    ResultCollector results;
    ConnectedPhone phone;
};

}  // namespace

TEST_F(FinishedDownload, AppInstallsFromItsFinalFile) {
    CApkDownloadItem item(&watch, Server() + L"/gen/5000/maps.apk", L"com.example.maps", L"地图", L"", false, dir.Path());
    Finish(item);
    settings.setString(L"installmethod", L"4");
    GeneralThreadBase::Start(new AppInstallTask(str::WideToUtf8(item.Id()), item.LocalPath(), str::WideToUtf8(item.Pn()),
                                                results.Window(), TestMonitor(), settings));
    const Posted& p = OnlyResult();
    EXPECT_EQ(p.id, str::WideToUtf8(item.Id()));
    EXPECT_TRUE(p.install.success);
    EXPECT_EQ(EngineLog(), "install SER1 " + Utf8(dir.Path()) + "地图.apk file:5000 replace=1 location=4\n");
}

TEST_F(FinishedDownload, GameUnpacksPushesAndInstalls) {
    std::string name = "game-" + std::to_string(GetCurrentProcessId()) + ".zip";
    std::wstring served = testservers::HostPath(std::string(SERVER_STATE) + "/" + name);
    ASSERT_TRUE(WriteZip(served, {{"application.apk", testing_support::ReadFileText(FIXTURE_APK)},
                                  {"com.example.fixturegame/main.obb", "OBB"}}));
    CApkWithDataDownliadItem item(&watch, Server() + L"/files/" + str::Utf8ToWide(name), L"com.example.fixturegame",
                                  L"Game", L"", L"/sdcard/Android/obb/", false, dir.Path());
    Finish(item);
    DeleteFileW(served.c_str());
    EXPECT_EQ(item.LocalPath(), dir.Path() + item.Id() + L".zip");
    FakeEngineSetSdk("16\n");
    auto* task = new GameInstallTask(item.LocalPath(), str::WideToUtf8(item.Id()), str::WideToUtf8(item.Pn()),
                                     item.CopyPath(), results.Window(), TestMonitor(), settings, dir.Path());
    std::wstring work = task->WorkFolder();
    GeneralThreadBase::Start(task);
    const Posted& p = OnlyResult();
    EXPECT_TRUE(p.install.success);
    EXPECT_EQ(p.install.pn, "com.example.fixturegame");
    std::string log = EngineLog();
    size_t push = log.find("push DEV1 " + Utf8(work) + "com.example.fixturegame dir:1 -> /sdcard/Android/obb/\n");
    size_t install = log.find("install SER1 " + Utf8(work) + "application.apk file:");
    EXPECT_NE(push, std::string::npos) << log;
    EXPECT_NE(install, std::string::npos) << log;
    EXPECT_LT(push, install) << log;
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !FileExists(work); }, 10000));
}

TEST_F(FinishedDownload, VideoIsCopiedToThePhone) {
    CVideoDownloadItem item(&watch, Server() + L"/gen/3000/v.mp4", L"clip.mp4", L"", false, dir.Path());
    Finish(item);
    EXPECT_EQ(item.LocalPath(), dir.Path() + L"clip.mp4");
    GeneralThreadBase::Start(new VideoInstallTask(str::WideToUtf8(item.Id()), item.LocalPath(), results.Window(), TestMonitor(), settings));
    const Posted& p = OnlyResult();
    EXPECT_EQ(p.message, WM_VIDEO_COPY_DONE);
    EXPECT_EQ(p.value, 0);
    // Pushed, then the phone's media index is asked to take the file in.
    EXPECT_EQ(EngineLog(), "push DEV1 " + Utf8(item.LocalPath()) + " file:3000 -> /sdcard/korvessa/video/clip.mp4\n"
                           "scan SER1 /sdcard/korvessa/video/clip.mp4\n");
}
