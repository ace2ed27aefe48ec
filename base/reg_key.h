// A registry key that closes itself.
#pragma once
#include <windows.h>

#include <string>

class RegKey {
  public:
    RegKey() = default;
    // With an access mask that sets values, creates sub-keys or links, a missing key is created.
    RegKey(HKEY root, const std::wstring& path, REGSAM access) { Open(root, path, access); }
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    LONG Open(HKEY root, const std::wstring& path, REGSAM access);
    void Close();
    bool IsOpen() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

    // Plain strings as stored; expandable strings expanded (at most 1024 characters, else
    // ERROR_MORE_DATA); any other type ERROR_CANTREAD.
    LONG ReadString(const std::wstring& name, std::wstring& out) const;
    // A 4-byte number or binary value; anything else ERROR_CANTREAD.
    LONG ReadDword(const std::wstring& name, DWORD& out) const;
    LONG WriteString(const std::wstring& name, const std::wstring& value) const;
    LONG WriteDword(const std::wstring& name, DWORD value) const;
    LONG DeleteValue(const std::wstring& name) const;

    // A text value, or empty when it is missing, unreadable or empty: callers treat these alike.
    std::wstring StringOrEmpty(const std::wstring& name) const;

  private:
    HKEY key_ = nullptr;
};

// The product's key under HKEY_CURRENT_USER, opened for reading and writing (created when missing).
extern const wchar_t kProductKeyPath[];
std::wstring ReadProductValue(const std::wstring& name);
