// Drives a running setup program from outside, the way a user would, through window messages:
// finds its pages and their controls by identifier and presses them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace setup_driver {

class SetupRun {
  public:
    // Starts `program` (in the test's folder) with `args`.
    bool Start(const std::wstring& program, const std::wstring& args);
    // The page window named `page` ("WelcomeView", "InstallView", "FinishView"), waiting for it.
    HWND WaitPage(const std::wstring& page, DWORD timeoutMs = 30000);
    // Control `id` inside page `page`, waiting for the page.
    HWND Control(const std::wstring& page, int id);
    // Presses a drawn button or box (BM_CLICK, as the keyboard does) and waits until handled.
    void Click(const std::wstring& page, int id);
    // The exit code, or -1 when it did not end in time.
    long WaitExit(DWORD timeoutMs = 60000) { return process_.WaitExit(timeoutMs); }
    DWORD Pid() const { return process_.Pid(); }
    // Its windows, for failure messages.
    std::string DescribeWindows() const;

  private:
    testing_support::ChildProcess process_;
};

// The lines the test installers wrote to their /OUT= file.
std::vector<std::string> ReadLines(const std::wstring& path);

}  // namespace setup_driver
