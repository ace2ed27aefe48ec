// The program's one way to start another program.
//
// StartProcess: the program is named by its full path apart from the command line (no search, no
// shell, never cmd.exe to reach a path), so nothing in the command line is read by cmd.exe: "%",
// "^", "&", "!" and parentheses reach the program as they are. Shown or hidden, in a working
// folder or the caller's, with an optional bounded wait that another thread may cancel, and with
// standard output into a handle when asked.
//
// A Linux program started from Wine by its "Z:\" path gives no handle to wait on: the wait
// returns at once while it still runs. That is reported as NotWaitable with its process id.
//
// RunCapturingOutput: a console program run hidden with its standard output going into a fresh
// temporary file, waited for within a bound, and what it wrote handed back.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

enum class RunEnd {
    Finished,     // the program ended by itself; exitCode (and the captured output) are its own
    NotStarted,   // the program could not be started (error says why), or no temporary file
    TimedOut,     // it ran past the bound (and was ended when endOnTimeout is set)
    Cancelled,    // the cancel event was signalled (and it was ended when endOnTimeout is set)
    Started,      // started and not waited for
    NotWaitable,  // started, but the system gives nothing to wait on (a Linux program under Wine)
};

struct StartOptions {
    bool hidden = false;         // no window (SW_HIDE, no console); else a normal window
    std::wstring workingFolder;  // empty: the caller's current folder
    DWORD waitMs = 0;            // 0: do not wait; else the bound of the wait for the exit
    HANDLE cancel = nullptr;     // an event another thread may set to end the wait early
    bool endOnTimeout = false;   // end the program when the wait times out or is cancelled
    HANDLE output = nullptr;     // standard output goes here (the handle is inherited)
    bool errorsToOutput = false; // standard error into `output` too, or nowhere
    bool inheritHandles = false; // the child inherits this process's inheritable handles
    // Variables set for the child on top of this process's environment (a secret handed to a
    // child goes here, never on its command line, which other users can read).
    std::vector<std::pair<std::wstring, std::wstring>> environment;
};

struct ProcessRun {
    RunEnd end = RunEnd::NotStarted;
    DWORD error = 0;     // the Windows error when not started
    DWORD pid = 0;       // the started process's id
    DWORD exitCode = 0;  // when Finished
};

// Starts `program` (a full path) with `commandLine` (which by custom begins with the quoted path,
// see CommandLineFor). Every start that fails, every wait that ends early or times out, and the
// exit code of every program waited for leave a line in the log.
ProcessRun StartProcess(const std::wstring& program, const std::wstring& commandLine,
                        const StartOptions& options = StartOptions());

// The usual command line: the program's path in double quotes, a blank, then `arguments`.
//   "C:\Program Files\Minizum\minizum2updater.exe" --quiet
std::wstring CommandLineFor(const std::wstring& program, const std::wstring& arguments);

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

// Runs hidden and waits; past the bound or on cancel the program is ended. The temporary file
// ("minizum" prefix, user's temporary folder) is gone when this returns.
CapturedRun RunCapturingOutput(const std::wstring& program, const std::wstring& commandLine,
                               const RunOptions& options = RunOptions());

// This process's environment block with `extra` set on top (a name already there, compared without
// regard to case, takes the new value), sorted as CreateProcess wants it: "A=1\0B=2\0\0".
std::wstring EnvironmentBlockWith(const std::vector<std::pair<std::wstring, std::wstring>>& extra);

// One argument quoted so that the program's CommandLineToArgvW-style parsing gives `arg` back
// exactly (backslashes before a quote or the closing quote are doubled).
std::wstring QuoteArgument(const std::wstring& arg);
