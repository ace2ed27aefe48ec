// What the phone has installed: version codes from the package manager's dump and the package
// list the program works with. Pure functions; the connection monitor feeds them.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace installed_apps {

// Our own packages never show up in the program's lists.
constexpr char kOwnPackageMark[] = "com.korvessa.";

// Version codes from the text of "dumpsys package", keyed by UTF-8 package name:
//
//   Packages:
//     Package [com.example.app] (3f2a1b):
//       userId=10123
//       versionCode=42 minSdk=21 targetSdk=33
//
// Tokens are split at white space; "Package" followed by "[name]" starts a package, and the
// first "versionCode=" token after it gives its code (leading digits, 0 without any).
std::map<std::string, int> ParseVersionCodes(const std::wstring& dump);

// The names without any that contain kOwnPackageMark, and without any that break Android's
// package rule (each of those leaves a "refused:" line): only these are listed, checked for
// updates or handed back to the phone.
std::vector<std::string> WithoutOwnPackages(std::vector<std::string> names);

}  // namespace installed_apps
