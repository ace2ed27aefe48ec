// The update check's requests and its reading of catalogue answers.
#include <gtest/gtest.h>

#include "device/update_check.h"

using update_check::BuildRequests;
using update_check::ParseAnswer;

// Names gives "p1" to "pn" in order, so the first and last names of a batch show where
// BuildRequests cut the list.
static std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("p" + std::to_string(i));
    return names;
}

// kBase is what every request URL must start with, up to the pns= value, for the base address
// these tests pass in; the names follow it, joined by commas.
static const std::wstring kBase =
    L"http://127.0.0.1:1/api/v1/apps?opt_fields=icons.*,title,apks.bytes,apks.versionCode,apks.downloadUrl.url,"
    L"packageName,changelog,apks.versionName&from=zedo_upgrade&pns=";

// 61 names split into batches of 30, 30 and 1. Each temporary file name carries the index of its
// batch's first name (0, 30, 60), not the batch number.
TEST(UpdateRequests, BatchesOfThirty) {
    auto requests = BuildRequests(Names(61), L"http://127.0.0.1:1");
    ASSERT_EQ(requests.size(), 3u);
    std::wstring first = L"p1";
    for (int i = 2; i <= 30; ++i) first += L",p" + std::to_wstring(i);
    EXPECT_EQ(requests[0].url, kBase + first);
    EXPECT_EQ(requests[0].file_name, L"minizum_tmp_0.json");
    // Only the edges of the middle batch are checked: it must start with p31 and end with p60.
    EXPECT_EQ(requests[1].url.substr(kBase.size(), 8), L"p31,p32,");
    EXPECT_EQ(requests[1].url.substr(requests[1].url.size() - 4), L",p60");
    EXPECT_EQ(requests[1].file_name, L"minizum_tmp_30.json");
    EXPECT_EQ(requests[2].url, kBase + L"p61");
    EXPECT_EQ(requests[2].file_name, L"minizum_tmp_60.json");

    // Exactly 30 names still fit in one request, and an empty list gives no request at all rather
    // than one with an empty pns.
    auto thirty = BuildRequests(Names(30), L"http://127.0.0.1:1");
    ASSERT_EQ(thirty.size(), 1u);
    EXPECT_EQ(thirty[0].url.substr(thirty[0].url.size() - 4), L",p30");  // no trailing comma
    EXPECT_TRUE(BuildRequests({}, L"http://127.0.0.1:1").empty());
}

TEST(UpdateAnswer, FieldsFiltersAndUpdates) {
    // Only the first element of apks is read, so com.newer gets 43, not 1. Elements whose apks is
    // empty or not an array are dropped. So are elements without a string packageName, and bare
    // values such as 7, null and "text".
    const std::string answer = R"([
      {"packageName": "com.newer", "title": "Newer", "icons": {"px48": "i48", "px96": "i96"}, "changelog": "c1",
       "apks": [{"versionCode": 43, "versionName": "4.3", "downloadUrl": {"url": "u"}}, {"versionCode": 1}]},
      {"packageName": "com.same", "apks": [{"versionCode": 7, "versionName": "0.7"}]},
      {"packageName": "com.older", "apks": [{"versionCode": 6}]},
      {"packageName": "com.elsewhere", "apks": [{"versionCode": 1}]},
      {"packageName": "com.noapks", "apks": []},
      {"packageName": "com.apksobject", "apks": {"versionCode": 9}},
      {"title": "no package name", "apks": [{"versionCode": 1}]},
      7, null, "text"
    ])";
    // Installed codes decide has_update: 42 against 43 is an update, 7 against 7 and 7 against 6
    // are not; com.elsewhere is absent here and so left out.
    std::map<std::string, int> installed = {{"com.newer", 42}, {"com.same", 7}, {"com.older", 7},
                                            {"com.noapks", 1}, {"com.apksobject", 1}};
    InstalledAppList list;
    ASSERT_TRUE(ParseAnswer(answer, installed, &list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].package_name, "com.newer");
    EXPECT_EQ(list[0].name, "Newer");
    // icon comes from the px48 entry, not px96.
    EXPECT_EQ(list[0].icon, "i48");
    EXPECT_EQ(list[0].changelog, "c1");
    EXPECT_EQ(list[0].download_url, "u");
    EXPECT_EQ(list[0].version_name, "4.3");
    EXPECT_EQ(list[0].version_code, 43);
    EXPECT_TRUE(list[0].has_update);
    EXPECT_EQ(list[1].package_name, "com.same");
    EXPECT_FALSE(list[1].has_update);  // equal is no update
    EXPECT_EQ(list[1].name, "");        // no title: empty name
    EXPECT_EQ(list[1].changelog, "");   // not carried over from the first element
    EXPECT_FALSE(list[2].has_update);  // lower is no update

    // With no version codes known every app counts, and none is an update.
    ASSERT_TRUE(ParseAnswer(answer, {}, &list));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].package_name, "com.elsewhere");
    for (const InstalledApp& app : list) {
        EXPECT_FALSE(app.has_update);
        EXPECT_EQ(app.version_code, 0);
    }
}

// A member of the wrong JSON type is read as missing while its element stays in the list. A string
// "99" gives version_code 0, 1e20 out of int range gives 0, and a non-object icons gives an empty
// icon. A numeric packageName drops the whole element, so three of four remain.
TEST(UpdateAnswer, MembersOfUnexpectedTypesCountAsMissing) {
    const std::string answer = R"([{"packageName": "com.a", "title": 5, "icons": "x", "changelog": ["c"],
        "apks": [{"versionCode": "99", "versionName": 1, "downloadUrl": "u"}]},
        {"packageName": 12, "apks": [{}]},
        {"packageName": "com.b", "icons": {"px48": {}}, "apks": [{"versionCode": 1e20}]},
        {"packageName": "com.c", "apks": [7]}])";
    InstalledAppList list;
    ASSERT_TRUE(ParseAnswer(answer, {{"com.a", 1}, {"com.b", 1}, {"com.c", 1}}, &list));
    ASSERT_EQ(list.size(), 3u);
    for (const InstalledApp& app : list) {
        EXPECT_EQ(app.name, "");
        EXPECT_EQ(app.icon, "");
        EXPECT_EQ(app.version_name, "");
        EXPECT_EQ(app.download_url, "");
        EXPECT_EQ(app.version_code, 0);
        EXPECT_FALSE(app.has_update);
    }
}

TEST(UpdateAnswer, RootAndMalformedText) {
    // deep is 100000 open brackets; ParseAnswer must answer false for it rather than throw.
    static const std::string deep(100000, '[');
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"null", true},      // counts as an empty array
        {"[]", true},
        {"{}", false},       // neither array nor null
        {"\"text\"", false},
        {"", false},
        {"[{\"packageName\": \"com.a\", \"apks\": [{\"versionCo", false},  // truncated
        {"<html>busy</html>", false},
        {"[] trailing", false},
        {deep.c_str(), false},  // nesting too deep must not throw
    };
    for (const Case& c : cases) {
        // The list starts with one element, so a true result with an empty list proves ParseAnswer
        // cleared it; after a false result the list is not checked.
        InstalledAppList list = {InstalledApp()};
        // Only the first 40 characters are printed, so the deep case does not flood the failure
        // message.
        EXPECT_EQ(ParseAnswer(c.text, {}, &list), c.ok) << std::string(c.text).substr(0, 40);
        if (c.ok) EXPECT_TRUE(list.empty());
    }
}

// Names go into the query percent-encoded: a name cannot add a parameter, end the query or
// smuggle a separator.
TEST(UpdateRequests, NamesArePercentEncoded) {
    // Each name is percent-encoded on its own and names are joined by raw commas. So a comma
    // inside a name becomes %2C and cannot split it, and 微信 becomes its six UTF-8 bytes.
    auto requests = BuildRequests({"com.a", "x&pns=evil", "a b#c", "d,e%f", "微信"}, L"http://127.0.0.1:1");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, kBase + L"com.a,x%26pns%3Devil,a%20b%23c,d%2Ce%25f,%E5%BE%AE%E4%BF%A1");
}
