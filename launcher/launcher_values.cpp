#include "launcher/launcher_values.h"

#include "base/reg_key.h"

// The launcher has always read these values into 1024 bytes: 511 characters and the closing NUL.
static const size_t kMaxValueChars = 511;

std::wstring ReadLauncherValue(const wchar_t* name) {
    RegKey key(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ);
    std::wstring text = key.StringOrEmpty(name);
    return text.size() > kMaxValueChars ? std::wstring() : text;
}
