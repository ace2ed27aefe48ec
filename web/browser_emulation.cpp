#include "web/browser_emulation.h"

#include "base/folders.h"
#include "base/reg_key.h"

const wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

DWORD EmulationModeForVersion(const std::wstring& version) {
    int major = 0;
    for (wchar_t c : version) {
        if (c < L'0' || c > L'9') break;
        major = major * 10 + (c - L'0');
        if (major > 1000) break;
    }
    switch (major) {
    case 8: return 8888;   // IE8 standards mode, whatever the page's doctype
    case 9: return 9999;
    case 10: return 10001;
    default: return 11001;  // 11 and anything newer or unreadable: the newest mode
    }
}

static std::wstring InstalledEngineVersion() {
    RegKey ie(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", KEY_READ);
    std::wstring version = ie.StringOrEmpty(L"svcVersion");  // IE10 and later keep "Version" at 9.x
    return version.empty() ? ie.StringOrEmpty(L"Version") : version;
}

bool RegisterBrowserEmulation() {
    std::wstring path = folders::ModulePath(nullptr);
    std::wstring exe = path.substr(path.rfind(L'\\') + 1);  // rfind npos + 1 is 0: the whole text
    if (exe.empty()) return false;
    DWORD mode = EmulationModeForVersion(InstalledEngineVersion());
    RegKey key(HKEY_CURRENT_USER, kBrowserEmulationKey, KEY_READ | KEY_SET_VALUE);
    DWORD current = 0;
    if (key.ReadDword(exe, current) == ERROR_SUCCESS && current == mode) return true;
    return key.WriteDword(exe, mode) == ERROR_SUCCESS;
}
