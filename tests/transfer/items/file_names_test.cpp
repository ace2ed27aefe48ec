/*
 * Checks SafeFileName, which turns a catalogue title into a single file name. Separators, drive
 * colons and other reserved characters become underscores, leading spaces and trailing dots or
 * spaces are trimmed, reserved device names get a leading underscore, and long results are cut
 * while keeping the extension.
 */
#include "transfer/file_names.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

TEST(SafeFileName, TitlesBecomeOneFileName) {
    struct Case {
        const wchar_t* title;
        const wchar_t* name;
    } cases[] = {
        {L"Maps", L"Maps"},
        {L"地图 Pro", L"地图 Pro"},
        {L"clip.mp4", L"clip.mp4"},
        {L"..\\..\\evil", L".._.._evil"},
        {L"../../evil", L".._.._evil"},
        {L"C:\\Windows\\x", L"C__Windows_x"},
        {L"a:b*c?d\"e<f>g|h", L"a_b_c_d_e_f_g_h"},
        {L"tab\there", L"tab_here"},
        {L"..", L""},
        {L" . ", L""},
        {L"", L""},
        {L"name. ", L"name"},
        {L"  lead", L"lead"},
        {L"CON", L"_CON"},
        {L"nul.mp4", L"_nul.mp4"},
        {L"com1", L"_com1"},
        {L"console", L"console"},
        {L"com10", L"com10"},
    };
    // Only exact device names are prefixed, with or without an extension: "nul.mp4" becomes
    // "_nul.mp4", while "console" and "com10" stay as they are. ".." and " . " reduce to empty.
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.title), c.name) << c.title;
}

TEST(SafeFileName, LongTitlesAreShortenedKeepingTheExtension) {
    // A 304-character title is cut to at most 120 characters, and ".mp4" survives at the end.
    std::wstring name = SafeFileName(std::wstring(300, L'x') + L".mp4");
    EXPECT_LE(name.size(), 120u);
    EXPECT_EQ(name.substr(name.size() - 4), L".mp4");
    EXPECT_LE(SafeFileName(std::wstring(300, L'y')).size(), 120u);
}

TEST(SafeFileName, EveryResultCanBeCreatedInsideTheFolder) {
    testing_support::ScratchFolder dir;
    // Each result is created as a real file in the folder, so the file system itself confirms the
    // name is accepted and stays a single component.
    for (const wchar_t* title : {L"..\\..\\evil", L"C:\\x", L"a/b", L"aux", L"dots...", L"q?*", L"\\\\srv\\share"}) {
        std::wstring name = SafeFileName(title);
        ASSERT_FALSE(name.empty()) << title;
        std::wstring path = dir.Path() + name;
        ASSERT_TRUE(testing_support::WriteFileText(path, "x")) << title;
        EXPECT_TRUE(testing_support::FileExists(path)) << title;
        DeleteFileW(path.c_str());
    }
}
