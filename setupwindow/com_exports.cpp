// The usual COM entry points of the plug-in.
#include <windows.h>

#include "setupwindow/com_server.h"

namespace {

HMODULE SelfModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)&SelfModule, &module);
    return module;
}

}  // namespace

extern "C" {

HRESULT WINAPI DllRegisterServer() { return setupui::RegisterServer(SelfModule(), false); }

HRESULT WINAPI DllUnregisterServer() { return setupui::UnregisterServer(SelfModule(), false); }

// `install` false unregisters; a command line of "user" (any case) works per user.
HRESULT WINAPI DllInstall(BOOL install, LPCWSTR cmdLine) {
    bool perUser = cmdLine && lstrcmpiW(cmdLine, L"user") == 0;
    if (!install) return setupui::UnregisterServer(SelfModule(), perUser);
    HRESULT hr = setupui::RegisterServer(SelfModule(), perUser);
    if (FAILED(hr)) setupui::UnregisterServer(SelfModule(), perUser);
    return hr;
}

// No COM object of ours is ever handed out, so nothing holds the module for COM.
HRESULT WINAPI DllCanUnloadNow() { return S_OK; }

// No class of this module is created through COM.
HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** out) {
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // extern "C"
