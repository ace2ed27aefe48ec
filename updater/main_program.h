// The main program of an installation, seen from outside: whether it still runs, and a wait
// until it has ended.
#pragma once
#include <string>

namespace update {

// The main program's single-instance mutex.
extern const wchar_t kMainInstanceMutex[];

// True while the single-instance mutex exists or a "minizum.exe" started from `installFolder` runs.
bool MainProgramRuns(const std::wstring& installFolder);

enum class WaitEnd { Ended, SessionEnding, TimedOut };
// Checks every `pollMs` until the main program has ended, the user's session ends, or `maxMs` pass.
WaitEnd WaitForMainProgramEnd(const std::wstring& installFolder, unsigned long pollMs, unsigned long maxMs);

}  // namespace update
