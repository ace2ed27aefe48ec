// The launcher: its command table, its start rule, and kickoff.exe run as a real process with
// prepared registry values and a recorder standing in for the main program.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "launcher/launcher_commands.h"
#include "launcher/launcher_values.h"
#include "launcher/start_program.h"
#include "app/command_line.h"
#include "base/reg_key.h"
#include "shell/shell_chores.h"
#include "shell/shell_integration.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/test_support.h"

using namespace launcher_testing;
using testing_support::BinFolder;
using testing_support::FileExists;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;

TEST(LauncherCommands, ChooseCommandReadsWholeArgumentsBeforeTheFile) {
    using C = LauncherCommand;
    struct {
        const wchar_t* cmdLine;
        C command;
        const wchar_t* file;
    } cases[] = {
        {L"launch", C::Launch, L""},
        {L"uninstall", C::Uninstall, L""},
        {L"\"uninstall\"", C::Uninstall, L""},
        {L" uninstall", C::Uninstall, L""},  // blanks around arguments separate them
        {L"Launch", C::Launch, L""},         // by the last row
        {L"Uninstall", C::Launch, L""},      // case-sensitive
        {L"uninstall extra", C::Launch, L""},
        {L"", C::Launch, L""},
        {L"--from-kickoff", C::Launch, L""},
        {L"\"--open-apk-file\" \"C:\\a b\\c.apk\"", C::OpenFile, L"C:\\a b\\c.apk"},
        {L"--add-autorun", C::AddAutorun, L""},
        {L"--remove-autorun", C::RemoveAutorun, L""},
        {L"--add-open-apk", C::AddFileType, L""},
        {L"--remove-open-apk", C::RemoveFileType, L""},
        {L"--remove-autorun --add-autorun", C::AddAutorun, L""},  // table order, not text order
        {L"--add-open-apk --open-apk-file x.apk", C::OpenFile, L"x.apk"},
        {L"uninstall --remove-open-apk", C::RemoveFileType, L""},
        {L"--ADD-AUTORUN", C::Launch, L""},
        // Switches only as whole arguments: file names that hold them open as files.
        {L"x--remove-autorun=1", C::Launch, L""},
        {L"\"--open-apk-file\" \"C:\\d\\x--disassoc.apk\"", C::OpenFile, L"C:\\d\\x--disassoc.apk"},
        {L"\"--open-apk-file\" \"C:\\a b\\--remove-autorun.apk\"", C::OpenFile, L"C:\\a b\\--remove-autorun.apk"},
        {L"--open-apk-file --add-autorun", C::OpenFile, L"--add-autorun"},
        {L"--open-apk-file \"C:\\dir\\\\\"", C::OpenFile, L"C:\\dir\\"},
        {L"--open-apk-file C:\\a b.apk", C::OpenFile, L"C:\\a b.apk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cmdLine)));
        LauncherChoice choice = ChooseCommand(c.cmdLine);
        EXPECT_EQ(choice.command, c.command);
        EXPECT_EQ(choice.file, c.file);
    }
    EXPECT_EQ(OpenFileParameters(L"C:\\a b\\c.apk"), L"\"--open-apk-file\" \"C:\\a b\\c.apk\"");
    EXPECT_EQ(OpenFileParameters(L"C:\\dir\\"), L"\"--open-apk-file\" \"C:\\dir\\\\\"");
    EXPECT_EQ(OpenFileParameters(L""), L"\"--open-apk-file\"");
}

TEST(LauncherStart, CommandLineQuotesThePathAndWorkingFolderEndsWithBackslash) {
    EXPECT_EQ(StartCommandLine(L"C:\\Program Files (x86)\\M\\minizum.exe", L"launch"),
              L"\"C:\\Program Files (x86)\\M\\minizum.exe\" launch");
    EXPECT_EQ(StartCommandLine(L"C:\\M\\uninst.exe", L""), L"\"C:\\M\\uninst.exe\" ");
    EXPECT_EQ(WorkingFolderOf(L"C:\\Program Files (x86)\\M\\minizum.exe"), L"C:\\Program Files (x86)\\M\\");
    EXPECT_EQ(WorkingFolderOf(L"minizum.exe"), L"");
}

TEST(LauncherFileType, OpenCommandQuotesEverythingAndDoublesPercentSigns) {
    EXPECT_EQ(ApkOpenCommand(L"C:\\Program Files (x86)\\M\\kickoff.exe"),
              L"\"C:\\Program Files (x86)\\M\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
    EXPECT_EQ(ApkOpenCommand(L"C:\\100% & %PATH%\\kickoff.exe"),
              L"\"C:\\100%% & %%PATH%%\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
}

// Process-wide state of these tests: the product values, the Run value and the association.
class LauncherTest : public testing::Test {
  protected:
    void SetUp() override {
        odd_ = scratch_.Path() + kOddName + L"\\";
        ASSERT_TRUE(CreateDirectoryW(odd_.c_str(), nullptr));
        mainProgram_ = odd_ + L"minizum.exe";
        ASSERT_TRUE(PlaceRecorder(mainProgram_));
        SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"Path", mainProgram_);
        SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"LaunchParam", L"--from-launcher 1");
    }

    long Kickoff(const std::wstring& args) { return RunToEnd(L"\"" + BinFolder() + L"kickoff.exe\" " + args); }

    ScratchFolder scratch_;
    std::wstring odd_, mainProgram_;
    SavedRegValue path_{HKEY_CURRENT_USER, kProductKeyPath, L"Path"};
    SavedRegValue param_{HKEY_CURRENT_USER, kProductKeyPath, L"LaunchParam"};
    SavedRegValue uninst_{HKEY_CURRENT_USER, kProductKeyPath, L"Uninst"};
    SavedRegValue autorun_{HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue};
};

TEST_F(LauncherTest, LaunchStartsTheMainProgramWithItsParameterInItsFolder) {
    for (const wchar_t* args : {L"launch", L"Launch", L"", L"uninstall extra", L"--anything"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(args)));
        DeleteFileW((mainProgram_ + L".txt").c_str());
        ASSERT_EQ(Kickoff(args), 0);
        Record record;
        ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
        EXPECT_EQ(record.cmdLine, L"\"" + mainProgram_ + L"\" --from-launcher 1");
        EXPECT_EQ(record.folder + L"\\", odd_);
    }
}

TEST_F(LauncherTest, OpenFileHandsOnTheWholeCommandLine) {
    std::wstring apk = odd_ + L"x & y %PATH% (1)^.apk";
    std::wstring args = L"\"--open-apk-file\" \"" + apk + L"\"";
    ASSERT_EQ(Kickoff(args), 0);
    Record record;
    ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
    EXPECT_EQ(record.cmdLine, L"\"" + mainProgram_ + L"\" " + args);
    StartupChoice choice = ChooseRun(record.cmdLine);
    EXPECT_EQ(choice.run, StartupRun::ApkFile);
    EXPECT_EQ(choice.file, apk);
}

// Files whose names hold a switch, blanks, quotes' neighbours and backslashes reach the main
// program as that one file: kickoff.exe run as Explorer runs it, the main program's reading of
// what it was given.
TEST_F(LauncherTest, OpenFileHandsOnAnyFileName) {
    CreateDirectoryW((odd_ + L"a b").c_str(), nullptr);
    struct {
        std::wstring args, file;
    } cases[] = {
        {L"\"--open-apk-file\" \"" + odd_ + L"x--disassoc.apk\"", odd_ + L"x--disassoc.apk"},
        {L"\"--open-apk-file\" \"" + odd_ + L"a b\\--assoc.apk\"", odd_ + L"a b\\--assoc.apk"},
        {L"\"--open-apk-file\" \"" + odd_ + L"two  blanks .apk\"", odd_ + L"two  blanks .apk"},
        {L"\"--open-apk-file\" --add-autorun", L"--add-autorun"},
        {L"--open-apk-file launch", L"launch"},
    };
    DeleteRegValue(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        DeleteFileW((mainProgram_ + L".txt").c_str());
        ASSERT_EQ(Kickoff(c.args), 0);
        Record record;
        ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
        StartupChoice choice = ChooseRun(record.cmdLine);
        EXPECT_EQ(choice.run, StartupRun::ApkFile);
        EXPECT_EQ(choice.file, c.file);
    }
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue)) << "a file name became a switch";
}

TEST_F(LauncherTest, NothingStartsWithoutAnExistingMainProgram) {
    struct {
        const char* what;
        const wchar_t* path;  // null: no value
    } cases[] = {{"no value", nullptr}, {"empty", L""}, {"missing file", L"gone.exe"}, {"a folder", L"sub"}};
    CreateDirectoryW((odd_ + L"sub").c_str(), nullptr);
    // kickoff starts its programs before it ends, so once it has ended every process it started
    // has been seen; the one process seen is kickoff itself.
    testing_support::ProcessWatch started;
    ASSERT_TRUE(started.Ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path) SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"Path", *c.path ? odd_ + c.path : L"");
        else DeleteRegValue(HKEY_CURRENT_USER, kProductKeyPath, L"Path");
        EXPECT_EQ(Kickoff(L"launch"), 0);
        EXPECT_EQ(started.New().size(), 1u) << "kickoff launch started a program";
        EXPECT_EQ(Kickoff(L"--open-apk-file x.apk"), 0);
        EXPECT_EQ(started.New().size(), 1u) << "kickoff --open-apk-file started a program";
    }
    EXPECT_FALSE(FileExists(mainProgram_ + L".txt"));
}

TEST_F(LauncherTest, ValuesLongerThan511CharactersReadAsEmpty) {
    struct {
        size_t length;
        bool kept;
    } cases[] = {{0, true}, {1, true}, {511, true}, {512, false}, {1023, false}, {2000, false}};
    for (const auto& c : cases) {
        std::wstring text(c.length, L'p');
        SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"Uninst", text);
        EXPECT_EQ(ReadLauncherValue(L"Uninst"), c.kept ? text : L"") << c.length;
    }
    RegKey(HKEY_CURRENT_USER, kProductKeyPath, KEY_ALL_ACCESS).WriteDword(L"Uninst", 7);
    EXPECT_EQ(ReadLauncherValue(L"Uninst"), L"");
    DeleteRegValue(HKEY_CURRENT_USER, kProductKeyPath, L"Uninst");
    EXPECT_EQ(ReadLauncherValue(L"Uninst"), L"");
}

TEST_F(LauncherTest, AutorunHoldsTheLauncherPathUntilRemoved) {
    DeleteRegValue(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    EXPECT_FALSE(IsAutorunPresent());
    ASSERT_EQ(Kickoff(L"--add-autorun"), 0);
    EXPECT_EQ(ReadAutorun(), BinFolder() + L"kickoff.exe");
    EXPECT_TRUE(IsAutorunPresent());
    ASSERT_EQ(Kickoff(L"--remove-autorun"), 0);
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue));
    EXPECT_FALSE(IsAutorunPresent());
    EXPECT_EQ(Kickoff(L"--remove-autorun"), 0);  // nothing left to remove
}

// Opens `file` the way Explorer does; true when the shell accepted it.
static bool ShellOpen(const std::wstring& file) {
    SHELLEXECUTEINFOW sei = {sizeof(sei)};
    sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = file.c_str();
    sei.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&sei) != FALSE;
}

// The launcher itself sits in a folder whose name holds cmd's special characters, so the file
// type's open command carries them; opening an .apk must still start the main program with the
// switch and that one file.
TEST_F(LauncherTest, FileTypeOpensApkFilesThroughTheLauncher) {
    std::wstring launcher = odd_ + L"kickoff.exe";
    ASSERT_TRUE(CopyFileW((BinFolder() + L"kickoff.exe").c_str(), launcher.c_str(), FALSE));
    UnassociateApk();
    ASSERT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000));

    ASSERT_EQ(RunToEnd(L"\"" + launcher + L"\" --add-open-apk"), 0);
    ASSERT_TRUE(WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000)) << "the machine-wide tie, which Wine's shell reads";
    EXPECT_EQ(RegKey(HKEY_CLASSES_ROOT, L"minizumapkfile\\shell\\open\\command", KEY_READ).StringOrEmpty(L""),
              L"\"" + scratch_.Path() + L"a&b^c%%PATH%%(d) e!\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
    EXPECT_NE(ApkAssocOutput().find(".apk=minizumapkfile"), std::string::npos) << ApkAssocOutput();

    // Wine's ShellExecuteEx expands "%NAME%" in the file it is given (Windows only with
    // SEE_MASK_DOENVSUBST), so this name holds a lone percent sign.
    std::wstring apk = scratch_.Path() + L"my app & 100% (2)^.apk";
    ASSERT_TRUE(testing_support::WriteFileText(apk, "PK"));
    ASSERT_TRUE(ShellOpen(apk));
    Record record;
    ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
    EXPECT_EQ(record.cmdLine, L"\"" + mainProgram_ + L"\" \"--open-apk-file\" \"" + apk + L"\"");

    // The same through "start" in cmd (Wine's cmd does not open documents named alone).
    DeleteFileW((mainProgram_ + L".txt").c_str());
    std::wstring plain = scratch_.Path() + L"plain.apk";
    ASSERT_TRUE(testing_support::WriteFileText(plain, "PK"));
    EXPECT_EQ(RunToEnd(L"cmd.exe /c start \"\" \"" + plain + L"\""), 0);
    ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
    EXPECT_EQ(record.cmdLine, L"\"" + mainProgram_ + L"\" \"--open-apk-file\" \"" + plain + L"\"");

    ASSERT_EQ(RunToEnd(L"\"" + launcher + L"\" --remove-open-apk"), 0);
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000)) << ApkAssocOutput();
}

// A per-user install: the type sits in the user's classes, where Windows looks first and a user
// without administrator rights may write. Its stored open command, run with a file, starts the
// main program's APK file run with that file; removal leaves another program's choice alone.
TEST_F(LauncherTest, FileTypeLivesInTheUsersClassesAndItsCommandOpensTheFile) {
    const std::wstring ext = std::wstring(kUserClassesPath) + L"\\.apk";
    const std::wstring command = std::wstring(kUserClassesPath) + L"\\minizumapkfile\\shell\\open\\command";
    SavedRegValue userExt(HKEY_CURRENT_USER, ext, L"");
    std::wstring launcher = odd_ + L"kickoff.exe";
    ASSERT_TRUE(CopyFileW((BinFolder() + L"kickoff.exe").c_str(), launcher.c_str(), FALSE));

    ASSERT_EQ(RunToEnd(L"\"" + launcher + L"\" --add-open-apk"), 0);
    EXPECT_EQ(UserApkType(), L"minizumapkfile");
    std::wstring open = RegKey(HKEY_CURRENT_USER, command, KEY_READ).StringOrEmpty(L"");
    EXPECT_EQ(open, L"\"" + scratch_.Path() + L"a&b^c%%PATH%%(d) e!\\kickoff.exe\" \"--open-apk-file\" \"%1\"");
    EXPECT_TRUE(IsApkAssociated());
    ASSERT_TRUE(WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000)) << "must not land after the removal's";

    // What the shell does with it: "%1" becomes the file, "%%" one percent sign.
    std::wstring apk = scratch_.Path() + L"my app (2).apk";
    size_t at = open.find(L"%1");
    ASSERT_NE(at, std::wstring::npos);
    std::wstring run = open.substr(0, at) + apk + open.substr(at + 2);
    for (size_t p = run.find(L"%%"); p != std::wstring::npos; p = run.find(L"%%", p + 1)) run.erase(p, 1);
    ASSERT_EQ(RunToEnd(run), 0);
    Record record;
    ASSERT_TRUE(WaitForRecord(mainProgram_, &record));
    StartupChoice choice = ChooseRun(record.cmdLine);
    EXPECT_EQ(choice.run, StartupRun::ApkFile) << testing::PrintToString(record.cmdLine);
    EXPECT_EQ(choice.file, apk);

    ASSERT_EQ(RunToEnd(L"\"" + launcher + L"\" --remove-open-apk"), 0);
    EXPECT_EQ(UserApkType(), L"");
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, command, L""));
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000)) << ApkAssocOutput();

    SetRegText(HKEY_CURRENT_USER, ext, L"", L"otherapkfile");
    UnassociateApk();
    EXPECT_EQ(UserApkType(), L"otherapkfile") << "another program's choice stays";
}
