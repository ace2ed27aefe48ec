// The update check's requests and answers: which installed apps the catalogue knows and which of
// them have newer versions. Pure functions; the connection monitor runs the downloads.
#pragma once
#include <map>
#include <string>
#include <vector>

// One catalogue entry for an installed package (strings UTF-8).
struct InstalledApp {
    std::string name;
    std::string icon;
    std::string package_name;
    std::string download_url;
    std::string changelog;
    std::string version_name;
    int version_code = 0;
    bool has_update = false;
};

// One answer's list, posted with WM_MANAGE_APPLIST; the receiver owns it and deletes it.
using InstalledAppList = std::vector<InstalledApp>;

namespace update_check {

constexpr size_t kBatchSize = 30;
// Largest answer read: a larger one fails the check (thirty apps take a few kB).
constexpr unsigned long long kMaxAnswerBytes = 8ull * 1024 * 1024;

struct Request {
    size_t first = 0;        // index of the batch's first package
    std::wstring url;        // catalogue address with the batch's "pns=" query
    std::wstring file_name;  // "minizum_tmp_<first>.json"
};

// One request per 30 names, in order, each name percent-encoded ("pns=com.a,com.b").
// `api_server` is a base address without a trailing slash.
std::vector<Request> BuildRequests(const std::vector<std::string>& packages, const std::wstring& api_server);

// Reads one catalogue answer, a JSON array of apps:
//
//   [{"packageName": "com.example.app", "title": "Example", "icons": {"px48": "http://.../48.png"},
//     "changelog": "...", "apks": [{"versionCode": 43, "versionName": "4.3",
//                                   "downloadUrl": {"url": "http://.../app.apk"}}]}]
//
// Only apps installed on the phone count (all of them when `installed` is empty); an app needs a
// non-empty "apks" array. A member of an unexpected type counts as missing. False (and `out`
// untouched) when the text is not JSON or its root is neither an array nor null.
bool ParseAnswer(const std::string& json, const std::map<std::string, int>& installed, InstalledAppList* out);

}  // namespace update_check
