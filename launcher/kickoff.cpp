// kickoff: the target of the .apk file type and of the start-with-Windows entry. It starts the
// main program where the setup program recorded it, does the per-user registration chores, and
// always ends with exit code 0 without showing anything.
#include <windows.h>

#include "launcher/launcher_commands.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
    RunLauncherCommand(ChooseCommand(cmdLine ? cmdLine : L""));
    return 0;
}
