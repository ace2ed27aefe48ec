// Takes the setup pages through their states for pictures: at each state it writes
// "<name>.ready" into the folder given and waits for "<name>.done" from the picture taker.
//   page_shots.exe <folder>
#include <windows.h>

#include <cstdio>
#include <string>

#include "setupwindow/resource.h"
#include "tests/installer/setup_driver.h"

namespace {

std::wstring g_folder;

void Shot(const wchar_t* name) {
    Sleep(700);  // let the page finish its animation before the picture
    testing_support::WriteFileText(g_folder + L"\\" + name + L".ready", "");
    std::wstring done = g_folder + L"\\" + name + L".done";
    if (!testing_support::WaitUntil([&] { return testing_support::FileExists(done); }, 30000))
        fwprintf(stderr, L"no picture taken of %ls\n", name);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    g_folder = argv[1];
    setup_driver::SetupRun run;
    if (!run.Start(L"pageflow_setup.exe", L"/OUT=" + g_folder + L"\\flow.txt /FOLDER=C:\\Program Files\\minizum /SLOW"))
        return 1;
    if (!run.Control(L"WelcomeView", IDC_INSTALL)) return 1;
    Shot(L"welcome");
    run.Click(L"WelcomeView", IDC_AGREEMENT_LINK);
    Shot(L"welcome-agreement");
    run.Click(L"WelcomeView", IDC_AGREEMENT_LINK);
    Sleep(500);
    run.Click(L"WelcomeView", IDC_INSTALL);
    if (!run.WaitPage(L"InstallView")) return 1;
    Sleep(1500);
    Shot(L"progress");
    if (!run.WaitPage(L"FinishView")) return 1;
    Shot(L"finish");
    run.Click(L"FinishView", IDC_FINISH);
    return run.WaitExit(30000) == 0 ? 0 : 1;
}
