// Text conversion and formatting: the one place where UTF-8, ANSI and UTF-16 meet.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace str {

std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// The device engine answers in the system's ANSI code page.
std::wstring AnsiToWide(std::string_view s);
std::string WideToAnsi(std::wstring_view s);

// printf-style formatting into a string of any length.
std::wstring Format(const wchar_t* fmt, ...);
std::string FormatA(const char* fmt, ...);

std::wstring Trim(std::wstring_view s);
std::string TrimA(std::string_view s);
std::vector<std::wstring> Split(std::wstring_view s, wchar_t sep);
bool EndsWith(std::wstring_view s, std::wstring_view tail);
bool StartsWith(std::wstring_view s, std::wstring_view head);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
bool StartsWithNoCase(std::wstring_view s, std::wstring_view head);
// Strict base64 ("iVBORw0KGgo=": standard alphabet, "=" padding, no white space) into `bytes`;
// false for anything else.
bool DecodeBase64(std::string_view text, std::string& bytes);
bool EndsWithNoCase(std::wstring_view s, std::wstring_view tail);
std::wstring ToLower(std::wstring_view s);
// `s` as UTF-8 with every byte outside A-Z a-z 0-9 - _ . ~ written as %XX (upper-case hex), the
// form JavaScript's decodeURIComponent undoes; for values placed in an address's query or fragment.
std::wstring PercentEncode(std::wstring_view s);
// Undoes %XX escapes and reads the bytes as UTF-8: "%E5%BE%AE%E4%BF%A1" gives "微信". A text
// without escapes, a lone or malformed "%", and characters that are already non-ASCII stay as
// they are; when the decoded bytes are not UTF-8, the text is returned unchanged.
std::wstring PercentDecode(std::wstring_view s);

}  // namespace str
