// Removing a folder with its contents, as the uninstall clean-up does with the data folder.
#include <gtest/gtest.h>

#include "launcher/delete_folder.h"
#include "tests/support/test_support.h"

using testing_support::FileExists;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

// Entries are relative to root, which ends in a backslash. One ending in a backslash becomes a
// folder; any other becomes a file holding "x". CreateDirectoryW makes one level at a time, so
// each parent must come before its children.
static void MakeTree(const std::wstring& root, std::initializer_list<const wchar_t*> entries) {
    CreateDirectoryW(root.c_str(), nullptr);
    for (std::wstring e : entries) {
        if (e.back() == L'\\') CreateDirectoryW((root + e).c_str(), nullptr);
        else WriteFileText(root + e, "x");
    }
}

TEST(DeleteFolder, RemovesNestedAndReadOnlyEntries) {
    ScratchFolder scratch;
    std::wstring root = scratch.Path() + L"minizum2\\";
    MakeTree(root, {L"config.ini", L"download\\", L"download\\a.apk", L"download\\deep\\", L"download\\deep\\b.ini",
                    L"dump\\"});
    // A read-only file and a read-only folder must not stop the removal; zero means success.
    SetFileAttributesW((root + L"download\\a.apk").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((root + L"download\\deep").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeleteFolderWithContents(root), 0u);
    EXPECT_FALSE(FileExists(root));
    // Only the named folder goes; its parent stays.
    EXPECT_TRUE(FileExists(scratch.Path()));
}

TEST(DeleteFolder, DotNamedEntriesAreKeptSoTheFolderStays) {
    ScratchFolder scratch;
    std::wstring root = scratch.Path() + L"minizum2\\";
    MakeTree(root, {L"a.txt", L".keep", L"sub\\", L"sub\\.hidden\\", L"sub\\.hidden\\c.txt"});
    // A nonzero result is expected here because the dot-named entries survive, so "sub" and the
    // root cannot be removed.
    EXPECT_NE(DeleteFolderWithContents(root), 0u);
    EXPECT_TRUE(FileExists(root + L".keep"));
    EXPECT_TRUE(FileExists(root + L"sub\\.hidden\\c.txt"));
}

TEST(DeleteFolder, MissingFolderIsAnError) {
    ScratchFolder scratch;
    // A folder that does not exist gives a nonzero result.
    EXPECT_NE(DeleteFolderWithContents(scratch.Path() + L"none\\"), 0u);
}

// A linked folder inside the data folder goes as a link; what it points to stays whole.
TEST(DeleteFolder, LinkedFolderIsRemovedWithoutTouchingItsTarget) {
    ScratchFolder scratch;
    std::wstring root = scratch.Path() + L"minizum2\\", target = scratch.Path() + L"precious\\";
    MakeTree(root, {L"a.txt"});
    MakeTree(target, {L"photo.jpg"});
    // If the system refuses to create directory links, the test is skipped rather than failed.
    if (!CreateSymbolicLinkW((root + L"link").c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "no directory links here: " << GetLastError();
    DWORD attrs = GetFileAttributesW((root + L"link").c_str());
    // This makes sure the entry really is a reparse point, so the test checks how links are
    // handled and not a plain folder.
    ASSERT_TRUE(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(DeleteFolderWithContents(root), 0u);
    EXPECT_FALSE(FileExists(root));
    // The link's target and its file must still be there after the link is removed.
    EXPECT_TRUE(FileExists(target + L"photo.jpg"));
}
