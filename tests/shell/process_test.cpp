// Starting programs through the one starter: how each start ends and the line it leaves.
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/process.h"
#include "base/strings.h"
#include "tests/support/test_support.h"

using testing_support::BinFolder;
using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;

// Ends a process this test started, by its id, when it still runs after a while. (Under Wine a
// process ended while it is still starting can leave its console host behind.)
static void EndIfRunning(DWORD pid) {
    if (!pid) return;
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) return;
    if (WaitForSingleObject(h, 10000) == WAIT_TIMEOUT) {
        TerminateProcess(h, 1);
        WaitForSingleObject(h, 5000);
    }
    CloseHandle(h);
}

TEST(StartProcess, ReportsHowEachRunEndsAndLogsIt) {
    ScratchFolder logs;
    zlog::SetFolder(logs.Path());
    std::wstring child = BinFolder() + L"process_child.exe";
    std::wstring missing = logs.Path() + L"missing.exe";
    struct Case {
        const char* label;
        std::wstring program, arguments;
        DWORD waitMs;
        RunEnd end;
        std::string logged;  // a part of the line it leaves, empty for none
    } cases[] = {
        {"waited for", child, L"exit 7", 60000, RunEnd::Finished, "process_child.exe ended with exit code 7"},
        {"not waited for", child, L"exit 0", 0, RunEnd::Started, ""},
        {"past the bound", child, L"wait", 3000, RunEnd::TimedOut, "process_child.exe still ran after 3000 ms; ended"},
        {"missing program", missing, L"", 60000, RunEnd::NotStarted, "cannot start " + str::WideToUtf8(missing) + ": 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartOptions options;
        options.hidden = true;
        options.waitMs = c.waitMs;
        options.endOnTimeout = true;
        ProcessRun run = StartProcess(c.program, CommandLineFor(c.program, c.arguments), options);
        EndIfRunning(run.pid);
        EXPECT_EQ(run.end, c.end);
        if (c.end == RunEnd::Finished) {
            EXPECT_EQ(run.exitCode, 7u);
        }
        if (c.end == RunEnd::NotStarted) {
            EXPECT_EQ(run.error, (DWORD)ERROR_FILE_NOT_FOUND);
        } else {
            EXPECT_NE(run.pid, 0u);
        }
        if (!c.logged.empty()) {
            std::string log = ReadFileText(zlog::FilePath());
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

// A host program started through Wine by its Z: path runs, but its process handle signals at
// once while it may still run: the start says so, with the process id, instead of "ended".
TEST(StartProcess, HostProgramIsReportedNotWaitable) {
    ScratchFolder logs;
    zlog::SetFolder(logs.Path());
    std::string mark = str::FormatA("/tmp/minizum-process-test-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    std::wstring seen = L"Z:" + str::Utf8ToWide(mark);
    for (wchar_t& ch : seen)
        if (ch == L'/') ch = L'\\';
    std::wstring touch = L"Z:\\usr\\bin\\touch";
    StartOptions options;
    options.hidden = true;
    options.waitMs = 60000;
    ProcessRun run = StartProcess(touch, CommandLineFor(touch, str::Utf8ToWide(mark)), options);
    EXPECT_EQ(run.end, RunEnd::NotWaitable);
    EXPECT_NE(run.pid, 0u);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(seen); }, 30000));  // it did run
    DeleteFileW(seen.c_str());
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find(str::FormatA("runs as process %lu and cannot be waited for", run.pid)), std::string::npos) << log;
}
