// Starting the main program or the uninstaller, without waiting for it.
#pragma once
#include <string>

// The command line for `path` with `params`:  "C:\Program Files\Minizum\minizum.exe" launch
// The path is quoted so the child reads its own name correctly when the folder holds blanks.
std::wstring StartCommandLine(const std::wstring& path, const std::wstring& params);
// The path up to and including its last backslash, or empty when it holds none.
std::wstring WorkingFolderOf(const std::wstring& path);
// Whether `path` is not empty and names an existing file (not a folder).
bool IsExistingFile(const std::wstring& path);

// Starts exactly the program at `path` with a normal window, the working folder of the path
// and no inherited handles. False when it cannot be started.
bool StartProgram(const std::wstring& path, const std::wstring& params);
