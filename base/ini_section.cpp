#include "base/ini_section.h"

#include <windows.h>

#include <cwctype>

#include "base/strings.h"

// GetPrivateProfileString cannot tell a missing key from an empty one by its result, so a
// default that no stored value can hold marks "missing".
static const wchar_t kMissing[] = L"\x01minizum-missing\x01";

static bool ReadRaw(const IniSection& s, const std::wstring& key, wchar_t* buf, DWORD size) {
    GetPrivateProfileStringW(s.section().c_str(), key.c_str(), kMissing, buf, size, s.file().c_str());
    return wcscmp(buf, kMissing) != 0;
}

std::wstring IniSection::getString(const std::wstring& key, const std::wstring& def, bool* found) const {
    wchar_t buf[1024];
    bool have = ReadRaw(*this, key, buf, 1024);
    if (found) *found = have;
    return have ? std::wstring(buf) : def;
}

int ParseLeadingInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && iswspace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; i++) {
        value = value * 10 + (text[i] - L'0');
        if (value > 0x7fffffffLL) value = 0x80000000LL;  // clamp; no wrap-around surprises
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return (int)value;
}

int IniSection::getInt(const std::wstring& key, int def, bool* found) const {
    wchar_t buf[50];
    bool have = ReadRaw(*this, key, buf, 50);
    if (found) *found = have;
    return have ? ParseLeadingInt(buf) : def;
}

// The profile functions write a new file in the ANSI code page, which loses any character
// outside it (a Chinese file name in a download address). A file that starts with a UTF-16
// byte-order mark is written as UTF-16, so new files are begun that way.
static void CreateUnicodeProfile(const std::wstring& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;  // exists already (or cannot be made: the write reports it)
    const unsigned char bom[] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(h, bom, sizeof(bom), &written, nullptr);
    CloseHandle(h);
}

bool IniSection::setString(const std::wstring& key, const std::wstring& value) const {
    CreateUnicodeProfile(file_);
    return WritePrivateProfileStringW(section_.c_str(), key.c_str(), value.c_str(), file_.c_str()) != FALSE;
}

bool IniSection::setInt(const std::wstring& key, int value) const {
    return setString(key, str::Format(L"%d", value));
}
