// Deleting a folder with its contents: the work folders of installs and the data folder at
// uninstall go this one way, and only inside a folder the program owns.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include "base/folder_delete.h"
#include "base/log.h"
#include "tests/support/test_support.h"

using folders::DeleteOwnedFolder;
using folders::DeleteResult;
using folders::DotNames;
using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

static void MakeTree(const std::wstring& root, std::initializer_list<const wchar_t*> entries) {
    CreateDirectoryW(root.c_str(), nullptr);
    for (std::wstring e : entries) {
        if (e.back() == L'\\') CreateDirectoryW((root + e).c_str(), nullptr);
        else WriteFileText(root + e, "x");
    }
}

static bool IsLink(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction (mount point) at `link` to the folder `target`, as Windows' "mklink /J" makes it.
static bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return RemoveDirectoryW(link.c_str()), false;
    std::wstring substitute = L"\\??\\" + target;
    std::vector<BYTE> buf(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t) + 16);
    auto* words = reinterpret_cast<USHORT*>(buf.data());
    auto* tag = reinterpret_cast<DWORD*>(buf.data());
    tag[0] = IO_REPARSE_TAG_MOUNT_POINT;
    USHORT subBytes = (USHORT)(substitute.size() * sizeof(wchar_t));
    words[2] = (USHORT)(8 + subBytes + 2 * sizeof(wchar_t));  // data length
    words[4] = 0;                                             // substitute offset
    words[5] = subBytes;                                      // substitute length
    words[6] = (USHORT)(subBytes + sizeof(wchar_t));          // print name offset
    words[7] = 0;                                             // print name length
    memcpy(buf.data() + 16, substitute.c_str(), subBytes);
    DWORD done = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), 8 + words[2], nullptr, 0, &done, nullptr);
    CloseHandle(h);
    if (!ok) RemoveDirectoryW(link.c_str());
    return ok && IsLink(link);
}

// A linked folder at `link` pointing to `target`: a junction where the system makes one, else a
// directory symbolic link. Empty text when it made one, else why not.
static std::string MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (MakeJunction(link, target)) return "";
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsLink(link))
        return "";
    return "no junctions or directory links here: " + std::to_string(GetLastError());
}

class FolderDelete : public testing::Test {
  protected:
    void SetUp() override { zlog::SetFolder(scratch.Path()); }
    void TearDown() override { zlog::SetFolder(std::wstring()); }
    std::string Log() { return ReadFileText(zlog::FilePath()); }
    ScratchFolder scratch;
};

TEST_F(FolderDelete, RemovesNestedReadOnlyAndDotNamedEntries) {
    std::wstring root = scratch.Path() + L"owned\\", work = root + L"0cc175b9c0f1b6a831c399e269772661\\";
    MakeTree(root, {});
    MakeTree(work, {L"config.ini", L".hidden", L"download\\", L"download\\a.apk", L"download\\deep\\",
                    L"download\\deep\\b.ini", L"dump\\"});
    SetFileAttributesW((work + L"download\\a.apk").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((work + L"download\\deep").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeleteOwnedFolder(work, root).outcome, DeleteResult::Deleted);
    EXPECT_FALSE(FileExists(work));
    EXPECT_TRUE(FileExists(root));
}

// The uninstall clean-up keeps names that begin with "."; the rest goes, the folder stays.
TEST_F(FolderDelete, DotNamedEntriesAreKeptSoTheFolderStays) {
    std::wstring root = scratch.Path() + L"minizum2\\";
    MakeTree(root, {L"a.txt", L".keep", L"sub\\", L"sub\\.hidden\\", L"sub\\.hidden\\c.txt"});
    DeleteResult r = DeleteOwnedFolder(root, scratch.Path(), DotNames::Keep);
    EXPECT_EQ(r.outcome, DeleteResult::Failed);
    EXPECT_NE(r.error, 0u);
    EXPECT_TRUE(FileExists(root + L".keep"));
    EXPECT_TRUE(FileExists(root + L"sub\\.hidden\\c.txt"));
    EXPECT_FALSE(FileExists(root + L"a.txt"));
}

TEST_F(FolderDelete, MissingFolderIsGoneAlready) {
    DeleteResult r = DeleteOwnedFolder(scratch.Path() + L"none\\", scratch.Path());
    EXPECT_EQ(r.outcome, DeleteResult::Missing);
    EXPECT_TRUE(r.Gone());
}

// A linked folder inside the folder goes as a link; what it points to stays whole.
TEST_F(FolderDelete, LinkedFolderInsideIsRemovedWithoutTouchingItsTarget) {
    std::wstring root = scratch.Path() + L"minizum2\\", target = scratch.Path() + L"precious\\";
    MakeTree(root, {L"a.txt"});
    MakeTree(target, {L"photo.jpg"});
    std::string why = MakeFolderLink(root + L"link", target.substr(0, target.size() - 1));
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(DeleteOwnedFolder(root, scratch.Path()).outcome, DeleteResult::Deleted);
    EXPECT_FALSE(FileExists(root));
    EXPECT_TRUE(FileExists(target + L"photo.jpg"));
}

// A delete aimed outside the owned folder deletes nothing and says why; the sentinel folder
// beside the owned one survives whole.
TEST_F(FolderDelete, TargetsOutsideTheOwnedFolderAreRefused) {
    std::wstring data = scratch.Path() + L"data\\", root = data + L"download\\bundle_install_temp\\";
    std::wstring sentinel = scratch.Path() + L"zzsentinel\\";
    MakeTree(data, {L"download\\", L"download\\bundle_install_temp\\", L"download\\bundle_install_temp\\ok\\"});
    struct Case {
        const char* what;
        std::wstring target;
    } cases[] = {
        {"climbs out with ..", root + L"..\\..\\..\\zzsentinel\\"},
        {"climbs out with ../ and slashes", root + L"../../../zzsentinel"},
        {"climbs out from a real child", root + L"ok\\..\\..\\..\\..\\zzsentinel"},
        {"an absolute path elsewhere", sentinel},
        {"the owned folder itself", root},
        {"the owned folder by another spelling", root + L"ok\\..\\"},
        {"a parent of the owned folder", data},
        {"a sibling sharing the root's name as a prefix", root.substr(0, root.size() - 1) + L"2\\"},
        {"a stream of the child", root + L"ok:stream"},
        {"a device path", L"\\\\?\\" + sentinel},
        {"nothing", L""},
    };
    CreateDirectoryW((root.substr(0, root.size() - 1) + L"2").c_str(), nullptr);
    for (const Case& c : cases) {
        MakeTree(sentinel, {L"keep.txt", L"inner\\", L"inner\\keep.txt"});
        DeleteResult r = DeleteOwnedFolder(c.target, root);
        EXPECT_EQ(r.outcome, DeleteResult::Refused) << c.what;
        EXPECT_TRUE(FileExists(sentinel + L"inner\\keep.txt")) << c.what;
        EXPECT_TRUE(FileExists(root + L"ok")) << c.what;
        EXPECT_TRUE(FileExists(root.substr(0, root.size() - 1) + L"2")) << c.what;
    }
    std::string log = Log();
    EXPECT_NE(log.find("refused: deleting folder"), std::string::npos) << log;
    // An owned root that is itself spelt with ".." still owns what lies in it.
    EXPECT_EQ(DeleteOwnedFolder(root + L"ok\\", root + L"..\\bundle_install_temp\\").outcome, DeleteResult::Deleted);
}

// A work folder replaced by a link (or reached through one) would lead the delete elsewhere:
// refused, and what the link points to survives.
TEST_F(FolderDelete, LinksOnTheWayAreRefusedNotFollowed) {
    std::wstring root = scratch.Path() + L"owned\\", sentinel = scratch.Path() + L"zzsentinel\\";
    MakeTree(root, {});
    MakeTree(sentinel, {L"keep.txt", L"deep\\", L"deep\\keep.txt"});
    std::string why = MakeFolderLink(root + L"work", sentinel.substr(0, sentinel.size() - 1));
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(DeleteOwnedFolder(root + L"work\\", root).outcome, DeleteResult::Refused);
    EXPECT_EQ(DeleteOwnedFolder(root + L"work\\deep\\", root).outcome, DeleteResult::Refused);
    EXPECT_TRUE(FileExists(sentinel + L"keep.txt"));
    EXPECT_TRUE(FileExists(sentinel + L"deep\\keep.txt"));
    EXPECT_NE(Log().find("refused: deleting folder"), std::string::npos);
}

TEST(CanonicalPaths, InsideOrNot) {
    struct Case {
        const wchar_t* target;
        const wchar_t* root;
        bool inside;
    } cases[] = {
        {L"C:\\dl\\tmp\\abc", L"C:\\dl\\tmp", true},
        {L"c:\\DL\\TMP\\abc\\d", L"C:\\dl\\tmp", true},
        {L"C:\\dl\\tmp", L"C:\\dl\\tmp", false},
        {L"C:\\dl\\tmp2", L"C:\\dl\\tmp", false},
        {L"C:\\dl", L"C:\\dl\\tmp", false},
        {L"C:\\dl\\tmp\\a:b", L"C:\\dl\\tmp", false},
        {L"\\\\?\\C:\\dl\\tmp\\a", L"C:\\dl\\tmp", false},
        {L"\\\\server\\share\\dl\\a", L"\\\\server\\share\\dl", true},
        {L"D:\\a", L"D:\\", true},
        {L"", L"C:\\dl", false},
    };
    for (const Case& c : cases) EXPECT_EQ(folders::IsStrictlyInside(c.target, c.root), c.inside) << c.target;
    EXPECT_EQ(folders::CanonicalPath(L"C:\\dl\\tmp\\..\\x\\.\\y\\"), L"C:\\dl\\x\\y");
    EXPECT_EQ(folders::CanonicalPath(L"C:/dl/tmp/../../../.."), L"C:\\");
}
