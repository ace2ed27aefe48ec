// One section of a Windows profile (INI) file. Values are read afresh at every call.
#pragma once
#include <string>

class IniSection {
  public:
    IniSection(std::wstring file, std::wstring section) : file_(std::move(file)), section_(std::move(section)) {}

    // At most 1023 characters; `def` when the key is missing.
    std::wstring getString(const std::wstring& key, const std::wstring& def, bool* found = nullptr) const;
    // Leading white space skipped, reading stops at the first non-digit ("4x" -> 4, "x" -> 0).
    int getInt(const std::wstring& key, int def, bool* found = nullptr) const;
    bool setString(const std::wstring& key, const std::wstring& value) const;
    bool setInt(const std::wstring& key, int value) const;

    const std::wstring& file() const { return file_; }
    const std::wstring& section() const { return section_; }

  private:
    std::wstring file_, section_;
};

// Reads a decimal integer the way the settings file stores it: leading white space skipped,
// an optional sign, digits up to the first non-digit; no digits gives 0.
int ParseLeadingInt(const std::wstring& text);
