#include "base/process.h"

#include "base/handles.h"

// A fresh empty file in the user's temporary folder, opened so that a child can write to it,
// and deleted when the last handle to it closes (ours, or the child's if it outlives us).
static UniqueFile CreateInheritableTempFile() {
    wchar_t folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"minizum", 0, path)) return UniqueFile();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    UniqueFile file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) DeleteFileW(path);
    return file;
}

static std::string ReadWhole(HANDLE file) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text;
    std::string piece(64 * 1024, '\0');
    DWORD n = 0;
    while (ReadFile(file, piece.data(), (DWORD)piece.size(), &n, nullptr) && n > 0) text.append(piece, 0, n);
    return text;
}

CapturedRun RunCapturingOutput(const std::wstring& program, const std::wstring& commandLine, const RunOptions& options) {
    CapturedRun run;
    UniqueFile out = CreateInheritableTempFile();
    if (!out) return run;
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = out.Get();
    si.hStdError = options.captureErrors ? out.Get() : nullptr;
    std::wstring cmdLine = commandLine;  // CreateProcessW may write into it
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), cmdLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &si, &pi))
        return run;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    HANDLE waits[2] = {process.Get(), options.cancel};
    DWORD n = options.cancel ? 2 : 1;
    DWORD r = WaitForMultipleObjects(n, waits, FALSE, options.timeoutMs);
    if (r != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), 5000);  // its handle to the file goes with it
        run.end = r == WAIT_OBJECT_0 + 1 ? RunEnd::Cancelled : RunEnd::TimedOut;
        return run;
    }
    GetExitCodeProcess(process.Get(), &run.exitCode);
    run.end = RunEnd::Finished;
    run.output = ReadWhole(out.Get());
    return run;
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
