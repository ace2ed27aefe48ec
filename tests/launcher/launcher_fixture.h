// Helpers for the tests that run the launcher and the association commands as real processes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace launcher_testing {

// A folder name holding the characters that cmd treats specially.
extern const wchar_t kOddName[];

// Remembers one registry value (or its absence) and puts it back on destruction.
class SavedRegValue {
  public:
    SavedRegValue(HKEY root, std::wstring path, std::wstring name);
    ~SavedRegValue();

  private:
    HKEY root_;
    std::wstring path_, name_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

void SetRegText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text);
void DeleteRegValue(HKEY root, const std::wstring& path, const std::wstring& name);
bool RegValueExists(HKEY root, const std::wstring& path, const std::wstring& name);

// Runs `cmdLine` and returns its exit code, or -1 if it did not end within 30 s.
long RunToEnd(const std::wstring& cmdLine);

// Copies the recorder program to `exePath`, so starting that path leaves a record.
bool PlaceRecorder(const std::wstring& exePath);
struct Record {
    std::wstring cmdLine;  // as the started program saw it
    std::wstring folder;   // its current folder at start
};
// Waits (bounded) for the record of the recorder at `exePath`; `record` may be null.
bool WaitForRecord(const std::wstring& exePath, Record* record, DWORD timeoutMs = 15000);

}  // namespace launcher_testing
