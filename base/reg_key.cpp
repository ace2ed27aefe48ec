/*
 * Wraps one registry key handle in RegKey. Open opens or creates the key depending on the access
 * mask, and each typed read, write or delete returns ERROR_INVALID_HANDLE while no key is held.
 * Close, which the destructor and every Open run, releases the handle. ReadProductValue opens the
 * product key afresh on each call and reads one string through StringOrEmpty.
 */
#include "base/reg_key.h"

const wchar_t kProductKeyPath[] = L"Software\\BrightMoss\\Minizum2";

LONG RegKey::Open(HKEY root, const std::wstring& path, REGSAM access) {
    // Closing first means that reopening an object never leaks the handle it already held.
    Close();
    const REGSAM creating = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;
    // Any bit that sets values or creates sub-keys or links calls RegCreateKeyExW, which opens the
    // key or creates it when missing. A read-only mask only opens.
    if (access & creating)
        return RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr);
    LONG rc = RegOpenKeyExW(root, path.c_str(), 0, access, &key_);
    if (rc != ERROR_SUCCESS) key_ = nullptr;
    return rc;
}

void RegKey::Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

LONG RegKey::ReadString(const std::wstring& name, std::wstring& out) const {
    if (!key_) return ERROR_INVALID_HANDLE;
    // The two bytes past the 2048 the query may fill leave room for the wide NUL written below. A
    // longer value makes the query fail with ERROR_MORE_DATA.
    BYTE buf[2048 + 2];
    DWORD type = 0, size = 2048;
    LONG rc = RegQueryValueExW(key_, name.c_str(), nullptr, &type, buf, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_CANTREAD;
    buf[size] = buf[size + 1] = 0;  // values need not be stored with their closing NUL
    std::wstring text((const wchar_t*)buf);
    if (type == REG_SZ) {
        out = text;
        return ERROR_SUCCESS;
    }
    wchar_t expanded[1024];
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded, 1024);
    // The returned count includes the closing NUL, so any result above 1024 means the expansion
    // did not fit.
    if (n == 0 || n > 1024) return ERROR_MORE_DATA;
    out = expanded;
    return ERROR_SUCCESS;
}

LONG RegKey::ReadDword(const std::wstring& name, DWORD& out) const {
    if (!key_) return ERROR_INVALID_HANDLE;
    DWORD type = 0, value = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key_, name.c_str(), nullptr, &type, (BYTE*)&value, &size);
    // A value larger than four bytes makes the query report ERROR_MORE_DATA. It is reported as the
    // wrong kind of value, not as a buffer problem.
    if (rc == ERROR_MORE_DATA) return ERROR_CANTREAD;
    if (rc != ERROR_SUCCESS) return rc;
    // Shorter values, such as a 2-byte binary one, are refused as well.
    if ((type != REG_DWORD && type != REG_BINARY) || size != 4) return ERROR_CANTREAD;
    out = value;
    return ERROR_SUCCESS;
}

LONG RegKey::WriteString(const std::wstring& name, const std::wstring& value) const {
    if (!key_) return ERROR_INVALID_HANDLE;
    // The size counts the closing NUL, so "ab" is stored as 3 wide characters, 6 bytes.
    return RegSetValueExW(key_, name.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(),
                          (DWORD)((value.size() + 1) * sizeof(wchar_t)));
}

LONG RegKey::WriteDword(const std::wstring& name, DWORD value) const {
    if (!key_) return ERROR_INVALID_HANDLE;
    return RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
}

LONG RegKey::DeleteValue(const std::wstring& name) const {
    if (!key_) return ERROR_INVALID_HANDLE;
    return RegDeleteValueW(key_, name.c_str());
}

std::wstring RegKey::StringOrEmpty(const std::wstring& name) const {
    std::wstring out;
    return ReadString(name, out) == ERROR_SUCCESS ? out : std::wstring();
}

std::wstring ReadProductValue(const std::wstring& name) {
    // KEY_WRITE contains KEY_SET_VALUE, so Open takes its creating path and the product key is
    // created on the first read.
    RegKey key(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ | KEY_WRITE);
    return key.StringOrEmpty(name);
}
