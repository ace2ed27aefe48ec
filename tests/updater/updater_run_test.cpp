// minizum2updater.exe run for real under Wine against release_server.py: it copies itself out of
// the install folder, asks for a release, checks it, waits for the main program and runs the
// setup; every wrong offer leaves nothing installed and a reason in its log.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>

#include "base/folders.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "shell/settings.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::BinFolder;
using testing_support::ChildProcess;
using testing_support::FileExists;
using testing_support::WaitUntil;

// What the release server calls the installed version in its "older", "equal" and "good" offers.
const wchar_t kInstalledVersion[] = L"2.0.0.1";
// The per-user autostart key. The real-setup test checks its ZedoKorvessa value to see whether
// autostart survived the update.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Deleted before each real-setup row and at the end, so every row installs without a previous
// entry.
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\minizum2";

// StartCase empties this folder, so SetupRecord and SetupFiles see only files from the current
// case.
std::wstring UpdateFolder() { return folders::DataFolder() + L"update\\"; }
// StartCase deletes this log, so every search in LogText covers the current case only.
std::wstring LogPath() { return folders::DataFolder() + L"log\\minizum2updater.log"; }
std::string LogText() { return testing_support::ReadFileText(LogPath()); }

// Counts occurrences of part in text, including overlapping ones, since each search resumes one
// character after the last hit: Count("aaa", "aa") is 2. The tests use it to require that a log
// line or request appears exactly once.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Lists every process on the machine whose image name is minizum2updater.exe, ignoring case. This
// covers both the started updater and its copy, since they share the name.
std::vector<DWORD> UpdaterProcesses() {
    std::vector<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
        if (_wcsicmp(entry.szExeFile, L"minizum2updater.exe") == 0) pids.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return pids;
}

// Writes under the product key in HKEY_CURRENT_USER. The test reads these values back later, and
// the updater's request carries them: channel=official&version=2.0.0.1.
void SetProductValue(const wchar_t* name, const std::wstring& value) {
    RegKey(HKEY_CURRENT_USER, kProductKeyPath, KEY_ALL_ACCESS).WriteString(name, value);
}

// Returns empty when the key cannot be opened or the value is missing. An empty name reads the
// key's default value.
std::wstring Value(HKEY root, const std::wstring& key, const std::wstring& name) {
    RegKey k;
    if (k.Open(root, key, KEY_READ) != ERROR_SUCCESS) return L"";
    return k.StringOrEmpty(name);
}

bool ApkAssociated() { return Value(HKEY_CLASSES_ROOT, L".apk", L"") == L"minizumapkfile"; }

// The release server appends every request to this log. StartCase records its length so that
// NewRequests returns only what the current case caused.
std::string RequestLog() { return testing_support::ReadFileText(testservers::HostPath(SERVER_STATE "/requests.log")); }

class UpdaterRun : public ::testing::Test {
  protected:
    // One case per test. Tests with a table also call StartCase and EndCase for each row.
    void SetUp() override { StartCase(); }
    void TearDown() override { EndCase(); }

    // A fresh installation of the updater alone; the cases with a table start one per row.
    void StartCase() {
        // A leftover updater would write to the same log and update folder, so no case starts
        // until every one has ended.
        ASSERT_TRUE(WaitUntil([] { return UpdaterProcesses().empty(); }, 60000)) << "an updater of an earlier case runs";
        testing_support::DeleteTree(UpdateFolder());
        DeleteFileW(LogPath().c_str());
        // The same install path within a test. Because the copied updater is kept, every row runs
        // the same file.
        install_ = scratch_.Path() + L"install";
        CreateDirectoryW(install_.c_str(), nullptr);
        // Placed once per case: the rows of a table reuse it rather than overwrite a program just run.
        if (!FileExists(Updater()))
            ASSERT_TRUE(CopyFileW((BinFolder() + L"minizum2updater.exe").c_str(), Updater().c_str(), FALSE));
        // A fresh installation as the updater sees it: version, folder and channel. Tests that
        // delete one of these values show the updater then does nothing.
        SetProductValue(L"CurrentVersion", kInstalledVersion);
        SetProductValue(L"Install", install_);
        SetProductValue(L"Source", L"official");
        SetEnvironmentVariableW(L"MINIZUM_UPDATER_POLL_MS", L"200");  // the copy inherits it
        // Taken after the folder and log are cleared, so NewRequests starts at this case.
        requestsBefore_ = RequestLog().size();
    }

    void EndCase() {
        standIn_.reset();
        // Whatever the case left running is ended, by process id.
        if (!WaitUntil([] { return UpdaterProcesses().empty(); }, 30000)) {
            // After 30 seconds, any updater still running is terminated by process id and the case
            // is marked failed, so the next case does not start alongside it.
            for (DWORD pid : UpdaterProcesses()) {
                HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
                if (p) TerminateProcess(p, 1), CloseHandle(p);
            }
            ADD_FAILURE() << "an updater was still running";
        }
        // Clears the offer address, so no later test inherits this case's server.
        GlobalSettings().setString(L"ApiServer", L"");
    }

    std::wstring Updater() const { return install_ + L"\\minizum2updater.exe"; }

    // The scenario becomes the path prefix on the release server, so the updater's request reads
    // "GET /<scenario>/api/v1/client/latest...".
    void Offer(const std::wstring& scenario, int port = SERVER_PORT) {
        GlobalSettings().setString(L"ApiServer", testservers::BaseUrl(port) + L"/" + scenario);
    }

    // Starts the installed updater and waits until it and its copy have ended.
    void RunToEnd(const std::wstring& updater) {
        // The updater started here starts its copy and then exits with 0. The copy does the
        // download and the setup, so the real wait is for UpdaterProcesses to become empty, for up
        // to three minutes.
        ChildProcess original;
        ASSERT_TRUE(original.Start(L"\"" + updater + L"\"")) << "error " << GetLastError() << " " << testing::PrintToString(updater);
        EXPECT_EQ(original.WaitExit(60000), 0);
        ASSERT_TRUE(WaitUntil([] { return UpdaterProcesses().empty(); }, 180000)) << LogText();
    }

    // A stand-in main program started as `folder`\minizum.exe.
    void StartStandIn(const std::wstring& folder, bool holdMutex) {
        std::wstring exe = folder + L"\\minizum.exe";
        ASSERT_TRUE(CopyFileW((BinFolder() + L"updater_stand_in.exe").c_str(), exe.c_str(), FALSE));
        standIn_ = std::make_unique<ChildProcess>();
        ASSERT_TRUE(standIn_->Start(L"\"" + exe + L"\"" + (holdMutex ? L" --mutex" : L"")));
    }

    // An offer from another server: "https://localhost:N/<scenario>".
    void OfferAt(const std::wstring& apiServer) { GlobalSettings().setString(L"ApiServer", apiServer); }

    // The command line the recorder standing in for the setup program saw, or empty. The setup
    // runs as a copy in "update\run\", and the recorder writes beside itself.
    std::wstring SetupRecord() {
        // Records in "update\run\" are listed before those in "update\". Only the first line of
        // the first record is returned: the command line.
        auto records = folders::ListEntries(UpdateFolder() + L"run\\", L"*.txt", folders::ListKind::FilesOnly);
        for (auto& f : folders::ListEntries(UpdateFolder(), L"*.txt", folders::ListKind::FilesOnly)) records.push_back(f);
        if (records.empty()) return L"";
        std::string text = testing_support::ReadFileText(records[0]);
        return str::Utf8ToWide(text.substr(0, text.find('\n')));
    }
    // Setup programs and part files in "update\" and its copies in "update\run\" (not the
    // recorder's records).
    std::vector<std::wstring> SetupFiles() {
        auto files = folders::ListEntries(UpdateFolder(), L"minizum-setup-*", folders::ListKind::FilesOnly);
        for (auto& f : folders::ListEntries(UpdateFolder() + L"run\\", L"minizum-setup-*", folders::ListKind::FilesOnly))
            files.push_back(f);
        // The recorder's own .txt records share the minizum-setup- prefix, so they are removed
        // from this list.
        files.erase(std::remove_if(files.begin(), files.end(), [](const std::wstring& f) { return str::EndsWith(f, L".txt"); }),
                    files.end());
        return files;
    }
    std::string NewRequests() { return RequestLog().substr(requestsBefore_); }

    // A silent install into install_ shows as a command line ending in " /S /D=<folder>". The
    // setup must have ended with exit code 0 exactly once and left no setup file behind.
    void ExpectInstalledSilently() {
        std::wstring record = SetupRecord();
        EXPECT_TRUE(str::EndsWith(record, L" /S /D=" + install_)) << testing::PrintToString(record);
        EXPECT_EQ(Count(LogText(), "the setup program ended with exit code 0"), 1u) << LogText();
        EXPECT_TRUE(SetupFiles().empty()) << "the setup program is deleted after its run";
    }

    testing_support::ScratchFolder scratch_;
    std::wstring install_;
    size_t requestsBefore_ = 0;
    std::unique_ptr<ChildProcess> standIn_;
};

TEST_F(UpdaterRun, ANewerSignedReleaseIsInstalledSilentlyFromACopyOfTheUpdater) {
    Offer(L"good");
    RunToEnd(Updater());
    ExpectInstalledSilently();
    std::string log = LogText();
    EXPECT_NE(log.find("started the updater's copy"), std::string::npos) << log;
    EXPECT_NE(log.find("offered version 9.1.0"), std::string::npos) << log;
    EXPECT_TRUE(FileExists(UpdateFolder() + L"minizum2updater.exe"));
    // Exactly one request is made, and it carries the channel and version written by StartCase.
    EXPECT_EQ(Count(NewRequests(), "GET /good/api/v1/client/latest?channel=official&version=2.0.0.1 "), 1u)
        << NewRequests();
}

// The setup waits while the main program of this installation runs, whether or not it holds the
// mutex. A minizum.exe running from another folder does not hold it back.
TEST_F(UpdaterRun, TheSetupWaitsForTheMainProgramOfThisInstallation) {
    struct { const char* name; bool holdMutex; bool inInstall; bool held; } cases[] = {
        {"a normal run holding the instance mutex", true, true, true},
        {"a run of this install without the mutex", false, true, true},
        {"minizum.exe of another folder", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        std::wstring elsewhere = scratch_.Path() + L"elsewhere";
        CreateDirectoryW(elsewhere.c_str(), nullptr);
        StartStandIn(c.inInstall ? install_ : elsewhere, c.holdMutex);
        Offer(L"good");
        ChildProcess original;
        ASSERT_TRUE(original.Start(L"\"" + Updater() + L"\""));
        if (c.held) {
            ASSERT_TRUE(WaitUntil([] { return LogText().find("waiting for the main program") != std::string::npos; }, 120000))
                << LogText();
            EXPECT_EQ(SetupRecord(), L"") << "the setup ran while the main program runs";
            standIn_.reset();  // ends it
        }
        // In every row the setup must run in the end; in the row that is not held, it runs without
        // any wait.
        ASSERT_TRUE(WaitUntil([&] { return !SetupRecord().empty(); }, 120000)) << LogText();
        ASSERT_TRUE(WaitUntil([] { return UpdaterProcesses().empty(); }, 60000));
        ExpectInstalledSilently();
        standIn_.reset();
        EndCase();
    }
}

TEST_F(UpdaterRun, AWrongOfferInstallsNothingAndLogsWhy) {
    struct { const wchar_t* scenario; const char* why; } cases[] = {
        {L"tampered-file", "SHA-256 mismatch"},
        {L"tampered-answer", "signature is not valid"},
        {L"other-key", "signature is not valid"},
        {L"relabelled", "signature is not valid"},
        {L"size-larger", "size mismatch"},
        {L"size-smaller", "more than the"},
        {L"older", "offered version 1.9.9 is not newer"},
        {L"equal", "offered version 2.0.0.1 is not newer"},
        {L"malformed", "is no release offer"},
        {L"truncated", "is no release offer"},
        {L"trailing", "is no release offer"},
        {L"none", "no newer release offered"},
        {L"http-error", "HTTP 500"},
        {L"unreachable", "for a newer release failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.scenario));
        StartCase();
        // Only "unreachable" points at UNUSED_PORT; every other scenario is a different answer
        // from the release server.
        Offer(c.scenario, std::wstring(c.scenario) == L"unreachable" ? UNUSED_PORT : SERVER_PORT);
        RunToEnd(Updater());
        std::string log = LogText();
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(SetupRecord(), L"");
        EXPECT_TRUE(SetupFiles().empty()) << "a refused file is deleted";
        // "running \"" is the log line that comes before starting the setup. Its absence shows
        // nothing was started, not merely that nothing was recorded.
        EXPECT_EQ(log.find("running \""), std::string::npos) << log;
        EndCase();
    }
}

// The checked setup program is replaced while the updater waits for the main program to end: the
// updater checks the copy it runs, so the replacement is refused and nothing runs.
TEST_F(UpdaterRun, ASetupReplacedAfterItsCheckIsNotRun) {
    struct { const char* name; bool append; const char* why; } cases[] = {
        {"a byte appended", true, "size mismatch"},
        {"the last byte changed", false, "SHA-256 mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        StartStandIn(install_, true);
        Offer(L"good");
        ChildProcess original;
        ASSERT_TRUE(original.Start(L"\"" + Updater() + L"\""));
        ASSERT_TRUE(WaitUntil([] { return LogText().find("waiting for the main program") != std::string::npos; }, 120000))
            << LogText();
        // While the updater waits, the checked setup file sits in the update folders as the only
        // such file; this is the file overwritten below.
        auto downloaded = SetupFiles();
        ASSERT_EQ(downloaded.size(), 1u);
        // The stand-in for the setup program, changed so that it still runs and records its start.
        std::string bytes = testing_support::ReadFileText(BinFolder() + L"launch_recorder.exe");
        // An appended byte changes the size; a flipped bit in the last byte keeps the size but
        // changes the SHA-256. Each row therefore hits a different check.
        if (c.append)
            bytes += "X";
        else
            bytes.back() ^= 0x01;
        ASSERT_TRUE(testing_support::WriteFileText(downloaded[0], bytes));
        standIn_.reset();  // the main program ends
        ASSERT_TRUE(WaitUntil([] { return UpdaterProcesses().empty(); }, 120000)) << LogText();
        std::string log = LogText();
        // The reason must be the one from the check made after the wait, on the file that would be
        // run.
        EXPECT_NE(log.find("is deleted and not run: " + std::string(c.why)), std::string::npos) << log;
        EXPECT_EQ(log.find("running \""), std::string::npos) << log;
        EXPECT_EQ(SetupRecord(), L"");
        EXPECT_TRUE(SetupFiles().empty());
        EndCase();
    }
}

// The release check and the setup program over https, with the tests' authority trusted by the
// prefix; an unknown authority on either fails with the reason and leaves nothing.
TEST_F(UpdaterRun, HttpsOffersInstallAndUnknownAuthoritiesAreRefused) {
    OfferAt(L"https://localhost:" + std::to_wstring(TLS_PORT) + L"/tls-good");
    RunToEnd(Updater());
    ExpectInstalledSilently();
    // The setup is fetched exactly once, over the TLS port.
    EXPECT_EQ(Count(NewRequests(), "GET /tls-good/files/setup.exe "), 1u) << NewRequests();

    // The first row refuses the release answer itself. In the second row the answer is good, but
    // it points the setup download at the port with the unknown authority.
    struct { const char* name; std::wstring api; std::string why; } cases[] = {
        {"the answer", L"https://localhost:" + std::to_wstring(UNKNOWN_CA_PORT) + L"/good", "for a newer release failed"},
        {"the setup program", L"https://localhost:" + std::to_wstring(TLS_PORT) + L"/tls-setup-unknown",
         "downloading https://localhost:" + std::to_string(UNKNOWN_CA_PORT) + "/tls-setup-unknown/files/setup.exe failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        OfferAt(c.api);
        RunToEnd(Updater());
        std::string log = LogText();
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find("the server's certificate was refused"), std::string::npos) << log;
        EXPECT_EQ(SetupRecord(), L"");
        EXPECT_TRUE(SetupFiles().empty());
        EndCase();
    }
}

TEST_F(UpdaterRun, ACutDownloadIsResumedOnTheNextStart) {
    // The "cut" scenario breaks off the first download. The first run must therefore end with a
    // .exe.part file kept and no setup run.
    Offer(L"cut");
    RunToEnd(Updater());
    EXPECT_NE(LogText().find("kept to resume"), std::string::npos) << LogText();
    EXPECT_EQ(SetupRecord(), L"");
    auto parts = SetupFiles();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(str::EndsWith(parts[0], L".exe.part"));

    // The server cuts every download from the start in half: only a resumed one completes.
    RunToEnd(Updater());
    // A second run must continue from the byte where the kept part ends; a download from the start
    // would be cut again.
    EXPECT_NE(LogText().find("resumed the download at byte"), std::string::npos) << LogText();
    ExpectInstalledSilently();
}

TEST_F(UpdaterRun, OfTwoUpdatersStartedAtOnceOneWorksAndTheOtherEnds) {
    Offer(L"good");
    ChildProcess a, b;
    // Both updaters start from the same file in the same folder, close together.
    ASSERT_TRUE(a.Start(L"\"" + Updater() + L"\""));
    ASSERT_TRUE(b.Start(L"\"" + Updater() + L"\""));
    EXPECT_EQ(a.WaitExit(60000), 0);
    EXPECT_EQ(b.WaitExit(60000), 0);
    ASSERT_TRUE(WaitUntil([] { return UpdaterProcesses().empty(); }, 180000)) << LogText();
    // Exactly one updater logs that it ends, and only one release request reaches the server.
    EXPECT_EQ(Count(LogText(), "another updater runs: ending"), 1u) << LogText();
    EXPECT_EQ(Count(NewRequests(), "GET /good/api/v1/client/latest"), 1u) << NewRequests();
    ExpectInstalledSilently();
}

TEST_F(UpdaterRun, NothingHappensOutsideAnInstallation) {
    struct { const wchar_t* value; } missing[] = {{L"CurrentVersion"}, {L"Install"}};
    for (const auto& m : missing) {
        SCOPED_TRACE(str::WideToUtf8(m.value));
        StartCase();
        Offer(L"good");
        // Deleting CurrentVersion or Install after StartCase leaves an installation the updater
        // does not recognise.
        RegKey(HKEY_CURRENT_USER, kProductKeyPath, KEY_ALL_ACCESS).DeleteValue(m.value);
        RunToEnd(Updater());
        EXPECT_NE(LogText().find("nothing to do"), std::string::npos) << LogText();
        EXPECT_EQ(NewRequests(), "");
        // With no installation the updater does not even place its copy in the update folder.
        EXPECT_FALSE(FileExists(UpdateFolder() + L"minizum2updater.exe"));
        EndCase();
    }
}

// The real setup.exe, offered as a newer release over an installation whose user switched one of
// the options off: the silent update keeps both as they were.
TEST_F(UpdaterRun, ARealSetupUpdateKeepsTheUsersChoices) {
    // In each row the user has switched one option off: first autostart, then the .apk
    // association.
    struct { bool autorun, apk; } rows[] = {{false, true}, {true, false}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "autorun " << row.autorun << ", apk " << row.apk);
        StartCase();
        // Removes every trace of an earlier installation, so the fresh setup sets both options
        // itself.
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKeyPath);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        RegKey(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS).DeleteValue(L"ZedoKorvessa");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".apk");
        // A distinct folder for each row, so the second install does not land on the first.
        std::wstring dir = scratch_.Path() + L"real" + std::to_wstring(n++);

        ChildProcess setup;
        ASSERT_TRUE(setup.Start(L"\"" + BinFolder() + L"setup.exe\" /S /D=" + dir));
        ASSERT_EQ(setup.WaitExit(120000), 0);
        std::wstring kickoff = dir + L"\\kickoff.exe";
        ASSERT_TRUE(FileExists(kickoff)) << "the update test needs the launcher packed";
        // Before any choice is made, the fresh install registers kickoff.exe for autostart and
        // takes over .apk.
        ASSERT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa"), kickoff);
        ASSERT_TRUE(WaitUntil(ApkAssociated, 30000));
        // The user's choices, made the way the settings dialog makes them.
        for (const auto& [keep, command] : {std::pair{row.autorun, L"--remove-autorun"}, std::pair{row.apk, L"--remove-open-apk"}}) {
            // Each option the row switches off is removed by the same kickoff command the settings
            // dialog uses.
            if (!keep) {
                ASSERT_EQ(testing_support::RunCaptured(L"\"" + kickoff + L"\" " + command, nullptr, nullptr, 60000), 0);
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return ApkAssociated() == row.apk; }, 30000));
        ASSERT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa").empty(), !row.autorun);

        // The lowest installed version, so the offered real setup counts as newer.
        SetProductValue(L"CurrentVersion", L"1.0");
        Offer(L"real");
        // Runs the updater placed by the setup itself, not the test's copy in install_.
        RunToEnd(dir + L"\\minizum2updater.exe");
        EXPECT_EQ(Count(LogText(), "the setup program ended with exit code 0"), 1u) << LogText();
        // The real setup writes its own version, so a successful update shows up in the product
        // key.
        EXPECT_EQ(ReadProductValue(L"CurrentVersion"), str::Utf8ToWide(INSTALLED_VERSION));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kRunKey, L"ZedoKorvessa"), row.autorun ? kickoff : L"");
        if (row.apk) {
            EXPECT_TRUE(WaitUntil(ApkAssociated, 30000));
        } else {
            EXPECT_FALSE(ApkAssociated());
        }
        EndCase();
    }
    // Leaves no autostart entry, uninstall entry or .apk association for later tests.
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    RegKey(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS).DeleteValue(L"ZedoKorvessa");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".apk");
}

}  // namespace
