// The settings box on a real dialog with a prepared config.ini, the launcher replaced by a
// recorder, and minizum.exe doing the .apk tie; and the about box. The tie is looked up and
// changed on a worker: a lookup the test holds, and a held child in place of minizum.exe, show
// the box answering meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/reg_key.h"
#include "base/strings.h"
#include "res/resource.h"
#include "shell/shell_chores.h"
#include "shell/shell_integration.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/gate.h"
#include "ui/settings/about_dialog.h"
#include "ui/settings/setting_dialog.h"

using namespace launcher_testing;
using testing_support::BinFolder;
using testing_support::FileExists;
using testing_support::ScratchFolder;

namespace {

class TestSettingDialog : public CSettingDialog {
  public:
    using CSettingDialog::CSettingDialog;
    std::wstring picked;  // what the folder picker answers; empty: cancelled
    std::vector<std::wstring> opened;

  protected:
    bool PickFolder(std::wstring* folder) override {
        if (picked.empty()) return false;
        *folder = picked;
        return true;
    }
    void OpenFolder(const std::wstring& folder) override { opened.push_back(folder); }
};

class SettingDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ini = scratch.Path() + L"config.ini";
        launcher = scratch.Path() + L"kickoff.exe";
        ASSERT_TRUE(PlaceRecorder(launcher));
    }
    void WriteConfig(const std::string& lines) {
        ASSERT_TRUE(testing_support::WriteFileText(ini, "[Global]\r\n" + lines));
    }
    SettingDialogSetup MakeSetup() {
        SettingDialogSetup s{IniSection(ini, L"Global")};
        s.launcherPath = launcher;
        s.programPath = BinFolder() + L"minizum.exe";
        s.report = [this](const ActionEvent& e) { events.push_back(e); };
        return s;
    }
    // Opens the box and waits (pumping) until it knows the .apk tie.
    std::unique_ptr<TestSettingDialog> Open(SettingDialogSetup setup) {
        auto dlg = std::make_unique<TestSettingDialog>(std::move(setup));
        EXPECT_TRUE(dlg->Create(nullptr));
        EXPECT_TRUE(Settled(*dlg));
        return dlg;
    }
    std::unique_ptr<TestSettingDialog> Open() { return Open(MakeSetup()); }
    // Pumps until no lookup or change of the tie runs; the box is then enabled.
    static bool Settled(const CSettingDialog& dlg) {
        return testing_support::PumpUntil([&] { return !dlg.AssocBusy(); }, 30000) &&
               IsWindowEnabled(GetDlgItem(dlg.GetHwnd(), IDC_SET_ASSOC_APK));
    }
    // The user clicks the tie's check box into `check`.
    static void ClickAssoc(HWND h, bool check) {
        CheckDlgButton(h, IDC_SET_ASSOC_APK, check ? BST_CHECKED : BST_UNCHECKED);
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_SET_ASSOC_APK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDC_SET_ASSOC_APK));
    }
    // Another thread's WM_NULL is answered while this one pumps: the box's thread waits for nothing.
    static bool Answers(HWND h) {
        std::atomic<int> answer{-1};
        std::thread probe([&] {
            DWORD_PTR r = 0;
            answer = SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r) ? 1 : 0;
        });
        bool done = testing_support::PumpUntil([&] { return answer != -1; }, 15000);
        probe.join();
        return done && answer == 1;
    }
    static bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
    static std::wstring Text(HWND dlg, int id) {
        wchar_t buf[1024] = L"";
        GetDlgItemTextW(dlg, id, buf, 1024);
        return buf;
    }
    std::wstring Stored(const wchar_t* key) { return IniSection(ini, L"Global").getString(key, L"(missing)"); }
    // The launcher's command line as the recorder saw it; waits for it and removes the record.
    std::wstring LauncherRun() {
        Record r;
        if (!WaitForRecord(launcher, &r)) return L"(not started)";
        DeleteFileW((launcher + L".txt").c_str());
        return r.cmdLine;
    }
    static std::wstring Pairs(const ActionEvent& e) {
        std::wstring s;
        for (auto& p : e.pairs) s += p.first + L"=" + p.second + L";";
        return s;
    }

    ScratchFolder scratch;
    std::wstring ini, launcher;
    std::vector<ActionEvent> events;
    SavedRegValue autorun{HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue};
};

TEST_F(SettingDialogTest, OpensWithTheStoredValues) {
    struct Case {
        const char* method;  // null: missing
        int marked;          // 0: none
    } cases[] = {{"4", IDC_SET_INSTALL_MEMORY}, {"2", IDC_SET_INSTALL_SDCARD}, {"0", IDC_SET_INSTALL_AUTO},
                 {"3", 0}, {nullptr, IDC_SET_INSTALL_SDCARD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method ? c.method : "missing");
        std::string lines = "downloadPath=D:\\dl\\mine\r\nvideopushto=/sdcard/Movies\r\nbackuppath=E:\\backups\\\r\n";
        if (c.method) lines += std::string("installmethod=") + c.method + "\r\n";
        WriteConfig(lines);
        auto dlg = Open();
        HWND h = dlg->GetHwnd();
        EXPECT_EQ(Text(h, IDC_SET_DOWNLOAD_PATH), L"D:\\dl\\mine");
        EXPECT_EQ(Text(h, IDC_SET_VIDEO_FOLDER), L"/sdcard/Movies");
        EXPECT_EQ(Text(h, IDC_SET_BACKUP_PATH), L"E:\\backups\\");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_SET_VIDEO_FOLDER)));
        for (int id : {IDC_SET_INSTALL_AUTO, IDC_SET_INSTALL_SDCARD, IDC_SET_INSTALL_MEMORY})
            EXPECT_EQ(Checked(h, id), id == c.marked) << id;
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].name, L"minizum2.settingdialog.action");
    EXPECT_EQ(Pairs(events[0]), L"action=show;");
}

TEST_F(SettingDialogTest, EmptyFileShowsTheDefaultsAndTheAutorunEntry) {
    WriteConfig("");
    SetRegText(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue, L"C:\\M\\kickoff.exe");
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    EXPECT_EQ(Text(h, IDC_SET_VIDEO_FOLDER), L"/sdcard/korvessa/video");
    std::wstring download = Text(h, IDC_SET_DOWNLOAD_PATH);
    EXPECT_TRUE(str::EndsWith(download, L"\\minizum2\\download\\")) << testing::PrintToString(download);
    std::wstring backup = Text(h, IDC_SET_BACKUP_PATH);
    EXPECT_TRUE(str::EndsWith(backup, L"\\minizum2\\backup\\")) << testing::PrintToString(backup);
    EXPECT_TRUE(Checked(h, IDC_SET_AUTORUN));
    DeleteRegValue(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    auto second = Open();
    EXPECT_FALSE(Checked(second->GetHwnd(), IDC_SET_AUTORUN));
}

TEST_F(SettingDialogTest, SaveWithoutAMarkedChoiceStoresZeroAndRunsTheLauncher) {
    WriteConfig("installmethod=3\r\n");
    DeleteRegValue(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue);
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    std::wstring typed = scratch.Path() + L"dl\\new";  // no closing backslash: saved as typed
    SetDlgItemTextW(h, IDC_SET_DOWNLOAD_PATH, typed.c_str());
    SendMessageW(h, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(Stored(L"installmethod"), L"0");
    EXPECT_EQ(Stored(L"downloadPath"), typed);
    EXPECT_EQ(Stored(L"videopushto"), L"/sdcard/korvessa/video");
    EXPECT_EQ(Stored(L"backuppath"), L"(missing)") << "an untouched backup folder follows the default";
    EXPECT_TRUE(FileExists(scratch.Path() + L"dl"));
    EXPECT_FALSE(FileExists(typed)) << "the last part is made when the folder is used";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Pairs(events[1]), L"action=save_setting;") << "no install method pair";
    EXPECT_EQ(LauncherRun(), L"\"" + launcher + L"\" --remove-autorun");
}

TEST_F(SettingDialogTest, ATypedBackupFolderIsSavedAsTyped) {
    WriteConfig("");
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    std::wstring typed = scratch.Path() + L"my backups";
    SetDlgItemTextW(h, IDC_SET_BACKUP_PATH, typed.c_str());
    SendMessageW(h, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Stored(L"backuppath"), typed);
    LauncherRun();
}

TEST_F(SettingDialogTest, EverySaveRunsTheLauncherWithTheBoxAsItIs) {
    struct Case {
        int radio;
        bool autorun;
        const wchar_t* pair;
        const wchar_t* stored;
        const wchar_t* launcherArg;
    } cases[] = {
        {IDC_SET_INSTALL_MEMORY, true, L"installmethod=mem;", L"4", L"--add-autorun"},
        {IDC_SET_INSTALL_AUTO, true, L"installmethod=auto;", L"0", L"--add-autorun"},  // box unchanged
        {IDC_SET_INSTALL_SDCARD, false, L"installmethod=sdcard;", L"2", L"--remove-autorun"},
    };
    WriteConfig("installmethod=2\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        events.clear();
        auto dlg = Open();
        HWND h = dlg->GetHwnd();
        CheckRadioButton(h, IDC_SET_INSTALL_AUTO, IDC_SET_INSTALL_MEMORY, c.radio);
        CheckDlgButton(h, IDC_SET_AUTORUN, c.autorun ? BST_CHECKED : BST_UNCHECKED);
        SendMessageW(h, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Stored(L"installmethod"), c.stored);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(Pairs(events[1]), std::wstring(L"action=save_setting;") + c.pair);
        EXPECT_EQ(LauncherRun(), L"\"" + launcher + L"\" " + c.launcherArg);
    }
}

TEST_F(SettingDialogTest, CancelWritesNothing) {
    WriteConfig("installmethod=4\r\n");
    testing_support::ProcessWatch started;
    ASSERT_TRUE(started.Ok());
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    SetDlgItemTextW(h, IDC_SET_DOWNLOAD_PATH, L"C:\\elsewhere\\");
    CheckRadioButton(h, IDC_SET_INSTALL_AUTO, IDC_SET_INSTALL_MEMORY, IDC_SET_INSTALL_AUTO);
    started.New();
    SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(Stored(L"installmethod"), L"4");
    EXPECT_EQ(Stored(L"downloadPath"), L"(missing)");
    // A save starts the launcher before it returns; so would a cancel that ran it.
    EXPECT_EQ(started.New(), std::vector<DWORD>{}) << "no launcher on cancel";
    EXPECT_FALSE(FileExists(launcher + L".txt"));
}

TEST_F(SettingDialogTest, FolderPickerFillsTheBoxAndOpenFolderUsesTheSavedOne) {
    std::wstring saved = scratch.Path() + L"saved";
    WriteConfig("DownloadPath=" + str::WideToUtf8(saved) + "\r\n");
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    dlg->picked = L"E:\\chosen";
    SendMessageW(h, WM_COMMAND, IDC_SET_BROWSE, 0);
    EXPECT_EQ(Text(h, IDC_SET_DOWNLOAD_PATH), L"E:\\chosen");
    EXPECT_EQ(Pairs(events.back()), L"action=change_download_path;");
    dlg->picked.clear();  // cancelled: nothing changes
    SendMessageW(h, WM_COMMAND, IDC_SET_BROWSE, 0);
    EXPECT_EQ(Text(h, IDC_SET_DOWNLOAD_PATH), L"E:\\chosen");
    SendMessageW(h, WM_COMMAND, IDC_SET_OPEN_FOLDER, 0);
    EXPECT_EQ(dlg->opened, std::vector<std::wstring>{saved + L"\\"});
    EXPECT_TRUE(FileExists(saved));
    EXPECT_EQ(Stored(L"DownloadPath"), saved) << "not saved yet";
}

// minizum.exe --assoc / --disassoc, not elevated: the user's classes are written and read back.
TEST_F(SettingDialogTest, AssociationBoxTiesAndUntiesApkFilesAtOnce) {
    WriteConfig("");
    UnassociateApk();
    ASSERT_TRUE(testing_support::WaitUntil([] { return !IsApkAssociated(); }, 20000));
    auto dlg = Open();
    HWND h = dlg->GetHwnd();
    ASSERT_FALSE(Checked(h, IDC_SET_ASSOC_APK));
    auto click = [&](bool check) {
        ClickAssoc(h, check);
        ASSERT_TRUE(Settled(*dlg));
    };
    click(true);
    EXPECT_TRUE(Checked(h, IDC_SET_ASSOC_APK));
    EXPECT_EQ(UserApkType(), L"minizumapkfile");
    EXPECT_EQ(RegKey(HKEY_CURRENT_USER, L"Software\\Classes\\minizumapkfile\\shell\\open\\command", KEY_READ)
                  .StringOrEmpty(L""),
              L"\"" + BinFolder() + L"kickoff.exe\" \"--open-apk-file\" \"%1\"");
    EXPECT_TRUE(IsApkAssociated());
    EXPECT_EQ(Pairs(events.back()), L"action=assoc;type=assoc;");
    // The machine-wide "assoc" runs on its own; it must not land after the untie's.
    ASSERT_TRUE(testing_support::WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000));

    click(false);
    EXPECT_FALSE(Checked(h, IDC_SET_ASSOC_APK));
    EXPECT_EQ(UserApkType(), L"");
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, L"Software\\Classes\\minizumapkfile\\shell\\open\\command", L""));
    EXPECT_TRUE(testing_support::WaitUntil([] { return !IsApkAssociated(); }, 20000));
    EXPECT_EQ(Pairs(events.back()), L"action=assoc;type=disassoc;");
    SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(SettingDialogTest, AssociationBoxGoesBackWhenTheProgramCannotRun) {
    WriteConfig("");
    SettingDialogSetup setup = MakeSetup();
    setup.programPath = scratch.Path() + L"missing.exe";
    auto dlg = Open(setup);
    HWND h = dlg->GetHwnd();
    bool before = Checked(h, IDC_SET_ASSOC_APK);
    ClickAssoc(h, !before);
    ASSERT_TRUE(Settled(*dlg));
    EXPECT_EQ(Checked(h, IDC_SET_ASSOC_APK), before);
    EXPECT_EQ(Pairs(events.back()), before ? L"action=assoc;type=disassoc;" : L"action=assoc;type=assoc;");
}

// The keyboard of the modal boxes: a key posted as the loop starts reaches the dialog manager.
template <typename Base>
class Keyed : public Base {
  public:
    template <typename... A>
    explicit Keyed(WPARAM key, A&&... a) : Base(std::forward<A>(a)...), key_(key) {}
    std::wstring seen[3];

  protected:
    BOOL OnInitDialog() override {
        BOOL r = Base::OnInitDialog();
        for (int i = 0; i < 3; i++) seen[i] = Text(this->GetHwnd(), IDC_ABOUT_NAME + i);
        PostMessageW(this->GetHwnd(), WM_KEYDOWN, key_, 0);
        return r;
    }

  private:
    static std::wstring Text(HWND dlg, int id) {
        wchar_t buf[1024] = L"";
        GetDlgItemTextW(dlg, id, buf, 1024);
        return buf;
    }
    WPARAM key_;
};

// A lookup of the tie that the test holds: it answers when let go, or gives up when cancelled.
struct HeldLookup {
    UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> answer{false};
    std::atomic<int> started{0};
    std::atomic<bool> cancelled{false};
    std::function<bool(HANDLE)> Seam() {
        return [this](HANDLE cancel) {
            ++started;
            HANDLE both[2] = {release.Get(), cancel};
            DWORD r = WaitForMultipleObjects(2, both, FALSE, 60000);
            if (r == WAIT_OBJECT_0 + 1) cancelled = true;
            return r == WAIT_OBJECT_0 && answer.load();
        };
    }
};

// The box is there and answers while "assoc" still runs; the tie's box is disabled and unticked
// until the answer comes, then shows it.
TEST_F(SettingDialogTest, ShowsAtOnceAndTicksTheTieBoxWhenTheLookupAnswers) {
    WriteConfig("installmethod=4\r\n");
    for (bool tied : {true, false}) {
        SCOPED_TRACE(tied);
        HeldLookup lookup;
        SettingDialogSetup setup = MakeSetup();
        setup.isApkAssociated = lookup.Seam();
        TestSettingDialog dlg(setup);
        ASSERT_TRUE(dlg.Create(nullptr));
        HWND h = dlg.GetHwnd();
        ASSERT_TRUE(testing_support::WaitUntil([&] { return lookup.started == 1; }, 10000));
        EXPECT_TRUE(IsWindow(h));
        EXPECT_TRUE(Answers(h));
        EXPECT_TRUE(Checked(h, IDC_SET_INSTALL_MEMORY)) << "the rest of the box is filled in";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_SET_ASSOC_APK)));
        EXPECT_FALSE(Checked(h, IDC_SET_ASSOC_APK));
        EXPECT_TRUE(dlg.AssocBusy());
        lookup.answer = tied;
        SetEvent(lookup.release.Get());
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Checked(h, IDC_SET_ASSOC_APK), tied);
        EXPECT_FALSE(lookup.cancelled);
        SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
    }
}

// Closing the box (modal, as the float window runs it) while "assoc" runs cancels the lookup and
// returns at once; the worker posts nothing after.
TEST_F(SettingDialogTest, ClosingWhileTheTieIsLookedUpCancelsTheLookup) {
    WriteConfig("");
    HeldLookup lookup;
    SettingDialogSetup setup = MakeSetup();
    setup.isApkAssociated = lookup.Seam();
    Keyed<CSettingDialog> escape(VK_ESCAPE, setup);
    EXPECT_EQ(escape.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return lookup.cancelled.load(); }, 10000));
    EXPECT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_EQ(Pairs(events.front()), L"action=show;");
}

// While minizum.exe --assoc runs, the tie's box is disabled and the box answers; it is enabled
// and shows the change when the program succeeds. Closing the box while a change runs lets the
// change go on to its end.
TEST_F(SettingDialogTest, AChangeDisablesTheTieBoxUntilItEnds) {
    WriteConfig("");
    HeldLookup lookup;
    lookup.answer = false;
    SetEvent(lookup.release.Get());
    for (bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst);
        testing_support::ScratchFolder dir;
        Gate program(dir.Path() + L"minizum.exe");
        ASSERT_TRUE(program.Ok());
        testing_support::ProcessWatch started;
        ASSERT_TRUE(started.Ok());
        SettingDialogSetup setup = MakeSetup();
        setup.programPath = program.Path();
        setup.isApkAssociated = lookup.Seam();
        auto dlg = Open(setup);
        HWND h = dlg->GetHwnd();
        int lookups = lookup.started;
        ClickAssoc(h, true);
        ASSERT_TRUE(program.WaitStarted(20000));
        std::vector<DWORD> pids = started.New();
        EXPECT_TRUE(Answers(h));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_SET_ASSOC_APK)));
        EXPECT_TRUE(dlg->AssocBusy());
        EXPECT_EQ(Pairs(events.back()), L"action=assoc;type=assoc;");
        if (closeFirst) {
            SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
            EXPECT_FALSE(IsWindow(h));
            EXPECT_FALSE(testing_support::WaitProcessesEnded(pids, 0)) << "the change goes on";
            ASSERT_TRUE(program.Open(0));
            EXPECT_TRUE(testing_support::WaitProcessesEnded(pids, 20000));
            EXPECT_TRUE(testing_support::PumpPostedSoFar());
            continue;
        }
        ASSERT_TRUE(program.Open(0));
        ASSERT_TRUE(Settled(*dlg));
        EXPECT_TRUE(Checked(h, IDC_SET_ASSOC_APK));
        EXPECT_EQ(lookup.started, lookups) << "no lookup after a change that worked";
    }
}

// A change that fails shows the tie as the registry has it then, not the box as it was: here
// someone else changed the tie while the box was open, and minizum.exe cannot run.
TEST_F(SettingDialogTest, AFailedChangeShowsTheTieTheRegistryHas) {
    WriteConfig("");
    struct Case {
        bool tiedAtOpen;  // what the box shows first
        bool tiedBehind;  // the registry when the user clicks
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiedAtOpen);
        auto tie = [](bool tied) {
            if (tied) {
                ASSERT_TRUE(SetApkAssociation());
                // The machine-wide "assoc" runs on its own; it must not land after a later untie's.
                ASSERT_TRUE(testing_support::WaitUntil(
                    [] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000));
            } else {
                UnassociateApk();
            }
            ASSERT_TRUE(testing_support::WaitUntil([&] { return IsApkAssociated() == tied; }, 20000));
        };
        tie(c.tiedAtOpen);
        SettingDialogSetup setup = MakeSetup();
        setup.programPath = scratch.Path() + L"missing.exe";
        auto dlg = Open(setup);
        HWND h = dlg->GetHwnd();
        ASSERT_EQ(Checked(h, IDC_SET_ASSOC_APK), c.tiedAtOpen);
        tie(c.tiedBehind);
        ClickAssoc(h, !c.tiedAtOpen);
        ASSERT_TRUE(Settled(*dlg));
        EXPECT_EQ(Checked(h, IDC_SET_ASSOC_APK), c.tiedBehind);
        SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
    }
    UnassociateApk();
}

TEST_F(SettingDialogTest, EnterSavesAndEscapeCancels) {
    WriteConfig("installmethod=4\r\n");
    Keyed<CSettingDialog> escape(VK_ESCAPE, MakeSetup());
    EXPECT_EQ(escape.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(Stored(L"videopushto"), L"(missing)");
    Keyed<CSettingDialog> enter(VK_RETURN, MakeSetup());
    EXPECT_EQ(enter.DoModal(nullptr), IDOK);
    EXPECT_EQ(Stored(L"videopushto"), L"/sdcard/korvessa/video");
    EXPECT_NE(LauncherRun(), L"(not started)");
}

TEST(AboutBox, ShowsNameVersionAndFolderAndClosesWithEitherKey) {
    SavedRegValue version(HKEY_CURRENT_USER, kProductKeyPath, L"CurrentVersion");
    SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"CurrentVersion", L"2.3.4.5");
    for (WPARAM key : {(WPARAM)VK_RETURN, (WPARAM)VK_ESCAPE}) {
        Keyed<CAboutDialog> about(key);
        EXPECT_NE(about.DoModal(nullptr), -1) << key;
        EXPECT_EQ(about.seen[0], L"迷你柯维萨");
        EXPECT_NE(about.seen[1].find(L"2.3.4.5"), std::wstring::npos) << testing::PrintToString(about.seen[1]);
        EXPECT_NE(about.seen[2].find(BinFolder()), std::wstring::npos) << testing::PrintToString(about.seen[2]);
    }
}

}  // namespace
