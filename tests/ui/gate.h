// A child process the test holds back: a copy of ui_gate_tool.exe under a name of the test's
// choosing (aapt.exe, minizum.exe), which waits when started until the test lets it go.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/test_support.h"

class Gate {
  public:
    explicit Gate(std::wstring path) : path_(std::move(path)) {
        ok_ = CopyFileW((testing_support::BinFolder() + L"ui_gate_tool.exe").c_str(), path_.c_str(), FALSE) != FALSE;
    }
    bool Ok() const { return ok_; }
    const std::wstring& Path() const { return path_; }
    // The program was started (it is then waiting).
    bool Started() const { return testing_support::FileExists(path_ + L".started"); }
    bool WaitStarted(DWORD ms) const { return testing_support::WaitUntil([&] { return Started(); }, ms); }
    // Lets it go: it prints `output` and ends with `exitCode`. Written aside and moved into
    // place, so the program never reads half of it.
    bool Open(int exitCode, const std::string& output = std::string()) const {
        std::wstring part = path_ + L".part";
        if (!testing_support::WriteFileText(part, std::to_string(exitCode) + "\n" + output)) return false;
        return MoveFileExW(part.c_str(), (path_ + L".open").c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

  private:
    std::wstring path_;
    bool ok_ = false;
};
