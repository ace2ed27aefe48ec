/*
 * Builds the catalogue request addresses for a phone's packages and reads one catalogue answer
 * into a list of apps. BuildRequests cuts the names into batches of kBatchSize, each with its own
 * address and a file name keyed by the index of the batch's first package. ParseAnswer parses the
 * text strictly, then reads it through Member, ReadString, ReadInt and FirstApk, so a member of
 * the wrong type reads as missing. No state is shared between calls.
 */
#include "device/update_check.h"

#include <json/json.h>

#include <cstring>
#include <memory>

#include "base/strings.h"

namespace update_check {

static const wchar_t kAppsPath[] =
    L"/api/v1/apps?opt_fields=icons.*,title,apks.bytes,apks.versionCode,apks.downloadUrl.url,packageName,"
    L"changelog,apks.versionName&from=zedo_upgrade&";

std::vector<Request> BuildRequests(const std::vector<std::string>& packages, const std::wstring& api_server) {
    std::vector<Request> requests;
    // For example, 65 packages give batches starting at 0, 30 and 60, and the last batch holds 5
    // names.
    for (size_t k = 0; k < packages.size(); k += kBatchSize) {
        std::string query = "pns=";
        for (size_t i = k; i < packages.size() && i < k + kBatchSize; ++i) {
            if (i > k) query += ',';
            query += str::WideToUtf8(str::PercentEncode(str::Utf8ToWide(packages[i])));
        }
        Request r;
        r.first = k;
        r.url = api_server + kAppsPath + str::Utf8ToWide(query);
        r.file_name = str::Format(L"minizum_tmp_%d.json", (int)k);
        requests.push_back(std::move(r));
    }
    return requests;
}

// Members are read only when they have the expected type; anything else counts as missing.
static const Json::Value* Member(const Json::Value& v, const char* key) {
    if (!v.isObject()) return nullptr;
    // The object check comes first, so an array or scalar standing where an object is expected
    // reads as missing.
    return v.find(key, key + strlen(key));
}

static bool ReadString(const Json::Value& v, const char* key, std::string* out) {
    const Json::Value* m = Member(v, key);
    if (!m || !m->isString()) return false;
    *out = m->asString();
    return true;
}

static bool ReadInt(const Json::Value& v, const char* key, int* out) {
    const Json::Value* m = Member(v, key);
    // A string such as "43", or a number outside int range, counts as missing, and `out` keeps its
    // previous value.
    if (!m || !m->isInt()) return false;
    *out = m->asInt();
    return true;
}

static const Json::Value* FirstApk(const Json::Value& app) {
    const Json::Value* apks = Member(app, "apks");
    if (!apks || !apks->isArray() || apks->empty()) return nullptr;
    return &(*apks)[0];
}

static bool ParseJson(const std::string& text, Json::Value* root) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Text after the root value makes the parse fail rather than being ignored.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), root, nullptr);
    } catch (const std::exception&) {  // jsoncpp throws on pathological nesting
        return false;
    }
}

bool ParseAnswer(const std::string& json, const std::map<std::string, int>& installed, InstalledAppList* out) {
    Json::Value root;
    if (!ParseJson(json, &root)) return false;
    // A null root, as in the text "null", iterates as empty, so the answer becomes an empty list
    // and the function returns true.
    if (!root.isArray() && !root.isNull()) return false;

    InstalledAppList list;
    for (const Json::Value& element : root) {
        InstalledApp app;
        if (!ReadString(element, "packageName", &app.package_name)) continue;
        auto known = installed.find(app.package_name);
        // When `installed` is empty, every package passes and `known` stays end(), so the next
        // condition checks emptiness again before dereferencing it.
        if (!installed.empty() && known == installed.end()) continue;

        const Json::Value* apk = FirstApk(element);
        if (!installed.empty() && apk && ReadInt(*apk, "versionCode", &app.version_code)) {
            // For example, installed 42 and catalogue 43 give true; an equal or lower code leaves
            // it false.
            app.has_update = app.version_code > known->second;
        }
        // This check comes after the version comparison but still drops any app without apks.
        if (!apk) continue;
        ReadString(*apk, "versionName", &app.version_name);
        if (const Json::Value* url = Member(*apk, "downloadUrl")) ReadString(*url, "url", &app.download_url);
        ReadString(element, "title", &app.name);
        if (const Json::Value* icons = Member(element, "icons")) ReadString(*icons, "px48", &app.icon);
        ReadString(element, "changelog", &app.changelog);
        list.push_back(std::move(app));
    }
    *out = std::move(list);
    return true;
}

}  // namespace update_check
