/*
 * Implements the shared test helpers: bounded polling loops that either pump this thread's
 * messages or just sleep, files and scratch folders, child processes, captured runs, a job-object
 * watch over descendants and window lookups by process and title. Every wait measures elapsed time
 * as a difference of GetTickCount values, which stays right across the counter's wraparound.
 * ScratchFolder names combine the process id with a per-process counter so that folders of
 * concurrent tests and programs do not collide; RunCaptured relies on one for its output files.
 * ProcessWatch puts this process into a job whose completion port reports each new descendant.
 */
#include "tests/support/test_support.h"

#include <shellapi.h>
#include <shlobj.h>

#include "base/log.h"
#include "base/strings.h"

namespace testing_support {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // On timeout done is checked once more, so a condition met during the last wait still
        // counts.
        if (GetTickCount() - start > timeoutMs) return done();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps up to 10 ms but wakes at once when any message arrives, so pumping stays prompt
        // without spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return done();
        Sleep(10);
    }
    return true;
}

bool PumpPostedSoFar(DWORD timeoutMs) {
    static LONG counter = 0;
    const UINT marker = WM_APP + 0x3ffe;
    // A fresh cookie per call keeps a marker left behind by an earlier, timed-out call from ending
    // this one.
    const WPARAM cookie = (WPARAM)InterlockedIncrement(&counter);
    if (!PostThreadMessageW(GetCurrentThreadId(), marker, cookie, 0)) return false;
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The marker itself is swallowed, not dispatched; the null hwnd tells this thread
            // message apart from a window message with the same number.
            if (msg.hwnd == nullptr && msg.message == marker && msg.wParam == cookie) return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::wstring BinFolder() {
    wchar_t buf[MAX_PATH];
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring path(buf);
    // Keeps everything up to and including the last backslash, e.g. C:\t\bin\x.exe gives
    // C:\t\bin\.
    return path.substr(0, path.rfind(L'\\') + 1);
}

ScratchFolder::ScratchFolder() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    static LONG counter = 0;
    path_ = std::wstring(tmp) + L"minizum-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
    // Clears a folder of the same name left by an earlier process that had the same id.
    DeleteTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { DeleteTree(path_); }

bool DeleteTree(const std::wstring& path) {
    // Trailing backslashes are stripped so the folder itself is named; a path that does not exist
    // counts as deleted.
    std::wstring from = path;
    while (!from.empty() && from.back() == L'\\') from.pop_back();
    if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    from.push_back(L'\0');  // double-NUL list
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationW(&op) == 0;
}

bool WriteFileText(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(f);
    // A short write counts as failure even when WriteFile reports success.
    return ok && written == bytes.size();
}

std::string ReadFileText(const std::wstring& path) {
    // FILE_SHARE_WRITE lets this read a file, such as the log, that another handle still has open
    // for writing.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    // Reads in 64 KiB pieces until ReadFile fails or returns zero bytes at the end; a missing file
    // gives an empty string.
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(f);
    return out;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HANDLE MakeFileDrop(const std::vector<std::wstring>& paths) {
    size_t chars = 2;  // the list ends with an empty name; an empty list is two zeros
    for (const std::wstring& p : paths) chars += p.size() + 1;
    // GMEM_ZEROINIT supplies every terminating zero, so the copy loop only writes the names and
    // steps one past each. For two names of 3 and 5 characters, 2 + 4 + 6 = 12 wide characters
    // follow the header.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!memory) return nullptr;
    auto* drop = (DROPFILES*)GlobalLock(memory);
    // pFiles is the offset of the name list from the start of the block; fWide marks the names as
    // UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* out = (wchar_t*)(drop + 1);
    for (const std::wstring& p : paths) {
        memcpy(out, p.c_str(), p.size() * sizeof(wchar_t));
        out += p.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

bool ChildProcess::Start(const std::wstring& commandLine) {
    // CreateProcessW may write into its command line, so a modifiable copy is passed.
    std::wstring cmd = commandLine;
    STARTUPINFOW si = {sizeof(si)};
    // Inherits no handles and runs in the program folder, so relative paths in the child resolve
    // there.
    return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, BinFolder().c_str(), &si,
                          &pi_) != FALSE;
}

long ChildProcess::WaitExit(DWORD timeoutMs) {
    // Gives -1 both when no process was started and when the wait timed out.
    if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return (long)code;
}

bool ChildProcess::Running() const {
    return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

ChildProcess::~ChildProcess() {
    // A child still running is killed so no test leaves processes behind; the wait lets it end
    // before its handles are closed.
    if (Running()) {
        TerminateProcess(pi_.hProcess, 1);
        WaitForSingleObject(pi_.hProcess, 5000);
    }
    if (pi_.hProcess) CloseHandle(pi_.hProcess);
    if (pi_.hThread) CloseHandle(pi_.hThread);
}

long RunCaptured(const std::wstring& commandLine, std::string* out, std::string* err, DWORD timeoutMs) {
    // Output goes to temporary files: no pipe to drain, so a chatty child cannot block.
    ScratchFolder scratch;
    std::wstring outPath = scratch.Path() + L"out.txt", errPath = scratch.Path() + L"err.txt";
    // The files are created inheritable and CreateProcessW is told to inherit handles, so the
    // child writes straight into them.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    auto create = [&](const std::wstring& p) {
        return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    };
    HANDLE outFile = create(outPath), errFile = create(errPath);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outFile;
    si.hStdError = errFile;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, BinFolder().c_str(), &si, &pi);
    // This process's copies are closed right after the start, so only the child holds the files
    // open.
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) return -1;
    long code = -1;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exit = 0;
        GetExitCodeProcess(pi.hProcess, &exit);
        code = (long)exit;
    } else {
        // On timeout the child is killed and code stays -1; whatever it wrote is still read below.
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Read before scratch is destroyed at return, which deletes both files.
    if (out) *out = ReadFileText(outPath);
    if (err) *err = ReadFileText(errPath);
    return code;
}

ProcessWatch::ProcessWatch() {
    job_ = CreateJobObjectW(nullptr, nullptr);
    // A completion port for one thread; the job posts its notifications to it.
    HANDLE port = job_ ? CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1) : nullptr;
    if (!port) return;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link = {job_, port};
    // If either step fails port_ stays null, so Ok() reports false and New() returns nothing.
    if (!SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &link, sizeof(link)) ||
        !AssignProcessToJobObject(job_, GetCurrentProcess())) {
        CloseHandle(port);
        return;
    }
    port_ = port;
    // Drains the first notifications, which include this process itself joining the job, so later
    // calls report only processes made after the constructor.
    New();  // this process itself
}

ProcessWatch::~ProcessWatch() {
    if (port_) CloseHandle(port_);
    if (job_) CloseHandle(job_);
}

std::vector<DWORD> ProcessWatch::New() {
    std::vector<DWORD> pids;
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    // The zero timeout makes the loop end as soon as the queue is empty instead of waiting.
    while (port_ && GetQueuedCompletionStatus(port_, &message, &key, &detail, 0)) {
        // For job notifications the process id arrives in the overlapped pointer slot.
        DWORD pid = (DWORD)(ULONG_PTR)detail;
        if (message == JOB_OBJECT_MSG_NEW_PROCESS && pid != GetCurrentProcessId()) pids.push_back(pid);
    }
    return pids;
}

bool WaitProcessesEnded(const std::vector<DWORD>& pids, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (DWORD pid : pids) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (!process) continue;  // gone
        DWORD spent = GetTickCount() - start;
        // All pids share one budget: each wait gets only what remains, and once it is spent the
        // rest are checked with a zero wait.
        DWORD r = WaitForSingleObject(process, spent >= timeoutMs ? 0 : timeoutMs - spent);
        CloseHandle(process);
        if (r != WAIT_OBJECT_0) return false;
    }
    return true;
}

struct FindData {
    DWORD pid;
    const std::wstring* title;
    HWND found;
};

static BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp) {
    auto* d = (FindData*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != d->pid) return TRUE;
    wchar_t title[512] = {};
    GetWindowTextW(hwnd, title, 512);
    // The whole title must match exactly; titles longer than 511 characters are cut and cannot
    // match.
    if (*d->title == title) {
        d->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindProcessWindow(DWORD pid, const std::wstring& title) {
    FindData d = {pid, &title, nullptr};
    // FindProc returns FALSE on the first match, which stops the enumeration, so the first
    // matching window found wins.
    EnumWindows(FindProc, (LPARAM)&d);
    return d.found;
}

bool LogHasLine(const std::string& text, const std::string& also) {
    std::string log = ReadFileText(zlog::FilePath());
    // Lines of this process are recognised by a "[pid:" piece in them; with the default empty
    // `also`, find returns 0 and any line passes that test.
    std::string mine = str::FormatA("[%lu:", GetCurrentProcessId());
    // Only lines ended by a newline are checked; a last line without one is skipped.
    for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = log.substr(pos, end - pos);
        if (line.find(mine) != std::string::npos && line.find(text) != std::string::npos &&
            line.find(also) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace testing_support
