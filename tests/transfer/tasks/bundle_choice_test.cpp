// The pure parts of app bundles: what a split is for, which splits a phone gets, the phone's
// properties, a bundle's member list and aapt's package line.
#include <gtest/gtest.h>

#include "transfer/apk_identity.h"
#include "transfer/bundle_archive.h"
#include "transfer/bundle_choice.h"

using bundle::SplitKind;

// ClassifySplit reads the part after "config.", either at the start or after a feature name.
// "myconfig.fr" and the unknown "config.night" are Other. Underscores in ABI names become hyphens
// except in x86_64. A density split carries its dpi, such as 480 for xxhdpi and 213 for tvdpi. A
// language split keeps only the language, from "pt_BR" or from the "b+sr+Latn" form.
TEST(BundleChoice, SplitNamesSayWhatTheSplitIsFor) {
    struct Case {
        const char* name;
        SplitKind kind;
        const char* value;
        int dpi;
    } cases[] = {
        {"config.arm64_v8a", SplitKind::Abi, "arm64-v8a", 0},
        {"config.armeabi_v7a", SplitKind::Abi, "armeabi-v7a", 0},
        {"config.x86_64", SplitKind::Abi, "x86_64", 0},  // its underscore is part of the name
        {"config.x86", SplitKind::Abi, "x86", 0},
        {"config.xxhdpi", SplitKind::Density, "xxhdpi", 480},
        {"config.tvdpi", SplitKind::Density, "tvdpi", 213},
        {"config.fr", SplitKind::Language, "fr", 0},
        {"config.pt_BR", SplitKind::Language, "pt", 0},
        {"config.b+sr+Latn", SplitKind::Language, "sr", 0},
        {"camera.config.arm64_v8a", SplitKind::Abi, "arm64-v8a", 0},  // a feature module's own split
        {"camera", SplitKind::Other, "", 0},
        {"myconfig.fr", SplitKind::Other, "", 0},
        {"config.night", SplitKind::Other, "", 0},
    };
    for (const Case& c : cases) {
        bundle::SplitTraits t = bundle::ClassifySplit(c.name);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.value, c.value) << c.name;
        EXPECT_EQ(t.dpi, c.dpi) << c.name;
    }
}

TEST(BundleChoice, PhonesGetTheirAbiDensityAndLanguages) {
    // The picked indices refer to positions in this list, so picks come out in list order.
    const std::vector<std::string> splits = {"config.armeabi_v7a", "config.arm64_v8a", "config.x86",   "config.mdpi",
                                             "config.xhdpi",       "config.xxhdpi",    "config.fr",    "config.de",
                                             "feature",            "feature.config.arm64_v8a"};
    using V = std::vector<std::string>;
    // A phone is given as {sdk, ABIs in preference order, dpi, languages}.
    struct Case {
        const char* what;
        bundle::PhoneTraits phone;
        bool fits;
        V picked;
    } cases[] = {
        {"most preferred ABI wins", {29, {"arm64-v8a", "armeabi-v7a"}, 320, {"fr"}}, true,
         {"config.arm64_v8a", "config.xhdpi", "config.fr", "feature", "feature.config.arm64_v8a"}},
        {"next ABI when the first has no split", {29, {"mips", "armeabi-v7a"}, 300, {"de", "fr"}}, true,
         {"config.armeabi_v7a", "config.xhdpi", "config.fr", "config.de", "feature"}},
        {"density above every split: the highest", {29, {"x86"}, 640, {"en"}}, true,
         {"config.x86", "config.xxhdpi", "feature"}},
        {"density unknown: the highest", {29, {"x86"}, 0, {}}, true, {"config.x86", "config.xxhdpi", "feature"}},
        {"exact density", {29, {"x86"}, 160, {}}, true, {"config.x86", "config.mdpi", "feature"}},
        {"no ABI fits", {29, {"mips64", "mips"}, 320, {"fr"}}, false, {}},
        {"no ABI known", {29, {}, 320, {}}, false, {}},
    };
    // In the second case the languages are {"de", "fr"}, yet config.fr is listed before config.de
    // because picks follow the list order. A dpi of 300 takes xhdpi at 320, the nearest split not
    // below it, while 640 or an unknown 0 takes the highest, xxhdpi. The feature split is always
    // picked, but its ABI split only when arm64-v8a is the chosen ABI.
    for (const Case& c : cases) {
        bundle::Choice choice = bundle::ChooseSplits(splits, c.phone);
        EXPECT_EQ(choice.abiFits, c.fits) << c.what;
        V picked;
        for (size_t i : choice.picked) picked.push_back(splits[i]);
        EXPECT_EQ(picked, c.picked) << c.what;
    }
    // Without ABI splits any phone fits.
    bundle::Choice plain = bundle::ChooseSplits({"config.fr"}, {29, {}, 0, {"fr"}});
    EXPECT_TRUE(plain.abiFits);
    EXPECT_EQ(plain.picked, std::vector<size_t>{0});
}

TEST(BundleChoice, PhoneTraitsFromGetprop) {
    // CRLF and LF line ends both parse. The odd line keeps "]: [" inside its value, and the line
    // without a property is skipped.
    std::string answer =
        "[ro.build.version.sdk]: [30]\r\n"
        "[ro.product.cpu.abi]: [arm64-v8a]\n"
        "[ro.product.cpu.abilist]: [arm64-v8a, armeabi-v7a,armeabi]\n"
        "[ro.sf.lcd_density]: [440]\n"
        "[persist.sys.locale]: [zh-Hans-CN]\n"
        "[ro.product.locale]: [en-US]\n"
        "[odd]: [value with ]: [inside]\n"
        "not a property line\n";
    std::map<std::string, std::string> props = bundle::ParseGetprop(answer);
    EXPECT_EQ(props["ro.build.version.sdk"], "30");
    EXPECT_EQ(props["odd"], "value with ]: [inside");
    // abilist is split on commas with or without spaces. Languages come from persist.sys.locale,
    // giving only "zh", ahead of ro.product.locale.
    bundle::PhoneTraits t = bundle::TraitsFromProperties(props);
    EXPECT_EQ(t.sdk, 30);
    EXPECT_EQ(t.abis, (std::vector<std::string>{"arm64-v8a", "armeabi-v7a", "armeabi"}));
    EXPECT_EQ(t.dpi, 440);
    EXPECT_EQ(t.languages, std::vector<std::string>{"zh"});

    // Older phones: one ABI, the locale of the build.
    bundle::PhoneTraits old = bundle::TraitsFromProperties(
        bundle::ParseGetprop("[ro.product.cpu.abi]: [armeabi-v7a]\n[ro.product.locale]: [fr-FR]\n[ro.build.version.sdk]: [19]\n"));
    EXPECT_EQ(old.abis, std::vector<std::string>{"armeabi-v7a"});
    EXPECT_EQ(old.languages, std::vector<std::string>{"fr"});
    EXPECT_EQ(old.sdk, 19);
    EXPECT_EQ(old.dpi, 0);
}

TEST(BundleArchive, MemberListsSortedOut) {
    using bundle::Member;
    using bundle::Verdict;
    using W = std::vector<std::wstring>;
    // Each Member gives a name, then a flag set for the encrypted entry, then a size.
    struct Case {
        const char* what;
        std::vector<Member> members;
        Verdict verdict;
        W apks, obb;
    } cases[] = {
        {"apks", {{L"base.apk"}, {L"split_config.fr.apk"}, {L"toc.pb"}}, Verdict::Ok,
         {L"base.apk", L"split_config.fr.apk"}, {}},
        {"xapk with data",
         {{L"manifest.json"}, {L"com.app.apk"}, {L"Android/obb/com.app/"}, {L"Android/obb/com.app/main.obb"},
          {L"android/OBB/com.app/x.apk"}},
         Verdict::Ok, {L"com.app.apk"}, {L"Android/obb/com.app/main.obb", L"android/OBB/com.app/x.apk"}},
        {"an APK itself", {{L"AndroidManifest.xml"}, {L"classes.dex"}, {L"assets/inner.apk"}}, Verdict::NotBundle},
        {"no APKs", {{L"readme.txt"}}, Verdict::NotBundle},
        {"encrypted", {{L"base.apk", true}}, Verdict::Protected},
        {"parent folder", {{L"base.apk"}, {L"a/../../x.apk"}}, Verdict::Unsafe},
        {"absolute", {{L"/base.apk"}}, Verdict::Unsafe},
        {"drive", {{L"C:base.apk"}}, Verdict::Unsafe},
        {"backslash parent", {{L"..\\base.apk"}}, Verdict::Unsafe},
        {"one byte over the cap", {{L"base.apk", false, 3ull << 30}, {L"split.apk", false, (1ull << 30) + 1}},
         Verdict::TooLarge},
        {"at the cap", {{L"base.apk", false, 3ull << 30}, {L"split.apk", false, 1ull << 30}}, Verdict::Ok,
         {L"base.apk", L"split.apk"}},
    };
    // APKs at the top level are listed and toc.pb is ignored. Entries under Android/obb match in
    // any letter case, and directory entries are skipped. A top-level AndroidManifest.xml marks a
    // plain APK as NotBundle. Parent folders, leading slashes and drive prefixes are Unsafe. The
    // cap is on total size: 3<<30 plus 1<<30 is exactly 4294967296 and passes, while one byte more
    // fails.
    for (const Case& c : cases) {
        bundle::Contents got = bundle::CheckMembers(c.members);
        EXPECT_EQ(got.verdict, c.verdict) << c.what;
        // The APK and obb lists are compared only when the verdict is Ok.
        if (c.verdict != Verdict::Ok) continue;
        EXPECT_EQ(got.apks, c.apks) << c.what;
        EXPECT_EQ(got.obb, c.obb) << c.what;
    }
}

TEST(ApkIdentity, PackageLineOfAapt) {
    // Name, versionCode and split are taken from the quoted fields of the "package:" line, and the
    // "application:" line after it is ignored.
    ApkIdentity split = ParsePackageLine(
        "package: name='com.example.bundled' versionCode='5' versionName='' split='config.arm64_v8a' "
        "platformBuildVersionName='10.0.0'\napplication: label='' icon=''\n");
    EXPECT_TRUE(split.read);
    EXPECT_EQ(split.package, "com.example.bundled");
    EXPECT_EQ(split.version_code, "5");
    EXPECT_EQ(split.split, "config.arm64_v8a");
    ApkIdentity base = ParsePackageLine("package: name='a.b' versionCode='1' versionName='1 split='x''\n");
    EXPECT_EQ(base.split, "");  // inside another value, not a field of its own
    // Output without a package line leaves read false.
    EXPECT_FALSE(ParsePackageLine("ERROR: dump failed\n").read);
}
