/*
 * Reads version codes out of a package-manager dump and trims the package list the phone reports.
 * Neither function does any I/O. ParseVersionCodes splits the dump into white-space tokens and
 * walks them once. It pairs each bracketed package name with the first code token inside that
 * package's block, and LeadingNumber turns that token's digits into an int.
 */
#include "device/installed_apps.h"

#include <climits>
#include <sstream>

#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"

namespace installed_apps {

// Reading stops at the first non-digit, so "42" and "42," both give 42 and "abc" gives 0. With
// value 214748364 and digit 8, (INT_MAX-8)/10 is 214748363, so INT_MAX comes back instead of an
// overflow.
static int LeadingNumber(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value > (INT_MAX - (c - '0')) / 10) return INT_MAX;  // a code that big is nonsense; clamp it
        value = value * 10 + (c - '0');
    }
    return value;
}

std::map<std::string, int> ParseVersionCodes(const std::wstring& dump) {
    static const std::wstring kVersionCode = L"versionCode=";
    std::vector<std::wstring> tokens;
    std::wistringstream in(dump);
    for (std::wstring token; in >> token;) tokens.push_back(std::move(token));

    std::map<std::string, int> codes;
    size_t i = 0;
    while (i < tokens.size()) {
        if (tokens[i] != L"Package" || i + 1 >= tokens.size()) { ++i; continue; }
        const std::wstring& bracketed = tokens[i + 1];
        i += 2;
        if (bracketed[0] != L'[') continue;  // scanning goes on after this token
        // The name lies between the token's first and last characters, so "[com.example.app]"
        // gives com.example.app. A later block with the same name overwrites the earlier code.
        std::string name = str::WideToUtf8(bracketed.substr(1, bracketed.size() >= 2 ? bracketed.size() - 2 : 0));
        // The search ends at the next package: a block without a code must not take its neighbour's.
        for (; i < tokens.size() && tokens[i] != L"Package"; ++i) {
            if (tokens[i].compare(0, kVersionCode.size(), kVersionCode) == 0) {
                codes[name] = LeadingNumber(str::WideToUtf8(tokens[i].substr(kVersionCode.size())));
                // Stepping past the code token lets the outer loop go on from the token after it.
                ++i;
                break;
            }
        }
    }
    return codes;
}

// The list is taken by value so each kept name is moved rather than copied, and its order is kept.
std::vector<std::string> WithoutOwnPackages(std::vector<std::string> names) {
    std::vector<std::string> kept;
    for (auto& name : names) {
        if (name.find(kOwnPackageMark) != std::string::npos) continue;
        if (!pkg::IsValidPackageName(name)) {
            zlog::Refused(str::FormatA("package name \"%s\" from the phone's list: not an Android package name", name.c_str()));
            continue;
        }
        kept.push_back(std::move(name));
    }
    return kept;
}

}  // namespace installed_apps
