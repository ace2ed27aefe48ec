// The main program's side of the association: "--assoc" and "--disassoc" as real processes,
// and the checks the settings dialog makes.
#include <gtest/gtest.h>

#include <memory>

#include "base/process.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "shell/shell_chores.h"
#include "shell/shell_integration.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/test_support.h"

using namespace launcher_testing;
using testing_support::BinFolder;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;

static const wchar_t kChoice[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk\\UserChoice";
static const wchar_t kFileExts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk";
static const wchar_t kUserExt[] = L"Software\\Classes\\.apk";
static const wchar_t kUserCommand[] = L"Software\\Classes\\minizumapkfile\\shell\\open\\command";

TEST(ShellIntegration, LauncherPathHasOneBackslashBeforeTheLauncher) {
    EXPECT_EQ(LauncherPath(L"C:\\Program Files\\Minizum"), L"C:\\Program Files\\Minizum\\kickoff.exe");
    EXPECT_EQ(LauncherPath(L"C:\\Program Files\\Minizum\\"), L"C:\\Program Files\\Minizum\\kickoff.exe");
}

TEST(ShellIntegration, AutorunCountsOnlyWhenNotEmpty) {
    SavedRegValue saved(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    DeleteRegValue(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    EXPECT_FALSE(IsAutorunPresent());
    SetRegText(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue, L"");
    EXPECT_FALSE(IsAutorunPresent());
    SetRegText(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue, L"C:\\M\\kickoff.exe");
    EXPECT_TRUE(IsAutorunPresent());
}

class AssociationTest : public testing::Test {
  protected:
    void SetUp() override {
        odd_ = scratch_.Path() + kOddName;
        ASSERT_TRUE(CreateDirectoryW(odd_.c_str(), nullptr));
        UnassociateApk();
        ASSERT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000));
    }


    ScratchFolder scratch_;
    std::wstring odd_;
    SavedRegValue choice_{HKEY_CURRENT_USER, kChoice, L"Progid"};
    SavedRegValue fileExts_{HKEY_CURRENT_USER, kFileExts, L"Progid"};
    SavedRegValue userExt_{HKEY_CURRENT_USER, kUserExt, L""};
};

// The user's classes answer first: no command runs when they name our type.
TEST_F(AssociationTest, UsersOwnClassDecidesFirst) {
    SetRegText(HKEY_CURRENT_USER, kUserExt, L"", L"minizumapkfile");
    EXPECT_TRUE(IsApkAssociated());
    SetRegText(HKEY_CURRENT_USER, kUserExt, L"", L"otherapkfile");
    EXPECT_FALSE(IsApkAssociated()) << "falls back to assoc, which names no type";
}

// minizum.exe runs from a folder whose name holds cmd's special characters. With no "Install"
// value (as the settings tests leave it) the launcher is looked for beside the program.
TEST_F(AssociationTest, AssocTiesApkToTheLauncherAndDisassocUntiesIt) {
    ASSERT_EQ(ReadProductValue(L"Install"), L"");
    std::wstring minizum = odd_ + L"\\minizum.exe";
    ASSERT_TRUE(CopyFileW((BinFolder() + L"minizum.exe").c_str(), minizum.c_str(), FALSE));
    DeleteRegValue(HKEY_CURRENT_USER, kChoice, L"Progid");
    DeleteRegValue(HKEY_CURRENT_USER, kFileExts, L"Progid");

    ASSERT_EQ(RunToEnd(L"\"" + minizum + L"\" --assoc"), 0);
    ASSERT_TRUE(WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000)) << ApkAssocOutput();
    EXPECT_EQ(ApkAssocOutput().substr(0, 20), ".apk=minizumapkfile\r");
    EXPECT_EQ(RegKey(HKEY_CLASSES_ROOT, L"minizumapkfile\\shell\\open\\command", KEY_READ).StringOrEmpty(L""),
              L"\"" + scratch_.Path() + L"a&b^c%%PATH%%(d) e!\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
    EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kChoice, KEY_READ).StringOrEmpty(L"Progid"), L"minizumapkfile");
    EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kFileExts, KEY_READ).StringOrEmpty(L"Progid"), L"minizumapkfile");
    // The user's classes, which a per-user install relies on.
    EXPECT_EQ(UserApkType(), L"minizumapkfile");
    EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kUserCommand, KEY_READ).StringOrEmpty(L""),
              L"\"" + scratch_.Path() + L"a&b^c%%PATH%%(d) e!\\kickoff.exe\" \"--open-apk-file\" \"%1\"");

    ASSERT_EQ(RunToEnd(L"\"" + minizum + L"\" --disassoc"), 0);
    EXPECT_EQ(UserApkType(), L"");
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kUserCommand, L""));
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000)) << ApkAssocOutput();
    EXPECT_EQ(ApkAssocOutput().find("minizumapkfile"), std::string::npos);
    // The file type and the per-user choice stay.
    EXPECT_NE(RegKey(HKEY_CLASSES_ROOT, L"minizumapkfile\\shell\\open\\command", KEY_READ).StringOrEmpty(L""), L"");
    EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kChoice, KEY_READ).StringOrEmpty(L"Progid"), L"minizumapkfile");
}

namespace {

// What "cmd /c assoc <ext>" prints.
std::string AssocOf(const std::wstring& ext) {
    RunOptions options;
    options.timeoutMs = 15000;
    options.captureErrors = true;
    CapturedRun run = RunCapturingOutput(SystemCmdPath(), L"cmd.exe /c assoc " + ext, options);
    return run.output;
}

std::wstring ChoiceKey(const std::wstring& ext) {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + ext;
}

}  // namespace

// The app bundles are tied and untied with .apk, the same way; the settings box still asks
// about .apk alone.
TEST_F(AssociationTest, AppBundlesFollowTheApkTie) {
    const wchar_t* const bundles[] = {L".apks", L".xapk", L".apkm"};
    std::vector<std::unique_ptr<SavedRegValue>> saved;
    for (const wchar_t* ext : bundles) {
        saved.push_back(std::make_unique<SavedRegValue>(HKEY_CURRENT_USER, L"Software\\Classes\\" + std::wstring(ext), L""));
        saved.push_back(std::make_unique<SavedRegValue>(HKEY_CURRENT_USER, ChoiceKey(ext), L"Progid"));
        saved.push_back(std::make_unique<SavedRegValue>(HKEY_CURRENT_USER, ChoiceKey(ext) + L"\\UserChoice", L"Progid"));
    }
    SetApkAssociation();
    for (const wchar_t* ext : bundles) {
        std::string want = str::WideToUtf8(ext) + "=minizumapkfile";
        EXPECT_TRUE(WaitUntil([&] { return AssocOf(ext).find(want) != std::string::npos; }, 20000)) << AssocOf(ext);
        EXPECT_EQ(RegKey(HKEY_CURRENT_USER, L"Software\\Classes\\" + std::wstring(ext), KEY_READ).StringOrEmpty(L""),
                  L"minizumapkfile");
        EXPECT_EQ(RegKey(HKEY_CURRENT_USER, ChoiceKey(ext) + L"\\UserChoice", KEY_READ).StringOrEmpty(L"Progid"),
                  L"minizumapkfile");
        EXPECT_EQ(RegKey(HKEY_CURRENT_USER, ChoiceKey(ext), KEY_READ).StringOrEmpty(L"Progid"), L"minizumapkfile");
    }
    EXPECT_TRUE(IsApkAssociated());

    ClearApkAssociation();
    for (const wchar_t* ext : bundles) {
        EXPECT_TRUE(WaitUntil([&] { return AssocOf(ext).find("minizumapkfile") == std::string::npos; }, 20000))
            << AssocOf(ext);
        EXPECT_EQ(RegKey(HKEY_CURRENT_USER, L"Software\\Classes\\" + std::wstring(ext), KEY_READ).StringOrEmpty(L""), L"");
    }
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000));
}

// The assoc output never goes through a "> file" in a cmd line, so a temporary folder whose
// name cmd would read as commands changes nothing; the temporary file goes away after use.
TEST_F(AssociationTest, CheckWorksWithATemporaryFolderHoldingCmdCharacters) {
    RegisterApkFileType(BinFolder() + L"kickoff.exe");
    // The user's classes answer at once; the machine-wide "assoc" runs in its own time.
    ASSERT_TRUE(WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000));

    std::wstring oldTmp(32768, L'\0'), oldTemp(32768, L'\0');
    oldTmp.resize(GetEnvironmentVariableW(L"TMP", oldTmp.data(), 32768));
    oldTemp.resize(GetEnvironmentVariableW(L"TEMP", oldTemp.data(), 32768));
    SetEnvironmentVariableW(L"TMP", odd_.c_str());
    SetEnvironmentVariableW(L"TEMP", odd_.c_str());
    bool associated = IsApkAssociated();
    std::string output = ApkAssocOutput();
    SetEnvironmentVariableW(L"TMP", oldTmp.c_str());
    SetEnvironmentVariableW(L"TEMP", oldTemp.c_str());

    EXPECT_TRUE(associated);
    EXPECT_NE(output.find(".apk=minizumapkfile"), std::string::npos) << output;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((odd_ + L"\\minizum*").c_str(), &fd);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "left behind: " << fd.cFileName;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}
