/*
 * Registers the plug-in as a COM server and removes it again. Registration writes an AppID key
 * named by the identifier, whose default value is the display name, and an AppID key named by the
 * module file that points back to that identifier. It then loads the type library from the
 * module's own file and registers it either machine-wide or per user. Unregistration deletes both
 * keys and unregisters the library if it loads, returning S_OK once the classes root is open. Both
 * calls hold the thread locale at the system default for their whole run.
 */
#include "setupwindow/com_server.h"

#include <oleauto.h>

#include <string>

#include "base/folders.h"
#include "base/reg_key.h"

namespace setupui {

const wchar_t kAppId[] = L"{2CB0472E-4274-4186-8DAB-2D2AD6C6E1AE}";

namespace {

const wchar_t kModuleName[] = L"ZUMSetupWindow.DLL";

// Keeps the thread locale at the system default while registering, as the registry work expects.
class SystemLocale {
  public:
    SystemLocale() : old_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~SystemLocale() { SetThreadLocale(old_); }

  private:
    LCID old_;
};

// For per-user work the opened key belongs to `holder`, so the returned handle stays valid as long
// as the caller's RegKey does; machine-wide work uses the predefined root and leaves `holder`
// alone. Callers treat a null root as access denied.
HKEY ClassesRoot(bool perUser, RegKey& holder) {
    if (!perUser) return HKEY_CLASSES_ROOT;
    holder.Open(HKEY_CURRENT_USER, L"Software\\Classes", KEY_ALL_ACCESS);
    return holder.Get();
}

HRESULT FromWin32(LONG e) { return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(e); }

// The per-user type library calls are missing from the cross compiler's headers.
template <typename F>
F OleAutFunction(const char* name) {
    // Looked up by name at run time; a null result is handled by each caller.
    return (F)(void*)GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), name);
}
using RegisterForUserFn = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUserFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

HRESULT RegisterTypeLibrary(ITypeLib* lib, std::wstring path, bool perUser) {
    // `path` is taken by value because the API wants a writable OLECHAR*; &path[0] points into
    // this copy.
    if (!perUser) return RegisterTypeLib(lib, &path[0], nullptr);
    auto fn = OleAutFunction<RegisterForUserFn>("RegisterTypeLibForUser");
    // Without the per-user function in oleaut32 the per-user registration reports E_NOTIMPL.
    return fn ? fn(lib, &path[0], nullptr) : E_NOTIMPL;
}

void UnregisterTypeLibrary(const TLIBATTR& a, bool perUser) {
    if (!perUser) {
        // Results are ignored: unregistering is best effort.
        UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
    } else if (auto fn = OleAutFunction<UnregisterForUserFn>("UnRegisterTypeLibForUser")) {
        fn(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
    }
}

}  // namespace

HRESULT RegisterServer(HMODULE module, bool perUser) {
    SystemLocale locale;
    RegKey classes;
    HKEY root = ClassesRoot(perUser, classes);
    if (!root) return E_ACCESSDENIED;
    std::wstring appIdKey = std::wstring(L"AppID\\") + kAppId;
    RegKey app(root, appIdKey, KEY_ALL_ACCESS);
    if (!app.IsOpen()) return E_ACCESSDENIED;
    // The empty value name writes the key's default value.
    HRESULT hr = FromWin32(app.WriteString(L"", L"ZUMSetupWindow"));
    RegKey byName(root, std::wstring(L"AppID\\") + kModuleName, KEY_ALL_ACCESS);
    // The second key is only written when the first succeeded; a key that would not open counts as
    // access denied.
    if (SUCCEEDED(hr)) hr = byName.IsOpen() ? FromWin32(byName.WriteString(L"AppID", kAppId)) : E_ACCESSDENIED;
    if (FAILED(hr)) return hr;

    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads without registering, so RegisterTypeLibrary alone decides between
    // machine-wide and per-user registration.
    hr = LoadTypeLibEx(folders::ModulePath(module).c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLibrary(lib, folders::ModulePath(module), perUser);
    lib->Release();
    return hr;
}

HRESULT UnregisterServer(HMODULE module, bool perUser) {
    SystemLocale locale;
    RegKey classes;
    HKEY root = ClassesRoot(perUser, classes);
    if (!root) return E_ACCESSDENIED;
    // Deletion results are not checked, so a key that is already gone does not stop the rest.
    RegDeleteTreeW(root, (std::wstring(L"AppID\\") + kAppId).c_str());
    RegDeleteTreeW(root, (std::wstring(L"AppID\\") + kModuleName).c_str());

    ITypeLib* lib = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(folders::ModulePath(module).c_str(), REGKIND_NONE, &lib))) {
        TLIBATTR* attr = nullptr;
        if (SUCCEEDED(lib->GetLibAttr(&attr))) {
            UnregisterTypeLibrary(*attr, perUser);
            lib->ReleaseTLibAttr(attr);
        }
        lib->Release();
    }
    // Type library failures are not reported.
    return S_OK;
}

}  // namespace setupui
