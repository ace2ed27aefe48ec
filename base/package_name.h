// Android's rule for package names, checked before a name from a page, a file or a phone is used
// in a path, a command line, a query or a request to the phone:
//   "com.example.notes"  yes      "notes", "com..x", "1com.x", "../x", "com.x;rm"  no
// At least two segments of [A-Za-z][A-Za-z0-9_]*, separated by dots, at most 255 characters.
#pragma once
#include <string_view>

namespace pkg {

constexpr size_t kMaxPackageName = 255;

bool IsValidPackageName(std::string_view name);
bool IsValidPackageName(std::wstring_view name);

}  // namespace pkg
