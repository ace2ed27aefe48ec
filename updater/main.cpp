// The updater started at every start of the main program. Updates are published with new setup
// programs; this one has nothing to do yet and ends at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
