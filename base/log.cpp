/*
 * Appends stamped lines to one log file per program, which several processes may share, and
 * rotates that file by size. Write builds the whole line before taking the in-process std::mutex.
 * Under that lock it calls EnsureOpen, which fills in the name, folder and a named kernel mutex on
 * first use. Rotation runs only when the kernel mutex is obtained within kMutexWaitMs, so two
 * processes never rename files at once. The line is appended either way, and the file is reopened
 * for every line. SetFolder drops the kernel mutex, so the next EnsureOpen names one after the new
 * path.
 */
#include "base/log.h"

#include <windows.h>

#include <mutex>

#include "base/folders.h"
#include "base/handles.h"
#include "base/strings.h"

namespace zlog {
namespace {

constexpr DWORD kMutexWaitMs = 500;  // another process rotating; past this, append unrotated
constexpr int kKeptOldFiles = 2;     // <name>.1.log and <name>.2.log

struct LogState {
    std::mutex lock;
    std::wstring folder;  // with a trailing backslash; empty until first use
    std::wstring name;    // the program's name, e.g. "minizum"
    // 1 MiB unless SetRotateSize changes it; a file at or above this size is rotated before the
    // next line is added.
    unsigned long long rotateSize = 1024 * 1024;
    UniqueHandle mutex;   // named per log file, shared by every process writing it
};

LogState& State() {
    static LogState* state = new LogState;  // never destroyed: lines may come during exit
    return *state;
}

std::wstring ProgramName() {
    std::wstring path = folders::ModulePath(nullptr);
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The suffix test ignores case but the name keeps its own: "C:\x\Minizum.EXE" gives "Minizum".
    if (str::EndsWith(str::ToLower(name), L".exe")) name.resize(name.size() - 4);
    return name.empty() ? L"program" : name;
}

std::wstring OldFile(const LogState& s, int n) { return s.folder + s.name + L"." + std::to_wstring(n) + L".log"; }
std::wstring CurrentFile(const LogState& s) { return s.folder + s.name + L".log"; }

// Called with the state's lock held.
void EnsureOpen(LogState& s) {
    if (s.name.empty()) s.name = ProgramName();
    if (s.folder.empty()) {
        s.folder = folders::DataFolder() + L"log\\";
        folders::MakeFolders(s.folder);
    }
    if (!s.mutex) {
        // One mutex per log file: the path, with the characters a kernel object name may not hold.
        std::wstring id = str::ToLower(CurrentFile(s));
        for (wchar_t& c : id)
            if (c == L'\\' || c == L':' || c == L'/') c = L'_';
        // If creation fails the handle stays empty and Write appends without rotating; the next
        // call tries again.
        s.mutex.Reset(CreateMutexW(nullptr, FALSE, (L"Local\\minizum-log-" + id).c_str()));
    }
}

void RotateIfLarge(const LogState& s) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(CurrentFile(s).c_str(), GetFileExInfoStandard, &info)) return;
    unsigned long long size = ((unsigned long long)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    if (size < s.rotateSize) return;
    // With kKeptOldFiles at 2 this loop runs once, moving .1.log over .2.log. Then the current
    // file becomes .1.log, and the next append creates a fresh one.
    for (int n = kKeptOldFiles; n > 1; --n)
        MoveFileExW(OldFile(s, n - 1).c_str(), OldFile(s, n).c_str(), MOVEFILE_REPLACE_EXISTING);
    MoveFileExW(CurrentFile(s).c_str(), OldFile(s, 1).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void AppendLine(const LogState& s, const std::string& line) {
    // FILE_APPEND_DATA places each write at the current end even while other processes append too.
    // FILE_SHARE_DELETE lets another process rename the file during rotation while this handle is
    // open.
    UniqueFile file(CreateFileW(CurrentFile(s).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;  // nowhere to say it; the program goes on
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), (DWORD)line.size(), &written, nullptr);
}

std::string Stamp(Level level) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const char* tag = level == Level::Error ? "E" : level == Level::Warn ? "W" : "I";
    return str::FormatA("%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu:%lu] %s ", t.wYear, t.wMonth, t.wDay, t.wHour,
                        t.wMinute, t.wSecond, t.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId(), tag);
}

}  // namespace

void Write(Level level, std::string_view utf8) {
    std::string line = Stamp(level);
    // CR and LF inside the text become spaces, so a multi-line message cannot forge extra entries.
    for (char c : utf8) line += (c == '\r' || c == '\n') ? ' ' : c;  // one line per entry
    line += "\r\n";
    DWORD lastError = GetLastError();  // callers often log right before reading it
    LogState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        EnsureOpen(s);
        // With no kernel mutex, WAIT_FAILED stands in, so the line is written without rotation.
        DWORD wait = s.mutex ? WaitForSingleObject(s.mutex.Get(), kMutexWaitMs) : WAIT_FAILED;
        // WAIT_ABANDONED means a previous owner ended while holding the mutex; ownership still
        // passes to this thread, so it must be released like a normal acquire.
        bool held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (held) RotateIfLarge(s);
        AppendLine(s, line);
        if (held) ReleaseMutex(s.mutex.Get());
    }
    SetLastError(lastError);
}

void Write(Level level, std::wstring_view text) { Write(level, str::WideToUtf8(text)); }

std::wstring FilePath() {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    EnsureOpen(s);
    return CurrentFile(s);
}

void SetFolder(const std::wstring& folder) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder = folders::WithBackslash(folder);
    folders::MakeFolders(s.folder);
    // The mutex was named after the old path; closing it makes EnsureOpen create one for the new
    // folder.
    s.mutex.Reset();
}

void SetRotateSize(unsigned long long bytes) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.rotateSize = bytes;
}

std::string ErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, (wchar_t*)&text, 0, nullptr);
    // System messages end with CR LF, which Trim removes. An unknown code gives no text, so only
    // the number is returned.
    std::wstring message = n ? str::Trim(std::wstring_view(text, n)) : L"";
    if (text) LocalFree(text);
    if (message.empty()) return std::to_string(code);
    return std::to_string(code) + " (" + str::WideToUtf8(message) + ")";
}

}  // namespace zlog
