/*
 * Tests the settings layer: a section of an INI file, a registry key wrapper, folder helpers, and
 * the global settings and install folder built on them. Each test sets up a file in a scratch
 * folder or values under a throwaway HKCU key, then checks what the wrappers read back. The checks
 * cover defaults, found flags, type refusals and length limits. RegKeyTest and SettingsTest put
 * back or delete what they touch in TearDown. SettingsTest relies on config.ini being absent at
 * the start of each test, so the built-in defaults can be seen.
 */
#include <gtest/gtest.h>

#include "base/folders.h"
#include "shell/settings.h"
#include "base/ini_section.h"
#include "base/reg_key.h"
#include "tests/support/test_support.h"

using testing_support::FileExists;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

TEST(IniSection, ReadsDefaultsNumbersAndFoundFlags) {
    ScratchFolder dir;
    std::wstring file = dir.Path() + L"config.ini";
    // The file uses CRLF line ends and the section "Global", while the reader opens "global". Each
    // key is one parse case: digits followed by letters, letters only, leading spaces, a minus
    // sign and an empty value.
    ASSERT_TRUE(WriteFileText(file, "[Global]\r\nfour=4x\r\nletters=x\r\nspaced=  12\r\nneg=-3\r\nempty=\r\n"
                                    "downloadPath=D:\\dl\r\n"));
    IniSection s(file, L"global");  // section and key names ignore case
    struct Case {
        const wchar_t* key;
        int def;
        int expect;
        bool found;
    } cases[] = {
        {L"four", 2, 4, true},   {L"letters", 2, 0, true}, {L"spaced", 0, 12, true},
        {L"neg", 0, -3, true},   {L"empty", 9, 0, true},   {L"installmethod", 2, 2, false},
    };
    for (const auto& c : cases) {
        // found starts as the opposite of the expected flag, so the check only passes if getInt
        // really writes the flag. Note that "x" and an empty value give 0 with found true rather
        // than the default: the key being present decides, not whether it parses.
        bool found = !c.found;
        EXPECT_EQ(s.getInt(c.key, c.def, &found), c.expect) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
    bool found = false;
    // The lookup ignores case, so "DownloadPath" finds the key written as "downloadPath".
    EXPECT_EQ(s.getString(L"DownloadPath", L"def", &found), L"D:\\dl");
    EXPECT_TRUE(found);
    // An empty value counts as found and comes back as "", not as the default.
    EXPECT_EQ(s.getString(L"empty", L"def", &found), L"");
    EXPECT_TRUE(found);
    EXPECT_EQ(s.getString(L"absent", L"def", &found), L"def");
    EXPECT_FALSE(found);
    // A file that does not exist behaves like an absent key, so the default 2 comes back.
    EXPECT_EQ(IniSection(dir.Path() + L"missing.ini", L"Global").getInt(L"installmethod", 2), 2);
}

TEST(IniSection, WritesAndReadsBack) {
    ScratchFolder dir;
    IniSection s(dir.Path() + L"record.ini", L"Download");
    // Non-ASCII text must survive the write and the read back; both setters report success.
    EXPECT_TRUE(s.setString(L"url", L"http://example/中文.apk"));
    EXPECT_TRUE(s.setInt(L"progress", -42));
    EXPECT_EQ(s.getString(L"url", L""), L"http://example/中文.apk");
    EXPECT_EQ(s.getInt(L"progress", 0), -42);
    std::wstring longText(3000, L'a');
    s.setString(L"long", longText);
    // 3000 characters are written but only 1023 come back; the result of the write is not checked.
    EXPECT_EQ(s.getString(L"long", L"").size(), 1023u);  // reads stop at 1023 characters
}

class RegKeyTest : public testing::Test {
  protected:
    const std::wstring path = L"Software\\MinizumTests\\RegKey";
    // Deleting the whole parent tree means every test starts with no key at all.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MinizumTests"); }
};

TEST_F(RegKeyTest, OpenCreatesOnlyWhenAskedToWrite) {
    // With only KEY_READ on a missing key, nothing is created. Adding KEY_WRITE creates the key,
    // and afterwards a read-only open finds it.
    RegKey reader(HKEY_CURRENT_USER, path, KEY_READ);
    EXPECT_FALSE(reader.IsOpen());
    RegKey writer(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE);
    EXPECT_TRUE(writer.IsOpen());
    RegKey again(HKEY_CURRENT_USER, path, KEY_READ);
    EXPECT_TRUE(again.IsOpen());
}

TEST_F(RegKeyTest, ReadsTextNumbersAndRefusesOtherTypes) {
    RegKey key(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(key.WriteString(L"plain", L"%USERPROFILE%\\x"), ERROR_SUCCESS);
    const wchar_t expand[] = L"%MINIZUM_TEST_HOME%\\kickoff";
    SetEnvironmentVariableW(L"MINIZUM_TEST_HOME", L"C:\\home");
    // sizeof(expand) counts the closing NUL. The variable is set before the read so that the
    // expansion can see it.
    RegSetValueExW(key.Get(), L"expand", 0, REG_EXPAND_SZ, (const BYTE*)expand, sizeof(expand));
    DWORD number = 77;
    RegSetValueExW(key.Get(), L"number", 0, REG_DWORD, (const BYTE*)&number, 4);
    RegSetValueExW(key.Get(), L"binary4", 0, REG_BINARY, (const BYTE*)&number, 4);
    // Only two bytes of the DWORD are stored, which is too short for ReadDword to accept.
    RegSetValueExW(key.Get(), L"binary2", 0, REG_BINARY, (const BYTE*)&number, 2);
    // A value stored without its closing NUL still reads as its text.
    RegSetValueExW(key.Get(), L"nonul", 0, REG_SZ, (const BYTE*)L"abc", 6);

    std::wstring text;
    EXPECT_EQ(key.ReadString(L"plain", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"%USERPROFILE%\\x");  // plain strings are not expanded
    EXPECT_EQ(key.ReadString(L"expand", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"C:\\home\\kickoff");
    EXPECT_EQ(key.ReadString(L"nonul", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"abc");
    // A REG_DWORD is not text, so ReadString gives ERROR_CANTREAD; a missing value gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(key.ReadString(L"number", text), ERROR_CANTREAD);
    EXPECT_EQ(key.ReadString(L"absent", text), ERROR_FILE_NOT_FOUND);

    DWORD out = 0;
    EXPECT_EQ(key.ReadDword(L"number", out), ERROR_SUCCESS);
    EXPECT_EQ(out, 77u);
    // A four-byte REG_BINARY is accepted as a DWORD; a two-byte binary and a string are refused.
    EXPECT_EQ(key.ReadDword(L"binary4", out), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadDword(L"binary2", out), ERROR_CANTREAD);
    EXPECT_EQ(key.ReadDword(L"plain", out), ERROR_CANTREAD);

    EXPECT_EQ(key.DeleteValue(L"plain"), ERROR_SUCCESS);
    // Once the value is deleted, StringOrEmpty gives "" rather than an error.
    EXPECT_EQ(key.StringOrEmpty(L"plain"), L"");
}

TEST_F(RegKeyTest, ExpandedTextLongerThan1024FailsWithMoreData) {
    RegKey key(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
    // Each expansion is 600 characters, so the two together make 1200, past the 1024 limit. The
    // read fails instead of cutting the text.
    SetEnvironmentVariableW(L"MINIZUM_TEST_LONG", std::wstring(600, L'x').c_str());
    const wchar_t twice[] = L"%MINIZUM_TEST_LONG%%MINIZUM_TEST_LONG%";
    RegSetValueExW(key.Get(), L"long", 0, REG_EXPAND_SZ, (const BYTE*)twice, sizeof(twice));
    std::wstring text;
    EXPECT_EQ(key.ReadString(L"long", text), ERROR_MORE_DATA);
}

TEST(Folders, MakeFoldersCreatesEveryLevelButNotTheLastPart) {
    ScratchFolder dir;
    // The path mixes '/' and '\\'. "last" has no trailing separator, so it is taken as a file name
    // and only a, b and c are made.
    std::wstring deep = dir.Path() + L"a\\b/c\\last";
    EXPECT_TRUE(folders::MakeFolders(deep));
    EXPECT_TRUE(FileExists(dir.Path() + L"a\\b\\c\\"));
    EXPECT_FALSE(FileExists(deep));
    EXPECT_TRUE(folders::MakeFolders(dir.Path() + L"a\\"));  // existing levels are accepted
    // A level blocked by a file cannot be made.
    ASSERT_TRUE(WriteFileText(dir.Path() + L"file", "x"));
    // "file" is an ordinary file, so no folder can be made beneath it.
    EXPECT_FALSE(folders::MakeFolders(dir.Path() + L"file\\sub\\"));
}

TEST(Folders, DataFolderEndsWithBackslashAndExists) {
    // Two calls must give the same path, ending in "\\minizum2\\" and existing on disk.
    std::wstring first = folders::DataFolder();
    std::wstring second = folders::DataFolder();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.size() > 10 && first.substr(first.size() - 10) == L"\\minizum2\\");
    EXPECT_TRUE(FileExists(first));
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder) {
    EXPECT_EQ(folders::ProgramFolder(), testing_support::BinFolder());
}

class SettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The user's config.ini text is kept and the file deleted, so each test sees the defaults.
        // TearDown writes the text back, or deletes the file if nothing was kept, and removes the
        // "Install" value.
        saved = testing_support::ReadFileText(folders::DataFolder() + L"config.ini");
        DeleteFileW((folders::DataFolder() + L"config.ini").c_str());
    }
    void TearDown() override {
        std::wstring file = folders::DataFolder() + L"config.ini";
        if (saved.empty()) DeleteFileW(file.c_str());
        else WriteFileText(file, saved);
        RegKey(HKEY_CURRENT_USER, kProductKeyPath, KEY_ALL_ACCESS).DeleteValue(L"Install");
    }
    std::string saved;
};

TEST_F(SettingsTest, DownloadFolderDefaultsAndGetsItsBackslash) {
    // With no config.ini, the download folder is "download\\" under the data folder.
    EXPECT_EQ(folders::DownloadFolder(), folders::DataFolder() + L"download\\");
    ScratchFolder dir;
    std::wstring wanted = dir.Path() + L"my downloads";
    // The stored path has no trailing backslash and does not exist yet. DownloadFolder adds the
    // backslash and creates the folder.
    GlobalSettings().setString(L"downloadPath", wanted);  // the settings dialog's spelling
    EXPECT_EQ(folders::DownloadFolder(), wanted + L"\\");
    EXPECT_TRUE(FileExists(wanted + L"\\"));
}

TEST_F(SettingsTest, ServerAddressesComeFromTheSettingsFile) {
    EXPECT_NE(StatServer().find(L".example"), std::wstring::npos);
    GlobalSettings().setString(L"StatServer", L"http://127.0.0.1:8080/");
    EXPECT_EQ(StatServer(), L"http://127.0.0.1:8080");  // read afresh, trailing slash dropped
}

TEST_F(SettingsTest, InstallFolderFromRegistryExpandedElseProgramFolder) {
    // With no "Install" value, the install folder falls back to the program folder.
    EXPECT_EQ(folders::InstallFolder(), folders::ProgramFolder());
    RegKey key(HKEY_CURRENT_USER, kProductKeyPath, KEY_ALL_ACCESS);
    const wchar_t value[] = L"%MINIZUM_TEST_INSTALL%\\Minizum";
    SetEnvironmentVariableW(L"MINIZUM_TEST_INSTALL", L"C:\\Apps");
    // sizeof(value) includes the NUL. The variable must be set before InstallFolder expands it.
    RegSetValueExW(key.Get(), L"Install", 0, REG_EXPAND_SZ, (const BYTE*)value, sizeof(value));
    EXPECT_EQ(folders::InstallFolder(), L"C:\\Apps\\Minizum");
    key.WriteString(L"Install", L"");
    EXPECT_EQ(folders::InstallFolder(), folders::ProgramFolder());  // empty counts as missing
}
