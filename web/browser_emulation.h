// Asks the system's browser engine to show our pages in its newest document mode instead of its
// old compatibility mode, by registering this program for the browser emulation feature.
#pragma once
#include <windows.h>

#include <string>

// The feature key under HKEY_CURRENT_USER.
extern const wchar_t kBrowserEmulationKey[];

// The emulation value for an installed engine version such as "11.0.9600.19180" (from
// "svcVersion", or "Version" where that is missing): the engine's edge mode of that major
// version; the newest mode when the text holds no version we know.
DWORD EmulationModeForVersion(const std::wstring& version);

// Writes "<program file name>" = mode for the installed engine under kBrowserEmulationKey.
// Must run before the first browser control of the process is made. False when it cannot.
bool RegisterBrowserEmulation();
