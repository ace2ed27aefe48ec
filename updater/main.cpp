// The updater started, hidden and without parameters, at every start of the main program: it
// keeps the installed program current with signed releases of the catalogue (updater_run.h).
#include <windows.h>

#include "update_public_key.h"  // made at configure time from the release key's public half
#include "updater/updater_run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return update::RunUpdater(kUpdatePublicKey); }
