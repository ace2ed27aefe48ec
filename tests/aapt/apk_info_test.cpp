// The APK dialog's reading of aapt's output, and its size text.
#include <gtest/gtest.h>

#include "tests/aapt/aapt_corpus.h"
#include "tests/support/test_support.h"
#include "ui/apk/apk_info.h"

namespace {

// Each case is raw aapt output together with the three fields ParseBadging must draw from it. The
// last cases show that an unclosed quote, empty input or bare keys give empty fields, while a
// complete package line still yields its name.
TEST(ApkInfo, ParsesTheDialogFields) {
    struct Case {
        const char* output;
        const char* package;
        const wchar_t* label;
        const wchar_t* version;
    } cases[] = {
        {"package: name='com.a' versionCode='7' versionName='1.0' platformBuildVersionName='10.0.0'\n"
         "application-label:'Hello'\napplication-label-fr:'Bonjour'\napplication: label='Hello' icon=''\n",
         "com.a", L"Hello", L"1.0"},
        // Quotes inside values are not escaped by aapt; escapes of \ " and line breaks are undone.
        {"package: name='com.q' versionCode='3' versionName='1.0 'beta' & more' compileSdkVersion='29'\n"
         "application-label:'Tom 'n' Jerry & \\\"Friends\\\" a\\\\b'\n",
         "com.q", L"Tom 'n' Jerry & \"Friends\" a\\b", L"1.0 'beta' & more"},
        {"package: name='com.cn' versionCode='2' versionName='版本 2'\r\napplication-label:'迷你 应用'\r\n", "com.cn",
         L"迷你 应用", L"版本 2"},
        // Only the default-configuration label counts; a locale's label alone is no label.
        {"package: name='com.n' versionCode='' versionName=''\napplication-label-fr:'Bonjour'\n"
         "application: label='Bonjour' icon=''\n",
         "com.n", L"", L""},
        {"package: name='com.x' versionCode='1'\napplication-label:'No end", "com.x", L"", L""},
        {"", "", L"", L""},
        {"garbage\n\n'''\npackage:\napplication-label:'\n", "", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A case that leaves a field unset expects the empty string, so ParseBadging must give
        // empty fields, and not fail, on partial input.
        ApkInfo info = ParseBadging(c.output);
        EXPECT_EQ(c.package, info.package_name);
        EXPECT_EQ(c.label, info.label);
        EXPECT_EQ(c.version, info.version_name);
    }
}

// The cases pin the unit switch. Up to exactly 1048576 bytes the text is in KB and one byte more
// is in MB. There are always two decimals, so 1 byte is 0.00 KB, and there is no unit above MB, so
// 3 << 40 bytes is 3145728.00 MB.
TEST(ApkInfo, SizeText) {
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.00 KB"},          {1, L"0.00 KB"},         {1536, L"1.50 KB"},
        {1048576, L"1024.00 KB"}, {1048577, L"1.00 MB"},   {5 * 1048576ull + 524288, L"5.50 MB"},
        {3ull << 40, L"3145728.00 MB"},
    };
    // Streaming the byte count names the failing case.
    for (const Case& c : cases) EXPECT_EQ(c.text, FormatApkSize(c.bytes)) << c.bytes;
}

// Our aapt and the parser together, on APKs whose label and version are awkward.
TEST(ApkInfo, ReadsRealApksThroughOurAapt) {
    struct Case {
        const wchar_t* apk;
        const char* package;
        const wchar_t* label;
        const wchar_t* version;
    } cases[] = {
        {L"quotes", "com.example.app", L"Tom 'n' Jerry & \"Friends\" a\\b line\nnext", L"1.0 'beta' & more"},
        {L"chinese", "com.example.cn", L"迷你应用 测试", L"版本 2"},
        {L"locales", "com.example.app", L"Default", L"2.5.1 (build 7)"},
        {L"nolabel", "com.example.app", L"", L"1.0"},
    };
    for (const Case& c : cases) {
        std::string out;
        std::wstring cmd = L"\"" + testing_support::BinFolder() + L"aapt.exe\" dump badging \"" +
                           CorpusPath(std::wstring(c.apk) + L".apk") + L"\"";
        // ASSERT stops the test when aapt fails, so no fields are compared against empty output.
        ASSERT_EQ(0, testing_support::RunCaptured(cmd, &out, nullptr, 30000));
        ApkInfo info = ParseBadging(out);
        EXPECT_EQ(c.package, info.package_name);
        EXPECT_EQ(c.label, info.label);
        EXPECT_EQ(c.version, info.version_name);
    }
}

}  // namespace
