/*
 * Handles an unhandled exception from start to end. It reports the crash, writes a minidump into
 * the data folder's "dump\" folder and asks whether to restart. A yes starts this executable
 * again. It then waits a bounded time for the reports to upload and lets the process end.
 */
#include "app/crash_handler.h"

#include <dbghelp.h>

#include <ctime>

#include "base/handles.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/folders.h"
#include "shell/usage_event.h"

static bool AskToRestart() {
    return MessageBoxW(nullptr, L"哎呀，迷你柯维萨崩溃了！要重新打开吗？", L"迷你柯维萨",
                       MB_YESNO | MB_ICONERROR) == IDYES;
}

// The default question is a yes/no message box; tests may replace it.
static CrashPrompt crashPrompt = AskToRestart;

// A null prompt puts the message box back.
void SetCrashPrompt(CrashPrompt prompt) { crashPrompt = prompt ? prompt : AskToRestart; }

void InstallCrashHandler() { SetUnhandledExceptionFilter(CrashHandler); }

std::wstring DumpFileName(const std::wstring& dumpFolder, long long seconds) {
    return str::Format(L"%sdump_%lld.dmp", dumpFolder.c_str(), seconds);
}

static void ReportCrashAction(const wchar_t* action) {
    UsageEvent* ev = UsageEvent::Create(L"minizum2.crash.action");
    ev->set(L"action", action);
    UsageEvent::send(ev);
}

static void WriteDump(EXCEPTION_POINTERS* info) {
    std::wstring folder = folders::DataFolder() + L"dump\\";
    folders::MakeFolders(folder);
    // The name is the whole second, and CREATE_ALWAYS overwrites, so two crashes in one second
    // leave one dump.
    std::wstring path = DumpFileName(folder, (long long)time(nullptr));
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // When the file cannot be made, the crash is still reported and the restart still offered.
    if (!file) return;
    MINIDUMP_EXCEPTION_INFORMATION mei = {};
    mei.ThreadId = GetCurrentThreadId();
    mei.ExceptionPointers = info;
    // FALSE: the exception pointers are addresses in this process.
    mei.ClientPointers = FALSE;
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal, &mei, nullptr,
                      nullptr);
}

LONG WINAPI CrashHandler(EXCEPTION_POINTERS* info) {
    ReportCrashAction(L"crash");
    WriteDump(info);
    if (crashPrompt()) {
        ReportCrashAction(L"reload");
        std::wstring self = folders::ModulePath(nullptr);
        StartProcess(self, CommandLineFor(self, L""));  // a normal window, this folder, no wait
    }
    // The process ends on return; let the crash reports reach the server first (bounded).
    UsageEvent::WaitForUploads(kLastEventsWaitMs);
    // Returning EXCEPTION_EXECUTE_HANDLER from the unhandled-exception filter ends the process.
    return EXCEPTION_EXECUTE_HANDLER;
}
