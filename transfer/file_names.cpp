/*
 * Builds and checks file names. SafeFileName cleans a title character by character, trims it,
 * shortens it and guards it against device names through IsReservedDeviceName, which
 * IsProgramMadeName also uses. DownloadExtension picks an extension from fixed tables by matching
 * the title or the address path. DownloadFileName joins the safe title with that extension, and
 * NumberedName derives the alternatives to try when a name is taken.
 */
#include "transfer/file_names.h"

#include <cwctype>

#include "base/strings.h"

bool IsProgramMadeName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok) return false;
    }
    // Letters and digits alone pass the loop, so names such as "con" or "COM1" are stopped only
    // here.
    return !IsReservedDeviceName(str::AnsiToWide(std::string(name)));
}

namespace {

// Leaves room for the download folder within the usual 260-character path limit.
constexpr size_t kMaxNameLength = 120;
constexpr size_t kMaxKeptExtension = 10;

bool IsForbidden(wchar_t c) {
    return c < 0x20 || wcschr(L"\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

bool IsReservedDeviceName(std::wstring_view name) {
    // "CON", "con.txt" and "COM1.apk" all open the device, not a file.
    std::wstring stem = str::ToLower(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    static const wchar_t* const kDevices[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
    for (const wchar_t* d : kDevices) {
        if (stem == d) return true;
    }
    // Only the digits 1 to 9 count: "com0" and "lpt10" are ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

namespace {

std::wstring Shorten(const std::wstring& name) {
    if (name.size() <= kMaxNameLength) return name;
    size_t dot = name.rfind(L'.');
    std::wstring ext;
    // The extension is kept only when the dot is not first and the extension is at most ten
    // characters with its dot. For example, a 130-character name ending ".apk" becomes 116
    // characters of stem plus ".apk".
    if (dot != std::wstring::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension) ext = name.substr(dot);
    return name.substr(0, kMaxNameLength - ext.size()) + ext;
}

void TrimEnds(std::wstring& name) {
    size_t start = 0;
    while (start < name.size() && name[start] == L' ') start++;
    name.erase(0, start);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
}

}  // namespace

std::wstring SafeFileName(std::wstring_view title) {
    std::wstring name;
    name.reserve(title.size());
    // Each forbidden character becomes one "_", so " a:b. " turns into " a_b. " and then into
    // "a_b" after the trim.
    for (wchar_t c : title) name.push_back(IsForbidden(c) ? L'_' : c);
    TrimEnds(name);
    name = Shorten(name);
    TrimEnds(name);  // shortening may end the name with a dot or a space
    if (name.empty()) return name;
    if (IsReservedDeviceName(name)) name.insert(0, 1, L'_');
    return name;
}

namespace {

const wchar_t* const kVideoExtensions[] = {L".mp4", L".mkv", L".avi", L".mov", L".wmv", L".flv",
                                           L".rmvb", L".3gp", L".webm", L".ts", L".m4v"};
const wchar_t* const kBundleExtensions[] = {L".apks", L".xapk", L".apkm"};

// The address's path without query and fragment.
std::wstring_view AddressPath(std::wstring_view url) {
    size_t cut = url.find_first_of(L"?#");
    return cut == std::wstring_view::npos ? url : url.substr(0, cut);
}

template <size_t N>
const wchar_t* EndingOf(std::wstring_view text, const wchar_t* const (&endings)[N]) {
    for (const wchar_t* e : endings) {
        // The table's own lower-case spelling is returned, so an address ending ".XAPK" still
        // gives ".xapk".
        if (str::EndsWithNoCase(text, e)) return e;
    }
    return nullptr;
}

}  // namespace

bool HasVideoExtension(std::wstring_view name) { return EndingOf(name, kVideoExtensions) != nullptr; }

std::wstring DownloadExtension(DownloadKind kind, std::wstring_view title, std::wstring_view url) {
    std::wstring_view path = AddressPath(url);
    switch (kind) {
    case DownloadKind::Game: return L".zip";
    case DownloadKind::App:
        // Apps look at the address first and then the title; videos do it the other way round.
        if (const wchar_t* e = EndingOf(path, kBundleExtensions)) return e;
        if (const wchar_t* e = EndingOf(title, kBundleExtensions)) return e;
        return L".apk";
    case DownloadKind::Video:
        if (const wchar_t* e = EndingOf(title, kVideoExtensions)) return e;
        if (const wchar_t* e = EndingOf(path, kVideoExtensions)) return e;
        return L".mp4";
    }
    // Reached only by a kind value outside the three named ones.
    return L".bin";
}

std::wstring DownloadFileName(std::wstring_view title, const std::wstring& extension, const std::wstring& fallback) {
    std::wstring stem(title);
    // The ending is matched without case and removed before SafeFileName runs. A title that is
    // only the extension leaves an empty stem and so falls back to `fallback`.
    if (str::EndsWithNoCase(stem, extension)) stem.resize(stem.size() - extension.size());
    std::wstring name = SafeFileName(stem);
    return (name.empty() ? fallback : name) + extension;
}

std::wstring NumberedName(const std::wstring& name, int n) {
    if (n <= 1) return name;
    size_t dot = name.rfind(L'.');
    // With no dot, or only a leading one, the number goes at the end: ".hidden" with n 2 gives
    // ".hidden (2)". Because rfind finds the last dot, "a.b.apk" gives "a.b (2).apk".
    if (dot == std::wstring::npos || dot == 0) dot = name.size();
    return name.substr(0, dot) + str::Format(L" (%d)", n) + name.substr(dot);
}
