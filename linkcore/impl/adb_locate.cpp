/*
 * Builds the ordered list of adb.exe paths from the given values alone, without touching files.
 * Every source goes through add, which refuses folders that are not absolute, trims trailing
 * slashes and drops folders already seen. sdk unquotes a root and appends its platform-tools tail
 * first. The order of the calls to add is the order of the result.
 */
#include "linkcore/impl/adb_locate.h"

#include <cwctype>

#include "base/strings.h"

namespace zum {
namespace linkcore {

static bool IsAbsoluteFolder(const std::wstring& folder) {
    if (folder.size() >= 3 && iswalpha(folder[0]) && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/'))
        return true;
    // UNC form "\\server": a third character of "\", "?" or "." is refused, which keeps out
    // prefixes such as "\\?\" and "\\.\".
    return folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\' && folder[2] != L'\\' && folder[2] != L'?' &&
           folder[2] != L'.';
}

static std::wstring WithoutTrailingSlashes(std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// A folder as written in a variable: surrounding blanks and quotes dropped.
static std::wstring Unquoted(const std::wstring& value) {
    std::wstring folder = str::Trim(value);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = str::Trim(folder.substr(1, folder.size() - 2));
    return folder;
}

std::vector<AdbPlace> AdbCandidates(const AdbSearchInputs& in) {
    std::vector<AdbPlace> places;
    std::vector<std::wstring> seen;
    auto add = [&](std::wstring folder, const char* where) {
        if (!IsAbsoluteFolder(folder)) return;
        folder = WithoutTrailingSlashes(folder);
        for (const std::wstring& s : seen) {
            // Compared after trimming, so "C:\X\" and "c:\x" are one place, and the label of the
            // first stays.
            if (str::EqualsNoCase(s, folder)) return;
        }
        seen.push_back(folder);
        bool endsWithSlash = folder.back() == L'\\' || folder.back() == L'/';
        places.push_back({folder + (endsWithSlash ? L"" : L"\\") + L"adb.exe", where});
    };
    auto sdk = [&](const std::wstring& root, const std::wstring& tail, const char* where) {
        std::wstring r = Unquoted(root);
        if (!IsAbsoluteFolder(r)) return;
        // Trailing slashes are dropped first, so "C:\sdk\" gives "C:\sdk\platform-tools" without a
        // doubled backslash.
        add(WithoutTrailingSlashes(r) + tail, where);
    };
    add(Unquoted(in.engineFolder), "beside the engine");
    sdk(in.androidHome, L"\\platform-tools", "ANDROID_HOME");
    sdk(in.androidSdkRoot, L"\\platform-tools", "ANDROID_SDK_ROOT");
    sdk(in.localAppData, L"\\Android\\Sdk\\platform-tools", "LOCALAPPDATA");
    for (const std::wstring& entry : str::Split(in.path, L';')) add(Unquoted(entry), "PATH");
    return places;
}

}  // namespace linkcore
}  // namespace zum
