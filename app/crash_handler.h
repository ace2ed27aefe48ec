// The process's last resort: report the crash, write a minidump into the data folder's "dump\"
// folder, offer to restart.
#pragma once
#include <windows.h>

#include <string>

void InstallCrashHandler();
LONG WINAPI CrashHandler(EXCEPTION_POINTERS* info);

// "%sdump_%lld.dmp" with the dump folder and the seconds since 1970.
std::wstring DumpFileName(const std::wstring& dumpFolder, long long seconds);

// The question asked after a crash; true restarts the program. Replaceable so a test build can
// answer without a person.
using CrashPrompt = bool (*)();
void SetCrashPrompt(CrashPrompt prompt);
