/*
 * Reads the package name, version name and label from aapt badging lines, and formats a size for
 * the dialog. Lines are taken one at a time. Because aapt leaves quotes unescaped, a value's end
 * is the quote that ends the line or that is followed by the next " key='". Its escapes are then
 * undone. A later matching line overwrites an earlier one.
 */
#include "ui/apk/apk_info.h"

#include "base/strings.h"

namespace {

// The characters allowed in an attribute key.
bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// True when `rest` starts with " key='" (the next attribute of a line).
bool StartsNextKey(std::string_view rest) {
    // Four is the shortest match: a blank, one key character, "=" and a quote.
    if (rest.size() < 4 || rest[0] != ' ') return false;
    size_t i = 1;
    while (i < rest.size() && IsKeyChar(rest[i])) i++;
    // For example, " versionCode='7'" stops i at "=" and then finds "='".
    return i > 1 && rest.substr(i, 2) == "='";
}

// A backslash followed by "n" becomes a newline, and one followed by any other character becomes
// that character. A lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char next = s[++i];
            out.push_back(next == 'n' ? '\n' : next);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The value of " key='…'" in an attribute line, or empty when the key or its end is missing.
std::string AttributeValue(std::string_view line, std::string_view key) {
    std::string pattern = std::string(key) + "='";
    size_t at = 0;
    while ((at = line.find(pattern, at)) != std::string_view::npos) {
        // Accepts a match only at the line start or after a blank, so a longer key that ends in
        // `key` does not count.
        if (at == 0 || line[at - 1] == ' ') break;
        at++;
    }
    if (at == std::string_view::npos) return {};
    size_t start = at + pattern.size();
    for (size_t end = line.find('\'', start); end != std::string_view::npos; end = line.find('\'', end + 1)) {
        // For example, in versionName='1.0 'beta'' platformBuildVersionName=..., the quote after
        // "1.0 " and the one after "beta" are followed by neither the line end nor " key='". The
        // next quote is followed by " platformBuildVersionName='", so the value is 1.0 'beta'.
        if (end + 1 == line.size() || StartsNextKey(line.substr(end + 1))) {
            return Unescape(line.substr(start, end - start));
        }
    }
    return {};
}

// The value of "key:'…'" that runs to the end of the line.
std::string LineValue(std::string_view line) {
    // A line with one quote, or none, gives an empty value.
    size_t open = line.find('\'');
    size_t close = line.rfind('\'');
    if (open == std::string_view::npos || close == open) return {};
    return Unescape(line.substr(open + 1, close - open - 1));
}

}  // namespace

ApkInfo ParseBadging(std::string_view output) {
    ApkInfo info;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(pos, end - pos);
        // Drops the "\r" so the quote that ends the line is its last character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a tool that writes CRLF
        pos = end + 1;
        // substr clamps, so lines shorter than the prefix simply do not match.
        if (line.substr(0, 8) == "package:") {
            info.package_name = AttributeValue(line, "name");
            info.version_name = str::Utf8ToWide(AttributeValue(line, "versionName"));
        } else if (line.substr(0, 18) == "application-label:") {
            info.label = str::Utf8ToWide(LineValue(line));
        }
    }
    return info;
}

std::wstring FormatApkSize(uint64_t bytes) {
    const uint64_t kMiB = 1048576;
    // The test is strictly above, so exactly 1,048,576 bytes shows "1024.00 KB".
    if (bytes > kMiB) return str::Format(L"%.2f MB", double(bytes) / kMiB);
    return str::Format(L"%.2f KB", double(bytes) / 1024);
}
