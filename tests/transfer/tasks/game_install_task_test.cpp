/*
 * Exercises GameInstallTask against the fake engine: each case builds a zip from in-memory
 * members, runs the task on the test thread and compares the engine's command log and the results
 * posted to the collector window. The task unpacks into `game_install_temp\<id>\` under the
 * scratch folder, pushes any data pack to the phone, then installs `application.apk`, and that
 * folder must be gone after every run, failed or not. Pushes name the phone by device id (DEV1)
 * while the level query and the install name it by serial (SER1). ConnectedPhone or
 * DisconnectPhone decides whether the shared monitor sees a phone.
 */
#include "transfer/game_install_task.h"

#include <gtest/gtest.h>

#include "linkcore/linkcore.h"
#include "shell/messages.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/install_reason.h"

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

constexpr char kObbPath[] = "/sdcard/Android/obb/";

// SetUp resets the engine double first so each test's EngineLog() starts empty, then loads the
// real APK fixture whose byte size appears in the expected install line.
struct GameInstall : ::testing::Test {
    void SetUp() override {
        FakeEngineReset();
        apk = ReadFileText(FIXTURE_APK);
        ASSERT_FALSE(apk.empty()) << "the aapt-built fixture is missing";
    }
    // The work folder the task must report: with a scratch path `C:\s\` it is
    // `C:\s\game_install_temp\g1\`, the game id being the second constructor argument.
    std::wstring Work() { return dir.Path() + L"game_install_temp\\g1\\"; }
    // Runs a task on this thread; returns its result and everything it posted.
    std::vector<Posted> RunTask(const std::vector<ZipMember>& members, const char* dataPath, int expectRun,
                                uint64_t limit = game::kMaxUnpackedBytes) {
        EXPECT_TRUE(WriteZip(archive, members));
        GameInstallTask task(archive, "g1", "com.example.fixturegame", str(dataPath), results.Window(), TestMonitor(), settings,
                             dir.Path());
        // Tests lower the bound to trip the too-large path with a small archive; others keep the
        // program's limit.
        task.SetUnpackLimit(limit);
        EXPECT_EQ(task.WorkFolder(), Work());
        // Cleared before Run so the returned vector holds only this run's posts.
        results.Clear();
        EXPECT_EQ(task.Run(), expectRun);
        // Checked on success and failure alike, including after a refused archive.
        EXPECT_FALSE(FileExists(Work())) << "the work folder stays behind";
        return results.Drain();
    }
    static std::wstring str(const char* s) { return std::wstring(s, s + strlen(s)); }
    // The expected install command: the APK is taken from the work folder, and its size in bytes
    // follows `file:`.
    std::string Install() {
        return "install SER1 " + Utf8(Work()) + "application.apk file:" + std::to_string(apk.size()) +
               " replace=1 location=2\n";
    }
    // A data pack as a folder named after the package holding two obb files, which the task pushes
    // as one `dir:2` entry.
    std::vector<ZipMember> FolderPack() {
        return {{"application.apk", apk}, {"com.example.fixturegame/", ""},
                {"com.example.fixturegame/main.3.obb", "MAIN"}, {"com.example.fixturegame/patch.3.obb", "PATCH"}};
    }
    ScratchFolder dir;
    std::wstring archive = dir.Path() + L"g1.zip";
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    ResultCollector results;
    std::string apk;
};

}  // namespace

// Cases trace the target choice: level 16 pushes to the given path; level 19 with the obb path
// pushes to kObbRoot instead; when kObbRoot answers kPushRefused the task retries the given path;
// a non-obb path at level 19 is used as given.
TEST_F(GameInstall, DataPackGoesWhereTheLevelAndPathSayThenTheAppInstalls) {
    ConnectedPhone phone;
    const std::string query = "query SER1 shell:getprop ro.build.version.sdk\n";
    const char* kObbRoot = "/mnt/shell/emulated/obb";
    struct Case {
        const char* sdk;
        const char* dataPath;
        const char* failingPush;  // this target answers kPushRefused
        std::vector<const char*> pushes;
    } cases[] = {
        {"16\n", kObbPath, nullptr, {kObbPath}},
        {"19\r\n", kObbPath, nullptr, {kObbRoot}},
        {"19\r\n", kObbPath, kObbRoot, {kObbRoot, kObbPath}},
        {"19\n", "/sdcard/Android/data/", nullptr, {"/sdcard/Android/data/"}},
        {nullptr, kObbPath, nullptr, {kObbPath}},  // no answer counts as level 0
    };
    // The engine is reset per case so each case's log is compared whole: the level query, the
    // pushes in order, then the install.
    for (const Case& c : cases) {
        FakeEngineReset();
        FakeEngineSetSdk(c.sdk);
        // Only the named target fails; the retry target keeps the default success.
        if (c.failingPush) FakeEngineSetPushResult(c.failingPush, zum::linkcore::kPushRefused);
        std::vector<Posted> posted = RunTask(FolderPack(), c.dataPath, 0);
        std::string want = query;
        for (const char* target : c.pushes) {
            // Both "\n" and "\r\n" endings of the level answer lead to the same pushes.
            want += "push DEV1 " + Utf8(Work()) + "com.example.fixturegame dir:2 -> " + target + "\n";
        }
        want += Install();
        EXPECT_EQ(EngineLog(), want) << (c.sdk ? c.sdk : "null") << c.dataPath;
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].message, WM_INSTALL_DONE);
        EXPECT_EQ(posted[0].id, "g1");
        EXPECT_EQ(posted[0].install.pn, "com.example.fixturegame");
        EXPECT_TRUE(posted[0].install.success);
    }
}

// A data file at the archive's top level instead of a package folder; only the presence of a push
// from the work folder and of the install is checked, not the exact target.
TEST_F(GameInstall, SingleFileDataPackInstalls) {
    ConnectedPhone phone;
    FakeEngineSetSdk("16\n");
    std::vector<Posted> posted = RunTask({{"application.apk", apk}, {"main.obb", "DATA!"}}, kObbPath, 0);
    std::string log = EngineLog();
    EXPECT_NE(log.find("push DEV1 " + Utf8(Work())), std::string::npos) << log;
    EXPECT_NE(log.find(Install()), std::string::npos) << log;
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].install.success);
}

// A member named to leave the work folder refuses the whole archive before anything is written:
// nothing lands outside, nothing reaches the phone, and the reason says the archive is unsafe.
TEST_F(GameInstall, HostileMemberNamesRefuseTheArchiveAndReachNothing) {
    ConnectedPhone phone;
    FakeEngineSetSdk("16\n");
    // Parent traversal, a drive-absolute path, a leading double backslash, traversal after a
    // folder, and a name with a colon.
    const char* hostile[] = {"../x1", "C:\\x2", "\\\\x3", "a/../../x4", "x5:stream"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        // The log is not reset between names, so only what each run appends is inspected.
        size_t logged = EngineLog().size();
        std::vector<Posted> posted =
            RunTask({{"application.apk", apk}, {"main.obb", "DATA!"}, {name, "1"}}, kObbPath, -1);
        std::string added = EngineLog().substr(logged);
        EXPECT_EQ(added.find("push"), std::string::npos) << added;
        EXPECT_EQ(added.find("install"), std::string::npos) << added;
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FALSE(posted[0].install.success);
        EXPECT_EQ(posted[0].install.message, kArchiveUnsafeName);
    }
    // Neither the scratch root nor the temp root may hold a file named after any hostile member.
    for (const wchar_t* name : {L"x1", L"x2", L"x3", L"x4", L"x5"}) {
        EXPECT_FALSE(FileExists(dir.Path() + name)) << name;
        EXPECT_FALSE(FileExists(dir.Path() + L"game_install_temp\\" + name)) << name;
    }
}

// With no data pack the level query is not asked either: the log is exactly the install line.
TEST_F(GameInstall, OnlyTheAppInstallsWithoutADataPack) {
    ConnectedPhone phone;
    std::vector<Posted> posted = RunTask({{"application.apk", apk}}, kObbPath, 0);
    EXPECT_EQ(EngineLog(), Install());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].install.success);
}

// A broken push stops the task before the install; the posted message holds no known code, so it
// maps to the generic unknown reason.
TEST_F(GameInstall, FailedDataCopyReportsAnUnknownReasonAndInstallsNothing) {
    ConnectedPhone phone;
    FakeEngineSetSdk("16\n");
    FakeEngineSetPushResult(kObbPath, zum::linkcore::kPushBroken);
    std::vector<Posted> posted = RunTask(FolderPack(), kObbPath, -1);
    EXPECT_EQ(EngineLog().find("install SER1"), std::string::npos) << EngineLog();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].install.success);
    EXPECT_EQ(posted[0].install.pn, "com.example.fixturegame");
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"未知原因");
}

// Without a phone nothing reaches the engine and the failure carries an empty message.
TEST_F(GameInstall, WithoutAPhoneTheDataCopyFails) {
    DisconnectPhone();
    std::vector<Posted> posted = RunTask(FolderPack(), kObbPath, -1);
    EXPECT_EQ(EngineLog(), "");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].install.success);
    EXPECT_EQ(posted[0].install.message, "");
}

TEST_F(GameInstall, ArchivesThatDoNotUnpackFailWithAClearReason) {
    ConnectedPhone phone;
    // More than the bound (1 MiB here) unpacks from a few KiB of archive.
    std::vector<Posted> posted =
        RunTask({{"application.apk", apk}, {"data.obb", std::string(2 << 20, '\0')}}, kObbPath, -1, 1 << 20);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].install.success);
    EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"游戏包解压后过大，请检查后重新下载");

    // Not an archive at all.
    ASSERT_TRUE(WriteZip(archive, {}));
    // The zip is overwritten with HTML text, so the path exists but holds no archive.
    ASSERT_TRUE(testing_support::WriteFileText(archive, "<html>not found</html>"));
    GameInstallTask broken(archive, "g1", "com.example.fixturegame", L"/sdcard/x/", results.Window(), TestMonitor(), settings, dir.Path());
    results.Clear();
    EXPECT_EQ(broken.Run(), -1);
    EXPECT_FALSE(FileExists(Work()));
    ASSERT_EQ(results.Drain().size(), 1u);
    // The second Drain finds nothing new queued and returns the same collected vector.
    EXPECT_EQ(InstallFailureReason(results.Drain()[0].install.message), L"游戏包解压失败，请删除后重新下载");
    EXPECT_EQ(EngineLog(), "");
}

// The task runs on its own thread; WaitFor pumps this thread's messages until the single post
// arrives.
TEST_F(GameInstall, OnItsOwnThreadPostsOnce) {
    ConnectedPhone phone;
    ASSERT_TRUE(WriteZip(archive, FolderPack()));
    ASSERT_TRUE(GeneralThreadBase::Start(new GameInstallTask(archive, "g1", "com.example.fixturegame", L"/sdcard/d/",
                                                             results.Window(), TestMonitor(), settings, dir.Path())));
    std::vector<Posted> posted = results.WaitFor(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].install.success);
    // The folder removal is polled, up to ten seconds, rather than checked once right after the
    // post.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !FileExists(Work()); }, 10000));
}

// A second install of the same game while the first still runs (the user pressed install twice):
// the first one's work folder is left alone and the second ends with a clear result.
TEST_F(GameInstall, SecondInstallWhileOneRunsIsRefusedAndLeavesTheFirstOnesFiles) {
    ConnectedPhone phone;
    ASSERT_TRUE(WriteZip(archive, FolderPack()));
    {
        // Holding the claim on g1's work folder stands in for a first install that is still
        // running.
        WorkFolderClaim first(Work());  // the first install, between unpacking and installing
        ASSERT_TRUE(first.Held());
        ASSERT_TRUE(folders::MakeFolders(Work() + L"com.example.fixturegame\\"));
        ASSERT_TRUE(testing_support::WriteFileText(Work() + L"application.apk", apk));
        GameInstallTask second(archive, "g1", "com.example.fixturegame", L"/sdcard/d/", results.Window(), TestMonitor(), settings,
                               dir.Path());
        // The refused run must neither unpack over nor delete the held folder's files.
        EXPECT_EQ(second.Run(), -1);
        EXPECT_EQ(ReadFileText(Work() + L"application.apk"), apk);
        EXPECT_TRUE(FileExists(Work() + L"com.example.fixturegame"));
        std::vector<Posted> posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FALSE(posted[0].install.success);
        EXPECT_EQ(posted[0].id, "g1");
        EXPECT_EQ(InstallFailureReason(posted[0].install.message), L"该游戏正在安装，请等待安装完成");
        EXPECT_EQ(EngineLog(), "");
        // Another game meanwhile is not held up.
        WorkFolderClaim other(dir.Path() + L"game_install_temp\\g2\\");
        // Claims are per work folder, so g2's claim succeeds while g1's is held.
        EXPECT_TRUE(other.Held());
    }
    // Once the first has ended, the next install runs (and clears what a crashed run left).
    results.Clear();
    // The claim ended with its scope; this run finds the stale files left in the folder, replaces
    // them, installs and removes the folder.
    GameInstallTask again(archive, "g1", "com.example.fixturegame", L"/sdcard/d/", results.Window(), TestMonitor(), settings,
                          dir.Path());
    EXPECT_EQ(again.Run(), 0);
    std::vector<Posted> posted = results.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].install.success);
    EXPECT_FALSE(FileExists(Work()));
}
