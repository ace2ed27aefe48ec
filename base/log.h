// The program's log: one UTF-8 line per noteworthy step or failure, for the developer a user
// sends it to.
//
//   2026-12-12 23:40:01.123 [1234:5678] E download of http://x/a.apk failed: HTTP 404
//
// Each program writes "<data folder>\log\<program>.log", where <program> is its executable's name
// without ".exe" (minizum.log, kickoff.log, minizum2updater.log); a DLL writes to its host
// program's log. Lines are appended, so several processes of one program share the file; at about
// 1 MB the file is rotated (<program>.1.log, <program>.2.log kept) under a named mutex. Each line
// is handed to the system as it is written, so nothing waits for a flush when the process ends or
// crashes. Safe from any thread. Never write secrets (cookies, keys) into it.
#pragma once
#include <string>
#include <string_view>

namespace zlog {

enum class Level { Info, Warn, Error };

void Write(Level level, std::string_view utf8);
void Write(Level level, std::wstring_view text);

inline void Info(std::string_view t) { Write(Level::Info, t); }
inline void Info(std::wstring_view t) { Write(Level::Info, t); }
inline void Warn(std::string_view t) { Write(Level::Warn, t); }
inline void Warn(std::wstring_view t) { Write(Level::Warn, t); }
inline void Error(std::string_view t) { Write(Level::Error, t); }
inline void Error(std::wstring_view t) { Write(Level::Error, t); }

// Input the program would not act on (a bad package name, a link nobody clicked, a file name that
// leaves its folder): one warning that starts with "refused: ", then what and why, as in
//   W refused: package name "../../x" from C:\a.xapk: not an Android package name
inline void Refused(std::string_view whatAndWhy) { Write(Level::Warn, "refused: " + std::string(whatAndWhy)); }
inline void Refused(std::wstring_view whatAndWhy) { Write(Level::Warn, L"refused: " + std::wstring(whatAndWhy)); }

// The file lines go to now.
std::wstring FilePath();
// Sends this process's lines to `folder` (with a trailing backslash) instead; for tests.
void SetFolder(const std::wstring& folder);
// Rotation threshold in bytes; for tests.
void SetRotateSize(unsigned long long bytes);

// The text of a Windows error code ("5 (Access is denied.)"), for log lines.
std::string ErrorText(unsigned long code);

}  // namespace zlog
