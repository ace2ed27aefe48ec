/*
 * Tests how video copies choose their phone path and how VideoInstallTask copies a clip through
 * the engine double. The path comes from the `videopushto` setting, or a default folder when it is
 * empty, joined with one slash to the file's name. A successful push is followed by a media scan
 * by serial; the push's result code is posted as the WM_VIDEO_COPY_DONE value, and a refused scan
 * does not change it.
 */
#include "transfer/video_install_task.h"

#include <gtest/gtest.h>

#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"

using testing_support::ScratchFolder;

// A trailing slash is not doubled, an empty folder selects the default, and a bare file name is
// used as is.
TEST(VideoPhonePath, FolderGetsOneSlashThenTheFileName) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* local;
        const wchar_t* phone;
    } cases[] = {
        {L"/sdcard/movies", L"C:\\dl\\clip.mp4", L"/sdcard/movies/clip.mp4"},
        {L"/sdcard/movies/", L"C:\\dl\\clip.mp4", L"/sdcard/movies/clip.mp4"},
        {L"", L"C:\\dl\\片.mp4", L"/sdcard/korvessa/video/片.mp4"},
        {L"/sdcard/v", L"clip.mp4", L"/sdcard/v/clip.mp4"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoPhonePath(c.folder, c.local), c.phone) << c.folder;
}

namespace {

struct VideoCopy : ::testing::Test {
    void SetUp() override {
        FakeEngineReset();
        // The five bytes written here are why the push line says `file:5`.
        testing_support::WriteFileText(clip, "VIDEO");
    }
    // Run returns 0 whatever happens to the copy; the outcome is only in the posted value.
    std::vector<Posted> RunTask() {
        VideoInstallTask task("vid", clip, results.Window(), TestMonitor(), settings);
        EXPECT_EQ(task.Run(), 0);
        return results.Drain();
    }
    ScratchFolder dir;
    std::wstring clip = dir.Path() + L"clip.mp4";
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    ResultCollector results;
};

}  // namespace

TEST_F(VideoCopy, CopiesToTheConfiguredFolder) {
    ConnectedPhone phone;
    settings.setString(L"videopushto", L"/sdcard/movies");
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_VIDEO_COPY_DONE);
    EXPECT_EQ(posted[0].id, "vid");
    EXPECT_EQ(posted[0].value, 0);
    // The push names the phone by device id, the scan by serial, and the scan follows the push.
    EXPECT_EQ(EngineLog(), "push DEV1 " + Utf8(clip) + " file:5 -> /sdcard/movies/clip.mp4\n"
                           "scan SER1 /sdcard/movies/clip.mp4\n");
}

// The file stays on the phone whatever the scanner says: the copy is done, and the log says why
// the gallery may not show it yet.
TEST_F(VideoCopy, ARefusedScanStillCountsAsCopiedAndIsLogged) {
    ConnectedPhone phone;
    FakeEngineSetScanAnswer("Security exception: Permission Denial: not allowed to send broadcast\n");
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value, 0);
    EXPECT_NE(EngineLog().find("scan SER1 /sdcard/korvessa/video/clip.mp4"), std::string::npos);
    // The log line must name the path and serial and carry the phone's own answer.
    EXPECT_TRUE(testing_support::LogHasLine("media scan of /sdcard/korvessa/video/clip.mp4 on SER1 refused by the phone",
                                            "Security exception: Permission Denial"));
}

// With the push failing, the log must not contain any scan command.
TEST_F(VideoCopy, AFailedPushAsksNoScan) {
    ConnectedPhone phone;
    FakeEngineSetPushResult("/sdcard/korvessa/video/clip.mp4", zum::linkcore::kPushBroken);
    RunTask();
    EXPECT_EQ(EngineLog().find("scan "), std::string::npos);
}

// No folder is set, so the default path is the target and the engine's refusal code is posted
// unchanged.
TEST_F(VideoCopy, DefaultFolderAndEngineFailurePassedOn) {
    ConnectedPhone phone;
    FakeEngineSetPushResult("/sdcard/korvessa/video/clip.mp4", zum::linkcore::kPushRefused);
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value, zum::linkcore::kPushRefused);
}

TEST_F(VideoCopy, WithoutAPhoneReportsMinus14) {
    DisconnectPhone();
    std::vector<Posted> posted = RunTask();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value, kPushNotConnected);
    EXPECT_EQ(EngineLog(), "");
}
