// The plug-in as a minimal COM server: its application identifier and type library, written to
// the machine's or the current user's classes. No class of ours is creatable.
#pragma once
#include <windows.h>

namespace setupui {

extern const wchar_t kAppId[];

// `perUser` writes under HKEY_CURRENT_USER\Software\Classes instead of HKEY_CLASSES_ROOT.
HRESULT RegisterServer(HMODULE module, bool perUser);
HRESULT UnregisterServer(HMODULE module, bool perUser);

}  // namespace setupui
