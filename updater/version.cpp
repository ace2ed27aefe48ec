/*
 * Parses dotted decimal versions into numbers and compares them after padding the shorter list
 * with zeros.
 */
#include "updater/version.h"

#include <algorithm>

namespace update {

// Reads "9.1.0" or "2.0.0.1".
bool ParseVersion(std::string_view text, std::vector<uint32_t>& parts) {
    parts.clear();
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // At most 9 digits keep the value below 10^9, within uint32_t. The empty-part test rejects
        // an empty text, "9..1" and a trailing dot.
        if (part.empty() || part.size() > 9) return false;
        uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (uint32_t)(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool IsNewer(std::string_view offered, std::string_view current) {
    std::vector<uint32_t> a, b;
    if (!ParseVersion(offered, a) || !ParseVersion(current, b)) return false;
    // Example: "9.1" against "9.0.5" pads to 9,1,0 and 9,0,5; the second part decides, so the
    // offer is newer.
    size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a > b;  // part by part, the first difference decides
}

}  // namespace update
