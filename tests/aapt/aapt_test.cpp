// aapt.exe run as the APK dialog runs it, compared with Debian's aapt on the same APKs.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/aapt/aapt_corpus.h"
#include "tests/support/test_support.h"

using testing_support::RunCaptured;

namespace {

// The line kinds our aapt prints; the real tool's other lines are simply absent from ours.
const char* const kSupported[] = {
    "package:", "install-location:", "sdkVersion:", "maxSdkVersion:", "targetSdkVersion:",
    "uses-permission:", "uses-permission-sdk-23:", "optional-permission:", "uses-implied-permission:",
    "application-label:", "application-label-", "application-icon-", "application:", "testOnly=",
    "application-isGame", "application-debuggable", "launchable-activity:", "locales:", "densities:",
};

// Keeps, in their order, only the lines that start with one of the kSupported prefixes, each ended
// with "\n". For example, "package: name='a'\nfoo: x\n" becomes "package: name='a'\n". A last line
// without a newline gets one.
std::string SupportedLines(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        for (const char* prefix : kSupported) {
            // compare(0, len, prefix) looks at no more than the prefix's length of the line, so
            // "application-label-" matches every locale's label line; a line shorter than the
            // prefix never matches.
            if (line.compare(0, strlen(prefix), prefix) == 0) {
                out += line + "\n";
                // The break adds a line only once, even when more than one prefix fits it.
                break;
            }
        }
    }
    return out;
}

// The quotes keep a path with spaces or shell characters together as one argument on the command
// line.
std::wstring Quote(const std::wstring& s) { return L"\"" + s + L"\""; }

long RunAapt(const std::wstring& apk, std::string* out, std::string* err) {
    std::wstring exe = testing_support::BinFolder() + L"aapt.exe";
    return RunCaptured(Quote(exe) + L" dump badging " + Quote(apk), out, err, 30000);
}

// Windows exception codes have their top bits set, so as a long they are negative or at least
// 0x40000000. An ordinary exit code such as 1 is neither.
bool LooksLikeCrash(long code) { return code < 0 || code >= 0x40000000; }

class AaptCorpus : public testing::TestWithParam<const wchar_t*> {};

TEST_P(AaptCorpus, LinesEqualDebianAapt) {
    std::wstring name = GetParam();
    std::string expected = testing_support::ReadFileText(CorpusPath(name + L".expected"));
    std::string debianRc = testing_support::ReadFileText(CorpusPath(name + L".rc"));
    // An empty expected file stops the test here instead of comparing our output with nothing.
    ASSERT_FALSE(expected.empty()) << "corpus missing: did aapt_corpus_build run?";
    std::string out, err;
    long code = RunAapt(CorpusPath(name + L".apk"), &out, &err);
    EXPECT_EQ(SupportedLines(expected), out);  // byte for byte, and nothing we do not support
    // The .rc file holds the reference tool's exit code as decimal text, and ours must equal it.
    EXPECT_EQ(atol(debianRc.c_str()), code) << err;
}

INSTANTIATE_TEST_SUITE_P(Apks, AaptCorpus,
                         testing::Values(L"ascii", L"chinese", L"quotes", L"locales", L"rawlabel", L"nolabel",
                                         L"noversion", L"versionspaces", L"permissions", L"bare", L"flags"),
                         CorpusName());

TEST(AaptErrors, UnusableFilesGiveAnErrorAndNonZeroExit) {
    struct Case {
        const wchar_t* file;
        const char* message;
    } cases[] = {
        {L"notzip.apk", "not a zip archive"},
        {L"nomanifest.apk", "no AndroidManifest.xml found"},
        {L"truncated.apk", "AndroidManifest.xml is corrupt"},
        {L"textmanifest.apk", "AndroidManifest.xml is corrupt"},
        {L"badtable.apk", "resource table is corrupt"},
        {L"no-such-file.apk", "could not be loaded"},
    };
    for (const Case& c : cases) {
        // All cases run in one test, so each failure is labelled with the message of its case.
        SCOPED_TRACE(testing::Message() << c.message);
        std::string out, err;
        long code = RunAapt(CorpusPath(c.file), &out, &err);
        // An unusable file must give a non-zero code that is not a crash, nothing on stdout, and
        // the case's message somewhere in stderr.
        EXPECT_NE(0, code);
        EXPECT_FALSE(LooksLikeCrash(code)) << code;
        EXPECT_EQ("", out);
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
    }
}

TEST(AaptErrors, BadCommandLinesAreRefused) {
    std::wstring exe = Quote(testing_support::BinFolder() + L"aapt.exe");
    // None of these lines names both a supported command and a file, and each one must give exit
    // code 1 with text on stderr.
    for (const wchar_t* args : {L"", L" dump", L" dump badging", L" list x.apk", L" dump xmltree x.apk"}) {
        std::string out, err;
        long code = RunCaptured(exe + args, &out, &err, 30000);
        EXPECT_EQ(1, code) << args;
        EXPECT_FALSE(err.empty()) << args;
    }
}

// The dialog hands aapt whatever name Explorer gave it: shell-special and Chinese characters.
TEST(AaptPaths, ReadsFilesWhateverTheirNames) {
    std::string expected;
    // The output for the plain corpus path is the reference, and every renamed copy must print the
    // same bytes.
    ASSERT_EQ(0, RunAapt(CorpusPath(L"locales.apk"), &expected, nullptr));
    testing_support::ScratchFolder dir;
    for (const wchar_t* name : {L"100% %PATH% 安装包.apk", L"a&b ^c !d! (e).apk", L"应用 (1) ;,=.apk"}) {
        std::wstring path = dir.Path() + name;
        // FALSE lets CopyFileW overwrite a copy that already exists.
        ASSERT_TRUE(CopyFileW(CorpusPath(L"locales.apk").c_str(), path.c_str(), FALSE));
        std::string out;
        EXPECT_EQ(0, RunAapt(path, &out, nullptr));
        EXPECT_EQ(expected, out);
    }
}

}  // namespace
