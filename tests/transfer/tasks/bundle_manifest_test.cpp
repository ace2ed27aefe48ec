// manifest.json of the common .xapk layout: what is read, and every name that would lead the
// data anywhere but a file below "Android/obb/<package>/" refused.
#include <gtest/gtest.h>

#include "transfer/bundle_archive.h"

namespace {

const std::vector<std::wstring> kMembers = {L"manifest.json", L"base.apk", L"split_1.apk", L"main.12.com.app.obb",
                                            L"Android/obb/com.app/patch.12.com.app.obb", L"Android/obb/other/x.obb"};

std::string WithExpansion(const std::string& file, const std::string& installPath) {
    return R"({"package_name": "com.app", "version_code": "12", "expansions": [{"file": ")" + file +
           R"(", "install_path": ")" + installPath + R"("}]})";
}

}  // namespace

TEST(XapkManifest, ReadsTheAppAndItsExpansions) {
    bundle::Manifest m = bundle::ParseManifest(
        R"({"xapk_version": 2, "package_name": "com.app", "name": "App 应用", "version_code": 12,
            "version_name": "1.2", "split_apks": [{"file": "base.apk", "id": "base"},
                                                  {"file": "split_1.apk", "id": "config.arm64_v8a"}],
            "expansions": [{"file": "main.12.com.app.obb", "install_location": "EXTERNAL_STORAGE",
                            "install_path": "Android/obb/com.app/main.12.com.app.obb"},
                           {"file": "Android/obb/com.app/patch.12.com.app.obb"}]})",
        kMembers);
    ASSERT_TRUE(m.read) << m.refusal;
    EXPECT_EQ(m.package, "com.app");
    EXPECT_EQ(m.versionCode, 12);
    EXPECT_EQ(m.versionName, "1.2");
    EXPECT_EQ(m.label, "App 应用");
    EXPECT_EQ(m.splitFiles, (std::vector<std::wstring>{L"base.apk", L"split_1.apk"}));
    EXPECT_EQ(m.splitIds, (std::vector<std::string>{"base", "config.arm64_v8a"}));
    ASSERT_EQ(m.expansions.size(), 2u);
    EXPECT_EQ(m.expansions[0].member, L"main.12.com.app.obb");
    EXPECT_EQ(m.expansions[0].name, L"main.12.com.app.obb");
    EXPECT_EQ(m.expansions[1].name, L"patch.12.com.app.obb");
}

TEST(XapkManifest, HostileNamesAreRefused) {
    struct Case {
        const char* what;
        std::string json;
    } cases[] = {
        {"a package name climbing out", R"({"package_name": "../../x"})"},
        {"an empty package name", R"({"package_name": ""})"},
        {"a version code that is no number", R"({"package_name": "com.app", "version_code": "1; rm"})"},
        {"a split that is not in the archive", R"({"package_name": "com.app", "split_apks": [{"file": "../base.apk"}]})"},
        {"an expansion that is not in the archive", WithExpansion("C:\\\\Windows\\\\x.obb", "Android/obb/com.app/x.obb")},
        {"an install path climbing out", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/../../../x.obb")},
        {"an install path into another app", WithExpansion("main.12.com.app.obb", "Android/obb/com.other/x.obb")},
        {"an install path of another prefix", WithExpansion("main.12.com.app.obb", "/sdcard/x.obb")},
        {"an install path climbing out from a subfolder", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/a/../../x")},
        {"an install path naming a folder", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/a/")},
        {"an install path with a backslash", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/a\\\\x.obb")},
        {"an install path naming a device", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/con")},
        {"an install path with a stream", WithExpansion("main.12.com.app.obb", "Android/obb/com.app/x.obb:s")},
        {"a member outside the app's folder kept as its place", WithExpansion("Android/obb/other/x.obb", "")},
        {"expansions that are no list", R"({"package_name": "com.app", "expansions": {"file": "x"}})"},
    };
    for (const Case& c : cases) {
        bundle::Manifest m = bundle::ParseManifest(c.json, kMembers);
        EXPECT_FALSE(m.read) << c.what;
        EXPECT_FALSE(m.refusal.empty()) << c.what;
        EXPECT_TRUE(m.expansions.empty()) << c.what;
    }
    EXPECT_FALSE(bundle::ParseManifest(std::string(bundle::kMaxManifestBytes + 1, ' '), kMembers).read);
}

// Other packers' manifests (and broken ones) are not the common layout's: ignored, not refused.
TEST(XapkManifest, OtherManifestsAreIgnored) {
    for (const char* json : {"{}", "{\"package_name\": ", "[1]", R"({"pname": "com.app", "name": "x"})"}) {
        bundle::Manifest m = bundle::ParseManifest(json, kMembers);
        EXPECT_FALSE(m.read) << json;
        EXPECT_EQ(m.refusal, "") << json;
    }
}
