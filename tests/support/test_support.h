// Helpers shared by the test programs: bounded waits, child processes, scratch folders.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Pumps this thread's messages until `done` is true or `timeoutMs` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Waits (without pumping) until `done` is true or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Pumps this thread's messages until every message posted to this thread (to any of its windows)
// before the call has been dispatched: a marker posted now comes out after them, as posted
// messages keep their order. False if the marker did not come through within `timeoutMs`.
bool PumpPostedSoFar(DWORD timeoutMs = 10000);

// The folder of the running test program, with a trailing backslash (where the programs are).
std::wstring BinFolder();

// A fresh, empty folder under the temporary folder, removed with everything in it on destruction.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::wstring& Path() const { return path_; }  // ends with a backslash

  private:
    std::wstring path_;
};

bool DeleteTree(const std::wstring& path);
bool WriteFileText(const std::wstring& path, const std::string& bytes);
std::string ReadFileText(const std::wstring& path);
bool FileExists(const std::wstring& path);

// A drop of files as Explorer hands it to a window with WM_DROPFILES (wParam), built in this
// process: a WM_DROPFILES sent from another process arrives with no files under Wine. The
// receiver frees it (DragFinish).
HANDLE MakeFileDrop(const std::vector<std::wstring>& paths);

// A child process started with CreateProcess; killed on destruction if still running.
class ChildProcess {
  public:
    // `commandLine` is passed as is; the program path is taken from it.
    bool Start(const std::wstring& commandLine);
    // The exit code, or -1 if it did not end within the time.
    long WaitExit(DWORD timeoutMs);
    bool Running() const;
    DWORD Pid() const { return pi_.dwProcessId; }
    ~ChildProcess();

  private:
    PROCESS_INFORMATION pi_ = {};
};

// Runs `commandLine` with its standard output and error captured (either pointer may be null);
// returns the exit code, or -1 if it could not start or did not end within `timeoutMs` (then killed).
long RunCaptured(const std::wstring& commandLine, std::string* out, std::string* err, DWORD timeoutMs);

// Whether the program's log has a line written by this process that contains `text` and, when
// given, `also` (e.g. LogHasLine("refused: catalogue download", "not user initiated")).
bool LogHasLine(const std::string& text, const std::string& also = std::string());

// The processes started from this process, and from those in turn, from the watch's creation on.
// The system reports a process the moment it is created, so a process is in New() as soon as the
// call that started it has returned. This process goes into a job object for the rest of its life.
class ProcessWatch {
  public:
    ProcessWatch();
    ~ProcessWatch();
    bool Ok() const { return port_ != nullptr; }
    // Ids of the processes created since the last call, in the order they were created.
    std::vector<DWORD> New();

  private:
    HANDLE job_ = nullptr;
    HANDLE port_ = nullptr;
};

// Waits until each of `pids` has ended (one already gone counts as ended).
bool WaitProcessesEnded(const std::vector<DWORD>& pids, DWORD timeoutMs);

// A top-level window of process `pid` whose title is `title`, or null.
HWND FindProcessWindow(DWORD pid, const std::wstring& title);

}  // namespace testing_support
