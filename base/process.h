// Runs a console program hidden with its standard output going into a fresh temporary file,
// waits for it within a bound (or until another thread cancels), and hands back what it wrote.
#pragma once
#include <windows.h>

#include <string>

enum class RunEnd {
    Finished,   // the program ended by itself; `output` holds what it wrote
    NotStarted, // no temporary file, or the program could not be started
    TimedOut,   // it ran past the bound and was ended
    Cancelled,  // the cancel event was signalled and it was ended
};

struct CapturedRun {
    RunEnd end = RunEnd::NotStarted;
    DWORD exitCode = 0;
    std::string output;  // the bytes written to standard output (and error, when asked), as they came
};

struct RunOptions {
    DWORD timeoutMs = 30000;
    HANDLE cancel = nullptr;     // an event another thread may set to end the wait early
    bool captureErrors = false;  // standard error into the same file, or nowhere
};

// `program` is started by its full path (no search, no shell), so nothing in `commandLine` is
// ever read by cmd.exe: "%", "^", "&", "!" and parentheses reach the program as they are. The
// temporary file ("minizum" prefix, user's temporary folder) is gone when this returns.
CapturedRun RunCapturingOutput(const std::wstring& program, const std::wstring& commandLine,
                               const RunOptions& options = RunOptions());

// One argument quoted so that the program's CommandLineToArgvW-style parsing gives `arg` back
// exactly (backslashes before a quote or the closing quote are doubled).
std::wstring QuoteArgument(const std::wstring& arg);
