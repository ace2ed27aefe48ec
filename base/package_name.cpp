/*
 * Checks a package name by splitting it at dots and testing each segment. A single template serves
 * both narrow and wide strings.
 */
#include "base/package_name.h"

namespace pkg {

namespace {

template <typename Char>
bool IsValid(std::basic_string_view<Char> name) {
    if (name.empty() || name.size() > kMaxPackageName) return false;
    int segments = 0;
    size_t start = 0;
    while (true) {
        size_t dot = name.find(Char('.'), start);
        // The last segment runs to the end of the name. A doubled, leading or trailing dot yields
        // an empty segment, which is refused.
        std::basic_string_view<Char> segment = name.substr(start, dot == name.npos ? name.npos : dot - start);
        if (segment.empty()) return false;
        Char first = segment[0];
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
        for (Char c : segment)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
        ++segments;
        if (dot == name.npos) break;
        start = dot + 1;
    }
    // "notes" passes the segment tests but has only one segment, so it is refused here.
    return segments >= 2;
}

}  // namespace

bool IsValidPackageName(std::string_view name) { return IsValid(name); }
bool IsValidPackageName(std::wstring_view name) { return IsValid(name); }

}  // namespace pkg
