#include "transfer/game_archive.h"

#include <gtest/gtest.h>

#include "base/folder_delete.h"
#include "base/folders.h"
#include "base/strings.h"
#include "base/log.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/zip_members.h"

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

TEST(ZipMembers, OnlyPlainRelativeNamesAreSafe) {
    struct Case {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"application.apk", true},
        {L"com.game/main.obb", true},
        {L"data/", true},
        {L"a..b/c", true},
        {L"数据/main.obb", true},
        {L"C:\\x", false},
        {L"c:/x", false},
        {L"C:x", false},
        {L"C:..\\x", false},
        {L"\\\\x", false},
        {L"/etc/passwd", false},
        {L"/", false},
        {L"a\\..\\b", false},
        {L"a/..\\b", false},
        {L"dir\\file.obb", false},  // "\\" is no separator in a zip
        {L"x/y/../z", false},
        {L"../x", false},
        {L"a/../../x", false},
        {L"..", false},
        {L"a/..", false},
        {L"./a", false},
        {L"a//b", false},
        {L"", false},
        {L"application.apk:evil", false},  // an alternate data stream
        {L"a:b/c", false},
        {L"data/con.txt", false},          // a device, not a file
        {L"NUL", false},
        {L"com1/x", false},
        {L"a./b", false},                  // Windows drops the trailing dot
        {L"a /b", false},
        {L"a*b", false},
        {L"a\x01b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zipread::IsSafeMemberName(c.name), c.safe) << str::WideToUtf8(c.name);
}

TEST(GameArchive, DataEntryIsTheFirstThatIsNotTheApp) {
    EXPECT_EQ(game::ChooseDataEntry({L"w\\application.apk", L"w\\com.game", L"w\\other"}), L"w\\com.game");
    EXPECT_EQ(game::ChooseDataEntry({L"w\\data.obb", L"w\\application.apk"}), L"w\\data.obb");
    EXPECT_EQ(game::ChooseDataEntry({L"w\\application.apk"}), L"");
    EXPECT_EQ(game::ChooseDataEntry({}), L"");
}

TEST(GameArchive, PushTargetsFollowTheSdkLevelAndTheObbPath) {
    using V = std::vector<std::string>;
    EXPECT_EQ(game::DataPushTargets(16, "/sdcard/Android/obb/"), V{"/sdcard/Android/obb/"});
    EXPECT_EQ(game::DataPushTargets(17, "/sdcard/Android/obb/"), (V{"/mnt/shell/emulated/obb", "/sdcard/Android/obb/"}));
    EXPECT_EQ(game::DataPushTargets(19, "/sdcard/Android/obb/"), (V{"/mnt/shell/emulated/obb", "/sdcard/Android/obb/"}));
    EXPECT_EQ(game::DataPushTargets(19, "/sdcard/Android/data/"), V{"/sdcard/Android/data/"});
    EXPECT_EQ(game::DataPushTargets(0, "/sdcard/Android/obb/"), V{"/sdcard/Android/obb/"});
}

TEST(GameArchive, ParseSdkLevel) {
    EXPECT_EQ(game::ParseSdkLevel("19\r\n"), 19);
    EXPECT_EQ(game::ParseSdkLevel(" 16\n"), 16);
    EXPECT_EQ(game::ParseSdkLevel(""), 0);
    EXPECT_EQ(game::ParseSdkLevel("error: closed"), 0);
    EXPECT_EQ(game::ParseSdkLevel(nullptr), 0);
}

TEST(GameArchive, UnpacksNamesMarkedAsUtf8) {
    ScratchFolder dir;
    std::wstring zip = dir.Path() + L"game.zip";
    std::wstring work = dir.Path() + L"work\\deep\\";
    ASSERT_TRUE(folders::MakeFolders(work));
    ASSERT_TRUE(WriteZip(zip, {{"application.apk", "APK"},
                               {"com.game/", ""},
                               {"com.game/main.obb", "OBB"},
                               {"\xE6\x95\xB0\xE6\x8D\xAE/main.obb", "UTF8", true}}));
    ASSERT_EQ(game::Unpack(zip, work), game::UnpackResult::Ok);
    EXPECT_EQ(ReadFileText(work + L"application.apk"), "APK");
    EXPECT_EQ(ReadFileText(work + L"com.game\\main.obb"), "OBB");
    EXPECT_EQ(ReadFileText(work + L"数据\\main.obb"), "UTF8");  // a name marked as UTF-8
}

// An archive with a member named to leave the work folder (or to land in a stream or a device)
// is refused whole before anything is written: nothing appears anywhere, the sound members
// included, and the log says why. The archives are the hostile fixtures (written by Python's
// zipfile) and ones our own writer makes.
TEST(GameArchive, HostileMemberNamesRefuseTheWholeArchive) {
    ScratchFolder dir;
    zlog::SetFolder(dir.Path());
    std::wstring work = dir.Path() + L"a\\b\\work\\";
    std::vector<std::wstring> archives;
    for (const std::wstring& f : folders::ListEntries(HOSTILE_DIR L"\\", L"game_*.zip", folders::ListKind::FilesOnly))
        archives.push_back(f);
    ASSERT_GE(archives.size(), 9u) << "the hostile fixtures are missing";
    const char* written[] = {"../x1", "C:\\x2", "\\\\x3", "a/../../x4", "C:x5", "data\\x6", "x7:stream", "aux/x8"};
    for (const char* name : written) {
        std::wstring zip = dir.Path() + L"ours.zip";
        ASSERT_TRUE(WriteZip(zip, {{"application.apk", "APK"}, {name, "ESCAPED"}}));
        std::wstring copy = dir.Path() + L"ours_" + std::to_wstring(archives.size()) + L".zip";
        ASSERT_TRUE(CopyFileW(zip.c_str(), copy.c_str(), FALSE));
        archives.push_back(copy);
    }
    for (const std::wstring& zip : archives) {
        SCOPED_TRACE(str::WideToUtf8(zip));
        ASSERT_TRUE(folders::MakeFolders(work));
        EXPECT_EQ(game::Unpack(zip, work), game::UnpackResult::UnsafeName);
        EXPECT_TRUE(folders::ListEntries(work, L"*", folders::ListKind::All).empty());
        folders::DeleteOwnedFolder(work, dir.Path());
    }
    // Nothing escaped to any level above the work folder, nor into a stream of a member.
    for (const std::wstring& level : {dir.Path(), dir.Path() + L"a\\", dir.Path() + L"a\\b\\"}) {
        for (const wchar_t* name : {L"zzescape.txt", L"x1", L"x2", L"x3", L"x4", L"x5", L"x6"})
            EXPECT_FALSE(FileExists(level + name)) << str::WideToUtf8(level + name);
    }
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("refused: archive "), std::string::npos) << log;
    EXPECT_NE(log.find("member name \"application.apk:evil\""), std::string::npos) << log;
}

TEST(GameArchive, StopsAtTheSizeBoundCountingWhatIsWritten) {
    ScratchFolder dir;
    std::wstring zip = dir.Path() + L"bomb.zip";
    std::wstring work = dir.Path() + L"work\\";
    ASSERT_TRUE(folders::MakeFolders(work));
    // Two MiB of zeros pack into a few KiB.
    ASSERT_TRUE(WriteZip(zip, {{"application.apk", "APK"}, {"data.obb", std::string(2 << 20, '\0')}}));
    EXPECT_EQ(game::Unpack(zip, work, 1 << 20), game::UnpackResult::TooLarge);
    EXPECT_EQ(game::Unpack(zip, work, 3 << 20), game::UnpackResult::Ok);
}

TEST(GameArchive, BrokenArchivesFail) {
    ScratchFolder dir;
    std::wstring work = dir.Path() + L"work\\";
    ASSERT_TRUE(folders::MakeFolders(work));
    EXPECT_EQ(game::Unpack(dir.Path() + L"missing.zip", work), game::UnpackResult::Failed);

    std::wstring notZip = dir.Path() + L"text.zip";
    ASSERT_TRUE(testing_support::WriteFileText(notZip, "this is not an archive"));
    EXPECT_EQ(game::Unpack(notZip, work), game::UnpackResult::Failed);

    // A stored member whose bytes were damaged fails its checksum.
    std::wstring damaged = dir.Path() + L"damaged.zip";
    ASSERT_TRUE(WriteZip(damaged, {{"application.apk", "APK"}, {"data.obb", "MARKER-0123456789"}}, false));
    std::string bytes = ReadFileText(damaged);
    size_t at = bytes.find("MARKER");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'N';
    ASSERT_TRUE(testing_support::WriteFileText(damaged, bytes));
    EXPECT_EQ(game::Unpack(damaged, work), game::UnpackResult::Failed);
}

// Member names are read whole, whatever their length: one that cannot make a Windows path fails
// the archive with its own result (and a log line), instead of being cut or read past its end.
TEST(GameArchive, OverLongMemberNamesFailTheArchiveClearly) {
    ScratchFolder dir;
    zlog::SetFolder(dir.Path());
    std::wstring work = dir.Path() + L"work\\";
    ASSERT_TRUE(folders::MakeFolders(work));
    // The longest name that still fits under the work folder unpacks.
    std::string fits(MAX_PATH - 1 - work.size(), 'f');
    struct Case {
        std::string name;
        game::UnpackResult result;
    } cases[] = {
        {fits, game::UnpackResult::Ok},
        {fits + "g", game::UnpackResult::NameTooLong},
        {std::string(1023, 'a'), game::UnpackResult::NameTooLong},
        {std::string(1024, 'b'), game::UnpackResult::NameTooLong},  // filled the old name buffer to its end
        {"data/" + std::string(5000, 'c') + "/main.obb", game::UnpackResult::NameTooLong},
        {std::string(65535, 'd'), game::UnpackResult::NameTooLong},  // the most a zip can hold
    };
    for (const Case& c : cases) {
        std::wstring zip = dir.Path() + L"long.zip";
        ASSERT_TRUE(WriteZip(zip, {{"application.apk", "APK"}, {c.name, "DATA"}}));
        EXPECT_EQ(game::Unpack(zip, work), c.result) << c.name.size();
        if (c.result == game::UnpackResult::Ok) {
            EXPECT_EQ(ReadFileText(work + std::wstring(c.name.begin(), c.name.end())), "DATA");
        }
        folders::DeleteOwnedFolder(work, dir.Path());
        ASSERT_TRUE(folders::MakeFolders(work));
    }
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("long.zip failed: a member's name of 65535 bytes does not fit a Windows path"), std::string::npos)
        << log;
}
