/*
 * Starts child programs through CreateProcessW with an explicit path, optionally waiting,
 * capturing output, or adding environment variables. StartProcess builds STARTUPINFO from
 * StartOptions and creates the process. It then checks the file's "MZ" header to catch programs
 * whose handle cannot be waited on, and hands the rest to WaitForEnd. RunCapturingOutput wraps
 * StartProcess with an inheritable, delete-on-close temporary file as standard output, and reads
 * it back only when the program ended by itself. EnvironmentBlockWith and QuoteArgument build the
 * strings that CreateProcessW and the child's argument parser expect.
 */
#include "base/process.h"

#include <algorithm>
#include <cwchar>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"

// A Windows program file begins with "MZ". Anything else that starts at all is a program of the
// host system started through Wine, whose process handle never signals its end.
static bool IsWindowsProgramFile(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // When the file cannot be opened it is assumed to be a Windows program, and the wait decides.
    if (!file) return true;  // unreadable: let the wait tell
    char magic[2] = {};
    DWORD n = 0;
    // A failed read or a file shorter than two bytes is also treated as a Windows program.
    return !ReadFile(file.Get(), magic, 2, &n, nullptr) || n < 2 || (magic[0] == 'M' && magic[1] == 'Z');
}

static std::string Utf8(const std::wstring& text) { return str::WideToUtf8(text); }

std::wstring CommandLineFor(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    // Neither part is escaped: "C:\a b\x.exe" with "--quiet" gives "\"C:\a b\x.exe\" --quiet";
    // each argument needs QuoteArgument beforehand.
    return arguments.empty() ? line : line + L" " + arguments;
}

// Waits within the options' bound; fills `run` with how the wait ended.
static void WaitForEnd(const std::wstring& program, HANDLE process, const StartOptions& options, ProcessRun& run) {
    HANDLE waits[2] = {process, options.cancel};
    // The cancel event is index 1 and is left out when null. The process is index 0, so if both
    // are signalled the end is reported as Finished.
    DWORD r = WaitForMultipleObjects(options.cancel ? 2 : 1, waits, FALSE, options.waitMs);
    if (r == WAIT_OBJECT_0) {
        GetExitCodeProcess(process, &run.exitCode);
        // An exit code of STILL_ACTIVE from a handle that is already signalled is taken as a
        // handle that does not track the program.
        if (run.exitCode == STILL_ACTIVE && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            // Signalled yet still active: a handle that says nothing about the program's end.
            run.end = RunEnd::NotWaitable;
            zlog::Info(str::FormatA("%s runs as process %lu and cannot be waited for", Utf8(program).c_str(), run.pid));
            return;
        }
        run.end = RunEnd::Finished;
        zlog::Info(str::FormatA("%s ended with exit code %lu", Utf8(program).c_str(), run.exitCode));
        return;
    }
    // Every result other than the process or the cancel event, including WAIT_FAILED, is reported
    // as TimedOut.
    run.end = r == WAIT_OBJECT_0 + 1 ? RunEnd::Cancelled : RunEnd::TimedOut;
    if (run.end == RunEnd::TimedOut)
        zlog::Warn(str::FormatA("%s still ran after %lu ms%s", Utf8(program).c_str(), options.waitMs,
                                options.endOnTimeout ? "; ended" : ""));
    else
        zlog::Info(str::FormatA("waiting for %s was cancelled%s", Utf8(program).c_str(),
                                options.endOnTimeout ? "; ended" : ""));
    if (options.endOnTimeout) {
        TerminateProcess(process, 1);
        // Waits up to 5 s for the end, so the child's copy of the output file is closed before the
        // caller reads it.
        WaitForSingleObject(process, 5000);  // its handles (an output file) go with it
    }
}

ProcessRun StartProcess(const std::wstring& program, const std::wstring& commandLine, const StartOptions& options) {
    ProcessRun run;
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = options.hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (options.output) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdOutput = options.output;
        // STARTF_USESTDHANDLES is set, so without errorsToOutput standard error gets a null
        // handle, and standard input always does.
        si.hStdError = options.errorsToOutput ? options.output : nullptr;
    }
    DWORD flags = options.hidden ? CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE : 0;
    std::wstring environment;
    if (!options.environment.empty()) {
        environment = EnvironmentBlockWith(options.environment);
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    std::wstring cmdLine = commandLine;  // CreateProcessW may write into it
    PROCESS_INFORMATION pi = {};
    // Inheritance is switched on whenever an output handle is given, so the temporary file reaches
    // the child. This also passes every other inheritable handle of this process.
    if (!CreateProcessW(program.c_str(), cmdLine.data(), nullptr, nullptr, (options.output || options.inheritHandles) ? TRUE : FALSE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(), &si, &pi)) {
        run.error = GetLastError();
        zlog::Error("cannot start " + Utf8(program) + ": " + zlog::ErrorText(run.error));
        return run;
    }
    // Both handles close on every return below; closing them does not end the child.
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    run.pid = pi.dwProcessId;
    // The check comes after the start, so NotWaitable is returned with the pid even when waitMs is
    // 0.
    if (!IsWindowsProgramFile(program)) {
        run.end = RunEnd::NotWaitable;
        zlog::Info(str::FormatA("%s runs as process %lu and cannot be waited for", Utf8(program).c_str(), run.pid));
        return run;
    }
    if (options.waitMs == 0) {
        run.end = RunEnd::Started;
        return run;
    }
    WaitForEnd(program, process.Get(), options, run);
    return run;
}

// A fresh empty file in the user's temporary folder, opened so that a child can write to it,
// and deleted when the last handle to it closes (ours, or the child's if it outlives us).
static UniqueFile CreateInheritableTempFile() {
    wchar_t folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
    // GetTempFileNameW with 0 creates the file under a unique name, which is why the failure path
    // below deletes it.
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"minizum", 0, path)) {
        zlog::Error("no temporary file for a program's output: " + zlog::ErrorText(GetLastError()));
        return UniqueFile();
    }
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    UniqueFile file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        zlog::Error("cannot open the temporary file " + Utf8(path) + ": " + zlog::ErrorText(GetLastError()));
        DeleteFileW(path);
    }
    return file;
}

static std::string ReadWhole(HANDLE file) {
    // The child wrote through the same file object, which left the shared position at the end, so
    // it is rewound.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text;
    std::string piece(64 * 1024, '\0');
    DWORD n = 0;
    while (ReadFile(file, piece.data(), (DWORD)piece.size(), &n, nullptr) && n > 0) text.append(piece, 0, n);
    return text;
}

CapturedRun RunCapturingOutput(const std::wstring& program, const std::wstring& commandLine, const RunOptions& options) {
    CapturedRun captured;
    UniqueFile out = CreateInheritableTempFile();
    // With no temporary file the result stays NotStarted with no output.
    if (!out) return captured;
    StartOptions start;
    start.hidden = true;
    start.waitMs = options.timeoutMs;
    start.cancel = options.cancel;
    start.endOnTimeout = true;
    start.output = out.Get();
    start.errorsToOutput = options.captureErrors;
    ProcessRun run = StartProcess(program, commandLine, start);
    captured.end = run.end;
    captured.exitCode = run.exitCode;
    // On a timeout or cancel the child was ended and the output is left empty.
    if (run.end == RunEnd::Finished) captured.output = ReadWhole(out.Get());
    return captured;
}

std::wstring EnvironmentBlockWith(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry = p;
            // "=C:=C:\dir" entries keep the current folder of each drive: their name starts after the first '='.
            size_t eq = entry.find(L'=', 1);
            std::wstring name = entry.substr(0, eq);
            bool replaced = false;
            // An inherited "Path" is dropped when `extra` holds "PATH", since names are compared
            // without regard to case.
            for (const auto& e : extra) replaced = replaced || _wcsicmp(e.first.c_str(), name.c_str()) == 0;
            if (!replaced) entries.push_back(std::move(entry));
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& e : extra) entries.push_back(e.first + L"=" + e.second);
    // Entries are sorted by name alone, without regard to case; "=C:" entries sort before letters
    // because '=' is below 'A'.
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.substr(0, a.find(L'=', 1)).c_str(), b.substr(0, b.find(L'=', 1)).c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes only escape when a quote follows them.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}
