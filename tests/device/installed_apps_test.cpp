// Version codes from the package dump, and the package list without our own packages.
#include <gtest/gtest.h>

#include "device/installed_apps.h"

using installed_apps::ParseVersionCodes;
using Codes = std::map<std::string, int>;

TEST(VersionCodes, TokenRules) {
    struct Case {
        const wchar_t* dump;
        Codes want;
    } cases[] = {
        {L"Packages:\n  Package [com.example.app] (3f2a):\n    userId=10123\n    versionCode=42 minSdk=21\n",
         {{"com.example.app", 42}}},
        // "Packages:" is no package; a token after "Package" without "[" starts nothing
        {L"Packages: [com.a] versionCode=1\n Package com.b versionCode=2\n", {}},
        // only the first versionCode= after the name counts
        {L"Package [com.a] versionCode=5 versionCode=6\n", {{"com.a", 5}}},
        // leading digits only; none gives 0
        {L"Package [com.a] versionCode=12abc\nPackage [com.b] versionCode=x\n", {{"com.a", 12}, {"com.b", 0}}},
        // a package without a code gets no entry and does not take its neighbour's
        {L"Package [com.nocode] (1):\n userId=1\nPackage [com.next] (2):\n versionCode=9\n", {{"com.next", 9}}},
        // a later block of the same package replaces the earlier code
        {L"Package [com.a] versionCode=1\nPackage [com.a] versionCode=3\n", {{"com.a", 3}}},
        {L"Package [com.a]", {}},
        {L"Package", {}},
        {L"", {}},
        {L"Package [中文.包] versionCode=7", {{"中文.包", 7}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionCodes(c.dump), c.want) << testing::PrintToString(std::wstring(c.dump));
}

TEST(VersionCodes, HugeCodeDoesNotOverflow) {
    Codes got = ParseVersionCodes(L"Package [com.a] versionCode=99999999999999999999");
    EXPECT_EQ(got["com.a"], INT_MAX);
}

TEST(OwnPackages, AreRemovedWhereverTheMarkStands) {
    std::vector<std::string> names = {"com.korvessa.zum", "org.other.com.korvessa.x", "com.korvessa", "com.example"};
    EXPECT_EQ(installed_apps::WithoutOwnPackages(names), (std::vector<std::string>{"com.korvessa", "com.example"}));
}

// A phone (or what poses as one) that lists names no package can have: they go no further.
TEST(OwnPackages, NamesThatBreakAndroidsRuleAreDropped) {
    std::vector<std::string> names = {"com.example", "../../../zzsentinel", "com.x;rm -rf /", "a." + std::string(300, 'b'),
                                      "con.aux", "", "notes"};
    EXPECT_EQ(installed_apps::WithoutOwnPackages(names), (std::vector<std::string>{"com.example", "con.aux"}));
}
