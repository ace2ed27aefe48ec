// Reading an APK for the dialog: our aapt.exe run directly on real APKs with file names a shell
// would mangle, the bound and cancel of the run, the temporary file, the page address.
#include <gtest/gtest.h>

#include <thread>

#include "base/handles.h"
#include "base/strings.h"
#include "base/process.h"
#include "tests/ui/apk/apk_fixture.h"
#include "ui/apk/apk_reader.h"

using testing_support::BinFolder;
using testing_support::ScratchFolder;

namespace {

// Points the temporary folder of this process at a scratch folder for the test's life, so the
// temporary files counted are ours alone.
class PrivateTemp {
  public:
    PrivateTemp() {
        SetEnvironmentVariableW(L"TMP", dir_.Path().c_str());
        SetEnvironmentVariableW(L"TEMP", dir_.Path().c_str());
    }
    // The names left in the folder. A file is removed when the last handle to it closes, and the
    // handles of a child that has just ended may close a moment later: wait a little for that.
    std::string Leftovers() const {
        testing_support::WaitUntil([&] { return Names().empty(); }, 5000);
        return Names();
    }

  private:
    std::string Names() const {
        std::string names;
        for (const std::wstring& path : folders::ListEntries(dir_.Path(), L"*", folders::ListKind::All))
            names += str::WideToUtf8(path.substr(dir_.Path().size())) + " ";
        return names;
    }
    ScratchFolder dir_;
};

std::wstring EchoTool() { return BinFolder() + L"apkdlg_echo_tool.exe"; }

}  // namespace

TEST(ApkReader, OddFileNamesReachAaptAsTheExactFile) {
    PrivateTemp temp;
    auto names = OddNames();
    ASSERT_EQ(names.size(), 8u);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(str::WideToUtf8(name));
        ApkFacts facts = ReadApk(ApkDir() + L"odd\\" + name);
        EXPECT_EQ(facts.info.label, L"Hello World");
        EXPECT_EQ(facts.info.package_name, "com.example.app");
        EXPECT_EQ(facts.info.version_name, L"1.0");
        EXPECT_EQ(facts.size_text, ApkSizeText(Apk(L"ascii.apk")));
    }
    EXPECT_EQ(temp.Leftovers(), "");
}

TEST(ApkReader, ArgumentsArriveUnchangedAndOnlyStandardOutputIsRead) {
    PrivateTemp temp;
    // Not files at all: what matters is the text the program gets. A trailing backslash would
    // swallow the closing quote if it were not doubled.
    const std::wstring paths[] = {L"C:\\a b\\100%PATH%^&!().apk", L"C:\\dir with space\\", L"\\\\server\\share\\\"x\\\\",
                                  L"%OS%", L"中文 名字.apk"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(str::WideToUtf8(path));
        ApkFacts facts = ReadApk(path, EchoTool());
        EXPECT_EQ(facts.info.label, path);
        EXPECT_EQ(facts.info.version_name, path);
        EXPECT_EQ(facts.size_text, L"0.00 KB");  // no such file
    }
    EXPECT_EQ(temp.Leftovers(), "");
}

TEST(ApkReader, UnreadableFilesAndMissingToolGiveNoLabel) {
    PrivateTemp temp;
    struct Case {
        const wchar_t* apk;
        std::wstring tool;
    } cases[] = {
        {L"nolabel.apk", AaptPath()},
        {L"notzip.apk", AaptPath()},
        {L"missing.apk", AaptPath()},
        {L"ascii.apk", BinFolder() + L"no_such_tool.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.apk));
        EXPECT_EQ(ReadApk(Apk(c.apk), c.tool).info.label, L"");
    }
    // The label-less APK still has its package line.
    EXPECT_EQ(ReadApk(Apk(L"nolabel.apk")).info.package_name, "com.example.app");
    EXPECT_EQ(temp.Leftovers(), "");
}

TEST(ApkReader, ChineseAndQuotedLabelsComeThroughWhole) {
    ApkFacts cn = ReadApk(Apk(L"chinese.apk"));
    EXPECT_EQ(cn.info.label, L"迷你应用 测试");
    EXPECT_EQ(cn.info.version_name, L"版本 2");
    ApkFacts q = ReadApk(Apk(L"quotes.apk"));
    EXPECT_EQ(q.info.label, L"Tom 'n' Jerry & \"Friends\" a\\b line\nnext");
    EXPECT_EQ(q.info.version_name, L"1.0 'beta' & more");
}

TEST(ApkReader, AToolThatNeverEndsIsEndedAtTheBound) {
    PrivateTemp temp;
    RunOptions options;
    options.timeoutMs = 300;
    CapturedRun run = RunCapturingOutput(EchoTool(), L"echo_tool dump badging x.hang", options);
    EXPECT_EQ(run.end, RunEnd::TimedOut);
    EXPECT_EQ(ReadApk(L"x.hang", EchoTool(), options).info.label, L"");
    EXPECT_EQ(temp.Leftovers(), "");
}

TEST(ApkReader, AnotherThreadCancelsTheRun) {
    PrivateTemp temp;
    UniqueHandle cancel(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    RunOptions options;
    options.timeoutMs = 60000;
    options.cancel = cancel.Get();
    std::thread canceller([&] {
        Sleep(200);
        SetEvent(cancel.Get());
    });
    CapturedRun run = RunCapturingOutput(EchoTool(), L"echo_tool dump badging x.hang", options);
    canceller.join();
    EXPECT_EQ(run.end, RunEnd::Cancelled);
    EXPECT_EQ(temp.Leftovers(), "");
}

TEST(ApkReader, SizeTextOfRealFiles) {
    ScratchFolder dir;
    struct Case {
        size_t bytes;
        const wchar_t* text;
    } cases[] = {{0, L"0.00 KB"}, {1536, L"1.50 KB"}, {1048576, L"1024.00 KB"}, {1048577, L"1.00 MB"}};
    for (const Case& c : cases) {
        std::wstring path = dir.Path() + std::to_wstring(c.bytes) + L".apk";
        ASSERT_TRUE(testing_support::WriteFileText(path, std::string(c.bytes, 'x')));
        EXPECT_EQ(ApkSizeText(path), c.text);
    }
    EXPECT_EQ(ApkSizeText(dir.Path() + L"missing.apk"), L"0.00 KB");
}

TEST(ApkPageAddress, EachValueIsPercentEncoded) {
    struct Case {
        const wchar_t *label, *version, *size, *fragment;
    } cases[] = {
        {L"Hello", L"1.0", L"1.50 MB", L"#name=Hello&ver=1.0&size=1.50%20MB"},
        {L"A&B#C%D", L"v=2&x", L"0.00 KB", L"#name=A%26B%23C%25D&ver=v%3D2%26x&size=0.00%20KB"},
        {L"迷你", L"版本 2", L"1 KB", L"#name=%E8%BF%B7%E4%BD%A0&ver=%E7%89%88%E6%9C%AC%202&size=1%20KB"},
        {L"it's \"q\" +/?", L"", L"", L"#name=it%27s%20%22q%22%20%2B%2F%3F&ver=&size="},
        {L"😀~-_.", L"1", L"2", L"#name=%F0%9F%98%80~-_.&ver=1&size=2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApkInfoPageAddress(L"C:\\Program Files\\minizum\\", c.label, c.version, c.size),
                  std::wstring(L"file://C:\\Program Files\\minizum\\template\\info.html") + c.fragment);
    }
}
