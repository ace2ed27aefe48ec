// The real setup.exe under Wine: installed files, product key, uninstall entry, the launcher's
// options, and an uninstaller that takes all of it away again.
#include <winsock2.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "setupwindow/adb_server_end.h"
#include "setupwindow/resource.h"
#include "base/reg_key.h"
#include "tests/installer/setup_driver.h"

namespace {

using testing_support::FileExists;

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\minizum2";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kAdbFiles[] = {L"adb.exe", L"AdbWinApi.dll", L"AdbWinUsbApi.dll"};
#ifdef MINIZUM_SETUP_SHIPS_ADB
constexpr bool kSetupShipsAdb = true;
#else
constexpr bool kSetupShipsAdb = false;
#endif
// The adb server port of these cases (the stand-in's own server mode listens there).
constexpr int kAdbPort = 17400;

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

    void ExpectInstalled(bool shipsAdb = kSetupShipsAdb) {
        launcherPacked_ = Installed(L"kickoff.exe");
        for (const wchar_t* name : kAdbFiles)
            EXPECT_EQ(Installed(name), shipsAdb) << "shipped exactly when built with platform tools: "
                                                 << testing::PrintToString(std::wstring(name));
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

// The stand-in adb.exe (tests/adb_standin) in its server mode plays an adb server: it listens on
// the port, answers host:version, and ends with exit code 0 only when asked with host:kill.
bool AdbServerAnswers(int port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char answer[4] = {};
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0 && send(s, "000chost:version", 16, 0) == 16 &&
              recv(s, answer, 4, MSG_WAITALL) == 4 && memcmp(answer, "OKAY", 4) == 0;
    closesocket(s);
    WSACleanup();
    return ok;
}

std::wstring StandInAdb() { return testing_support::BinFolder() + L"..\\tests\\adb_standin\\adb.exe"; }

class AdbServer {
  public:
    bool Start(const std::wstring& program, int port) {
        return process_.Start(L"\"" + program + L"\" -P " + std::to_wstring(port) + L" fork-server server") &&
               testing_support::WaitUntil([port] { return AdbServerAnswers(port); }, 15000);
    }
    long WaitExit(DWORD ms) { return process_.WaitExit(ms); }
    bool Running() const { return process_.Running(); }

  private:
    testing_support::ChildProcess process_;  // ended on destruction if still running
};

// ANDROID_ADB_SERVER_PORT for this process and the programs it starts, for one case.
class AdbPortVariable {
  public:
    explicit AdbPortVariable(int port) {
        SetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", std::to_wstring(port).c_str());
    }
    ~AdbPortVariable() { SetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", nullptr); }
};

class SetupWithAdb : public Setup {
  protected:
    void InstallWithAdb() {
        setup_driver::SetupRun run;
        ASSERT_TRUE(run.Start(L"setup_adb.exe", L"/S /D=" + dir_));
        ASSERT_EQ(run.WaitExit(), 0);
        ExpectInstalled(true);
        const std::wstring tools = testing_support::BinFolder() + L"..\\tests\\installer\\platform-tools\\";
        for (const wchar_t* name : kAdbFiles) {
            std::string shipped = testing_support::ReadFileText(tools + name);
            EXPECT_FALSE(shipped.empty());
            EXPECT_EQ(testing_support::ReadFileText(dir_ + L"\\" + name), shipped)
                << "the platform-tools file as given: " << testing::PrintToString(std::wstring(name));
        }
    }
    AdbPortVariable port_{kAdbPort};
};

// The uninstaller asks the server that runs from the installed adb.exe to end, then removes the
// files; a server of another tool, even one run from a byte-equal copy of the same adb.exe,
// keeps running.
TEST_F(SetupWithAdb, UninstallEndsTheServerOfItsOwnAdbAndRemovesTheFiles) {
    InstallWithAdb();
    AdbServer server;
    ASSERT_TRUE(server.Start(dir_ + L"\\adb.exe", kAdbPort));
    UninstallAndExpectAllGone();
    EXPECT_EQ(server.WaitExit(15000), 0) << "the server was not ended by host:kill";
    EXPECT_FALSE(AdbServerAnswers(kAdbPort));
}

TEST_F(SetupWithAdb, UninstallLeavesAServerOfAnotherAdbRunning) {
    InstallWithAdb();
    const std::wstring other = scratch_.Path() + L"other-tool";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((dir_ + L"\\adb.exe").c_str(), (other + L"\\adb.exe").c_str(), FALSE));
    AdbServer server;
    ASSERT_TRUE(server.Start(other + L"\\adb.exe", kAdbPort));
    UninstallAndExpectAllGone();
    EXPECT_TRUE(server.Running());
    EXPECT_TRUE(AdbServerAnswers(kAdbPort)) << "another tool's server was ended";
}

// Installing over an installation whose adb server runs ends that server first, so the new
// adb.exe can replace the old one.
TEST_F(SetupWithAdb, InstallOverARunningOwnServerEndsItAndReplacesTheFiles) {
    InstallWithAdb();
    AdbServer server;
    ASSERT_TRUE(server.Start(dir_ + L"\\adb.exe", kAdbPort));
    ASSERT_TRUE(testing_support::WriteFileText(dir_ + L"\\AdbWinApi.dll", "an older release's file"));
    InstallWithAdb();
    EXPECT_EQ(server.WaitExit(15000), 0) << "the server was not ended by host:kill";
    UninstallAndExpectAllGone();
}

// Which program a server runs from is told by the file itself: another spelling of the install
// folder still finds it ours, a byte-equal copy elsewhere is not ours, and no server is no work.
TEST(AdbServerEnd, TellsTheServersProgramByItsFile) {
    AdbPortVariable port(kAdbPort + 1);
    testing_support::ScratchFolder scratch;
    const std::wstring ours = scratch.Path() + L"Install";
    const std::wstring other = scratch.Path() + L"other";
    for (const std::wstring& folder : {ours, other}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(StandInAdb().c_str(), (folder + L"\\adb.exe").c_str(), FALSE));
    }
    ASSERT_TRUE(CreateDirectoryW((ours + L"\\sub").c_str(), nullptr));
    EXPECT_EQ(setupui::EndAdbServerRunningFrom(ours), setupui::AdbServerEnd::NoServer);
    {
        AdbServer server;
        ASSERT_TRUE(server.Start(other + L"\\adb.exe", kAdbPort + 1));
        EXPECT_EQ(setupui::EndAdbServerRunningFrom(ours), setupui::AdbServerEnd::NotOurs);
        EXPECT_TRUE(server.Running());
        EXPECT_TRUE(AdbServerAnswers(kAdbPort + 1));
        EXPECT_TRUE(testing_support::LogHasLine("adb server on port 17401 left running"));
    }
    ASSERT_TRUE(testing_support::WaitUntil([] { return !AdbServerAnswers(kAdbPort + 1); }, 10000));
    AdbServer server;
    ASSERT_TRUE(server.Start(ours + L"\\adb.exe", kAdbPort + 1));
    std::wstring spelled = ours + L"\\sub\\..";
    CharLowerW(spelled.data() + scratch.Path().size());
    EXPECT_EQ(setupui::EndAdbServerRunningFrom(spelled), setupui::AdbServerEnd::Ended);
    EXPECT_EQ(server.WaitExit(10000), 0);
}

}  // namespace
