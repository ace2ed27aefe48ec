// The updater's whole run. Started from the install folder it copies itself into the data
// folder's "update\" folder, starts the copy and ends, because the setup replaces the installed
// updater. The copy asks the catalogue for a newer release, downloads and checks it, waits until
// the main program has ended and runs the setup silently into the same folder.
#pragma once
#include "updater/signature_check.h"

namespace update {

// Environment variable with the interval in milliseconds between checks whether the main
// program has ended (default 3000); tests make it short.
extern const wchar_t kPollEnvironment[];

// Returns the process exit code: 0 after any orderly end (nothing to do included), 1 on failure.
int RunUpdater(const P256PublicKey& releaseKey);

}  // namespace update
