/*
 * Converts between UTF-16 and the UTF-8 or ANSI code pages, formats printf-style text into
 * strings, and trims, splits, compares and lower-cases wide text. PercentEncode and PercentDecode
 * work on the UTF-8 bytes of the text, so each non-ASCII character becomes one multi-byte escape
 * sequence. DecodeBase64 works on narrow text only.
 */
#include "base/strings.h"

#include <windows.h>

#include <cstdarg>
#include <cwctype>

namespace str {

static std::wstring ToWide(UINT codePage, std::string_view s) {
    if (s.empty()) return {};
    // This takes two passes. The first call only measures the output in wide characters, and the
    // second fills a string of exactly that size, so there is no terminator to trim.
    int n = MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), out.data(), n);
    return out;
}

static std::string FromWide(UINT codePage, std::wstring_view s) {
    if (s.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(std::string_view s) { return ToWide(CP_UTF8, s); }
std::string WideToUtf8(std::wstring_view s) { return FromWide(CP_UTF8, s); }
std::wstring AnsiToWide(std::string_view s) { return ToWide(CP_ACP, s); }
std::string WideToAnsi(std::wstring_view s) { return FromWide(CP_ACP, s); }

std::wstring Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The counting call consumes its va_list, so the formatting call needs the untouched original.
    va_copy(copy, args);
    int n = _vscwprintf(fmt, copy);
    va_end(copy);
    std::wstring out(n > 0 ? n : 0, L'\0');
    // n excludes the terminator and the string already holds n characters, so exactly n are
    // written and no NUL needs room.
    if (n > 0) _vsnwprintf(out.data(), n, fmt, args);
    va_end(args);
    return out;
}

std::string FormatA(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    // vsnprintf always writes a closing NUL, so it is given n + 1 and the string's own terminator
    // slot takes that NUL.
    if (n > 0) vsnprintf(out.data(), n + 1, fmt, args);
    va_end(args);
    return out;
}

std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && iswspace(s[b])) b++;
    while (e > b && iswspace(s[e - 1])) e--;
    // Input that is all white space gives an empty string once b and e have met.
    return std::wstring(s.substr(b, e - b));
}

std::string TrimA(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b])) b++;
    while (e > b && isspace((unsigned char)s[e - 1])) e--;
    return std::string(s.substr(b, e - b));
}

// Empty parts are kept. "a,,b" gives three parts, ",x" and "x," give two each, and empty input
// gives one empty part.
std::vector<std::wstring> Split(std::wstring_view s, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = s.find(sep, start);
        parts.emplace_back(s.substr(start, pos == std::wstring_view::npos ? std::wstring_view::npos : pos - start));
        if (pos == std::wstring_view::npos) return parts;
        start = pos + 1;
    }
}

bool EndsWith(std::wstring_view s, std::wstring_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool StartsWith(std::wstring_view s, std::wstring_view head) { return s.substr(0, head.size()) == head; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // Compares ordinally with case folding, independent of the user's locale.
    return CompareStringOrdinal(a.data(), (int)a.size(), b.data(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view head) {
    return s.size() >= head.size() && EqualsNoCase(s.substr(0, head.size()), head);
}

bool EndsWithNoCase(std::wstring_view s, std::wstring_view tail) {
    return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

std::wstring ToLower(std::wstring_view s) {
    std::wstring out(s);
    for (auto& c : out) c = (wchar_t)towlower(c);
    return out;
}

}  // namespace str

namespace str {
std::wstring PercentEncode(std::wstring_view s) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    // Escaping works on UTF-8 bytes. "é" becomes C3 A9, and 0xC3 splits into kHex[12] and kHex[3],
    // giving "%C3%A9".
    for (unsigned char c : WideToUtf8(s)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += (wchar_t)c;
        } else {
            out += L'%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
}  // namespace str

namespace str {

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::wstring PercentDecode(std::wstring_view s) {
    // Without a '%' there is nothing to undo, so the text is returned without the UTF-8 round
    // trip.
    if (s.find(L'%') == std::wstring_view::npos) return std::wstring(s);
    std::string bytes = WideToUtf8(s);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // An escape needs two characters after the '%', both hex digits. A "%4" at the end or a
        // "%zz" falls through and is copied byte by byte.
        int hi = i + 2 < bytes.size() && bytes[i] == '%' ? HexDigit(bytes[i + 1]) : -1;
        int lo = hi >= 0 ? HexDigit(bytes[i + 2]) : -1;
        if (lo >= 0) {
            out += (char)(hi * 16 + lo);
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    // MB_ERR_INVALID_CHARS makes decoded bytes that are not UTF-8, such as those from "%FF", fail
    // here, and the input is then returned as given.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, out.data(), (int)out.size(), nullptr, 0);
    if (n <= 0) return std::wstring(s);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, out.data(), (int)out.size(), wide.data(), n);
    return wide;
}

static int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool DecodeBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    // Empty text passes this check and gives true with no bytes.
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') padding++;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < text.size() - padding; i++) {
        int v = Base64Value(text[i]);
        if (v < 0) return false;
        // Four 6-bit values fill 24 bits, which go out as three bytes. Resetting bits afterwards
        // keeps it within 24 bits.
        bits = (bits << 6) | (uint32_t)v;
        if (++count == 4) {
            bytes += (char)(bits >> 16);
            bytes += (char)(bits >> 8);
            bytes += (char)bits;
            bits = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, whose top eight make one byte: "TQ==" gives 19<<6|16 =
    // 1232, and 1232>>4 = 77, 'M'. Three hold 18 bits, making two bytes: "TWE=" gives 79236, where
    // >>10 is 77 and >>2 keeps the low eight bits 97, giving "Ma".
    if (count == 2) {
        bytes += (char)(bits >> 4);
    } else if (count == 3) {
        bytes += (char)(bits >> 10);
        bytes += (char)(bits >> 2);
    }
    return true;
}

}  // namespace str
