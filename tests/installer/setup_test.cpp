// The real setup.exe under Wine: installed files, product key, uninstall entry, the launcher's
// options, and an uninstaller that takes all of it away again.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "setupwindow/resource.h"
#include "base/reg_key.h"
#include "tests/installer/setup_driver.h"

namespace {

using testing_support::FileExists;

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\minizum2";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring Value(HKEY root, const std::wstring& key, const std::wstring& name) {
    RegKey k;
    if (k.Open(root, key, KEY_READ) != ERROR_SUCCESS) return L"";
    return k.StringOrEmpty(name);
}

bool KeyExists(HKEY root, const std::wstring& key) { return RegKey().Open(root, key, KEY_READ) == ERROR_SUCCESS; }

// Processes of an uninstaller: ours, or the copy it runs from the temporary folder ("Un_A.exe").
int UninstallerProcesses() {
    int count = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"uninst.exe") == 0 || _wcsnicmp(entry.szExeFile, L"Un_", 3) == 0) ++count;
    }
    CloseHandle(snap);
    return count;
}

std::wstring DataFolder() {
    wchar_t local[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local);
    return std::wstring(local) + L"\\minizum2";
}

bool ApkAssociated() { return Value(HKEY_CLASSES_ROOT, L".apk", L"") == L"minizumapkfile"; }
// A per-user install ties .apk files in the user's classes (Windows refuses the machine-wide
// ones without administrator rights).
bool UserApkAssociated() { return Value(HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L"") == L"minizumapkfile"; }
std::wstring UserOpenCommand() {
    return Value(HKEY_CURRENT_USER, L"Software\\Classes\\minizumapkfile\\shell\\open\\command", L"");
}

class Setup : public ::testing::Test {
  protected:
    void SetUp() override {
        // Leftovers of an earlier, failed run would hide what this one does.
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKeyPath);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        RegKey(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS).DeleteValue(L"ZedoKorvessa");
        dir_ = scratch_.Path() + L"minizum";
    }

    bool Installed(const std::wstring& name) { return FileExists(dir_ + L"\\" + name); }
    bool LauncherPacked() const { return launcherPacked_; }

    void ExpectInstalled() {
        launcherPacked_ = Installed(L"kickoff.exe");
        for (const wchar_t* name : {L"minizum.exe", L"minizum2updater.exe", L"uninst.exe", L"template", L"imgs"})
            EXPECT_TRUE(Installed(name)) << testing::PrintToString(std::wstring(name));
        for (const wchar_t* name : {L"kickoff.exe", L"linkcore.dll", L"aapt.exe"}) {
            EXPECT_EQ(Installed(name), FileExists(testing_support::BinFolder() + name))
                << "packed exactly when built: " << testing::PrintToString(std::wstring(name));
        }
        struct { const wchar_t* name; std::wstring value; } values[] = {
            {L"Install", dir_},
            {L"Path", dir_ + L"\\minizum.exe"},
            {L"LaunchParam", L"--from-kickoff"},
            {L"Uninst", dir_ + L"\\uninst.exe"},
            {L"CurrentVersion", L"2.0.0.1"},
            {L"Source", L"official"},
            {L"lastSource", L"official"},
        };
        for (const auto& v : values)
            EXPECT_EQ(ReadProductValue(v.name), v.value) << testing::PrintToString(std::wstring(v.name));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kUninstallKey, L"UninstallString"), L"\"" + dir_ + L"\\uninst.exe\"");
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kUninstallKey, L"DisplayName"), L"迷你柯维萨");
    }

    void UninstallAndExpectAllGone() {
        // The launcher's clean-up removes the program's data folder.
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(testing_support::WriteFileText(DataFolder() + L"\\config.ini", "[Global]\r\n"));
        testing_support::ChildProcess uninstaller;
        ASSERT_TRUE(uninstaller.Start(L"\"" + dir_ + L"\\uninst.exe\" /S"));
        uninstaller.WaitExit(60000);
        // The uninstaller hands over to a copy of itself in the temporary folder, which removes the rest.
        EXPECT_TRUE(testing_support::WaitUntil([&] { return !FileExists(dir_); }, 60000)) << "install folder left";
        EXPECT_TRUE(testing_support::WaitUntil([&] { return !ApkAssociated(); }, 30000)) << ".apk still ours";
        EXPECT_FALSE(UserApkAssociated()) << ".apk still ours in the user's classes";
        EXPECT_EQ(UserOpenCommand(), L"");
        auto keysGone = [] {
            return !KeyExists(HKEY_CURRENT_USER, kProductKeyPath) && !KeyExists(HKEY_CURRENT_USER, kUninstallKey);
        };
        EXPECT_TRUE(testing_support::WaitUntil(keysGone, 30000)) << "product key or uninstall entry left";
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa"), L"");
        // The clean-up must not start the uninstaller again (it would wait on its own page).
        EXPECT_TRUE(testing_support::WaitUntil([] { return UninstallerProcesses() == 0; }, 30000))
            << "an uninstaller is still running";
        if (launcherPacked_) {
            EXPECT_TRUE(testing_support::WaitUntil([] { return !FileExists(DataFolder()); }, 30000))
                << "the launcher's clean-up did not run";
        }
    }
    bool launcherPacked_ = false;

    testing_support::ScratchFolder scratch_;
    std::wstring dir_;
};

TEST_F(Setup, SilentInstallThenUninstallLeavesNothing) {
    setup_driver::SetupRun run;
    ASSERT_TRUE(run.Start(L"setup.exe", L"/S /D=" + dir_));
    ASSERT_EQ(run.WaitExit(), 0);
    ExpectInstalled();
    if (LauncherPacked()) {  // both options are on by default
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa"), dir_ + L"\\kickoff.exe");
        EXPECT_TRUE(testing_support::WaitUntil(ApkAssociated, 30000));
        EXPECT_TRUE(UserApkAssociated());
        EXPECT_EQ(UserOpenCommand(), L"\"" + dir_ + L"\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
    }
    UninstallAndExpectAllGone();
}

TEST_F(Setup, InstallThroughThePagesWithOptionsChosen) {
    setup_driver::SetupRun run;
    ASSERT_TRUE(run.Start(L"setup.exe", L""));
    HWND folder = run.Control(L"WelcomeView", IDC_FOLDER_EDIT);
    ASSERT_NE(folder, nullptr);
    wchar_t shown[MAX_PATH] = L"";
    SendMessageW(folder, WM_GETTEXT, MAX_PATH, (LPARAM)shown);  // an edit box of another process
    EXPECT_TRUE(std::wstring(shown).find(L"\\Programs\\minizum") != std::wstring::npos)
        << "default folder: " << testing::PrintToString(std::wstring(shown));
    SendMessageW(folder, WM_SETTEXT, 0, (LPARAM)dir_.c_str());
    run.Click(L"WelcomeView", IDC_OPEN_APK);  // keep start-automatically, leave .apk files alone
    run.Click(L"WelcomeView", IDC_INSTALL);
    ASSERT_NE(run.WaitPage(L"FinishView"), nullptr);
    ExpectInstalled();
    run.Click(L"FinishView", IDC_CLOSE);  // the finish button would start the program
    ASSERT_EQ(run.WaitExit(), 0);
    if (LauncherPacked()) {
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa"), dir_ + L"\\kickoff.exe");
        EXPECT_FALSE(ApkAssociated());
        EXPECT_FALSE(UserApkAssociated());
    }
    UninstallAndExpectAllGone();
}

}  // namespace
