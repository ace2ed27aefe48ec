/*
 * Converts between drive-letter paths and Linux paths under Wine, and rewrites file addresses
 * between the two forms. UnixPath and DosPath call Wine's kernel32 exports, looked up at run time,
 * and return empty outside Wine. ToChromium and FromChromium split a file address into its path
 * and tail, percent-decode the path, map it through the given converter and rebuild the address.
 * The query or fragment tail is carried over unchanged, and any non-file address, or any path the
 * converter cannot map, comes back as given.
 */
#include "web/wine_paths.h"

#include <windows.h>

#include "base/strings.h"

namespace wine_paths {

namespace {

// Wine's own exports in kernel32; absent on Windows.
using UnixNameFn = char*(CDECL*)(const wchar_t*);
using DosNameFn = wchar_t*(CDECL*)(const char*);

FARPROC WineExport(const char* name) { return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name); }

// The check ignores case, so "FILE:" counts as well.
bool IsFileUrl(const std::wstring& url) {
    return str::StartsWithNoCase(url, L"file:");
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// "%E4%BD%A0 b" -> the UTF-8 bytes it stands for; stray "%" stay as they are.
std::string PercentDecode(const std::wstring& s) {
    std::string bytes = str::WideToUtf8(s), out;
    for (size_t i = 0; i < bytes.size(); i++) {
        // hi is read only when two more bytes follow, and lo only when hi is a hex digit. So "%4"
        // at the end or "%zz" stays as text, while "a%20" gives hi 2 and lo 0, which is byte 32, a
        // space.
        int hi = i + 2 < bytes.size() ? HexValue(bytes[i + 1]) : -1, lo = hi >= 0 ? HexValue(bytes[i + 2]) : -1;
        if (bytes[i] == '%' && hi >= 0 && lo >= 0) {
            out += (char)(hi * 16 + lo);
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Every byte a URL path cannot carry as it is becomes %XX.
std::wstring PercentEncodePath(const std::string& utf8) {
    // Each byte that is not plain becomes two upper-case hex digits: a space (32) gives c>>4 = 2
    // and c&15 = 0, so "%20".
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("/-_.~!$&'()*+,;=:@").find((char)c) != std::string_view::npos;
        if (plain) {
            out += (wchar_t)c;
        } else {
            out += L'%';
            out += (wchar_t)kHex[c >> 4];
            out += (wchar_t)kHex[c & 15];
        }
    }
    return out;
}

// "file:" + slashes + path + tail ("#…" or "?…"): the path and the tail apart.
void SplitFileUrl(const std::wstring& url, std::wstring* path, std::wstring* tail) {
    size_t start = 5;
    while (start < url.size() && (url[start] == L'/' || url[start] == L'\\')) start++;
    size_t end = url.find_first_of(L"?#", start);
    if (end == std::wstring::npos) end = url.size();
    *path = url.substr(start, end - start);
    *tail = url.substr(end);
}

}  // namespace

std::string UnixPath(const std::wstring& dosPath) {
    auto fn = (UnixNameFn)WineExport("wine_get_unix_file_name");
    if (!fn) return std::string();
    char* name = fn(dosPath.c_str());
    if (!name) return std::string();
    std::string path = name;
    // Wine allocates the name on the process heap, so it is copied into a std::string and then
    // freed here; DosPath does the same.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

std::wstring DosPath(const std::string& unixPath) {
    auto fn = (DosNameFn)WineExport("wine_get_dos_file_name");
    if (!fn) return std::wstring();
    wchar_t* name = fn(unixPath.c_str());
    if (!name) return std::wstring();
    std::wstring path = name;
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

std::wstring ToChromium(const std::wstring& url, const ToUnix& toUnix) {
    if (!IsFileUrl(url)) return url;
    std::wstring path, tail;
    SplitFileUrl(url, &path, &tail);
    std::wstring dos = str::Utf8ToWide(PercentDecode(path));
    for (wchar_t& c : dos)
        if (c == L'/') c = L'\\';
    std::string unixPath = toUnix(dos);
    if (unixPath.empty()) return url;
    return L"file://" + PercentEncodePath(unixPath) + tail;
}

std::wstring FromChromium(const std::wstring& url, const ToDos& toDos) {
    if (!IsFileUrl(url)) return url;
    std::wstring path, tail;
    SplitFileUrl(url, &path, &tail);
    // A leading "/" is put back because SplitFileUrl dropped every slash. The drive check then
    // accepts only results shaped like "C:…".
    std::wstring dos = toDos("/" + PercentDecode(path));
    if (dos.size() < 3 || dos[1] != L':') return url;  // not on a drive: leave it as Chromium wrote it
    for (wchar_t& c : dos)
        if (c == L'\\') c = L'/';
    return L"file:///" + dos + tail;
}

}  // namespace wine_paths
