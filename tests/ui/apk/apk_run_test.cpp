// The APK file run as Explorer starts it (through the launcher's command line): the real
// minizum.exe for what can be seen from outside, and apk_run_child.exe (the same start-up with
// a page engine the test drives) for the page requests and texts.
#include <gtest/gtest.h>

#include "tests/ui/apk/apk_fixture.h"
#include "tests/ui/apk/apk_run_child.h"
#include "tests/shell/events/sink.h"

using testing_support::BinFolder;
using testing_support::ChildProcess;
using testing_support::FindProcessWindow;
using testing_support::PumpUntil;

namespace {

constexpr DWORD kWaitMs = 30000;
const wchar_t kTitle[] = L"迷你柯维萨应用安装器";

// The launcher passes the switch and the path in double quotes.
std::wstring ApkRunLine(const std::wstring& program, const std::wstring& apk) {
    return L"\"" + BinFolder() + program + L"\" \"--open-apk-file\" \"" + apk + L"\"";
}

HWND WaitShown(const ChildProcess& p) {
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindProcessWindow(p.Pid(), kTitle)) && IsWindowVisible(found); }, kWaitMs);
    return found;
}

size_t EventCount(const std::string& action, size_t atLeast = 0) {
    return Uploads("minizum2.openapkdialog.action\t{   \"action\" : \"" + action + "\"}", atLeast,
                   atLeast ? kWaitMs : 0).size();
}

}  // namespace

TEST(ApkRun, ShowsTheDialogReportsShowAndEndsWithIt) {
    SinkSetting sink;
    size_t shows = EventCount("show");
    ChildProcess p;
    ASSERT_TRUE(p.Start(ApkRunLine(L"minizum.exe", Apk(L"ascii.apk"))));
    HWND dlg = WaitShown(p);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(EventCount("show", shows + 1), shows + 1);
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.WaitExit(kWaitMs), 0);
}

// Every odd name at once: each run shows its own dialog (no single-instance refusal), and
// reports "show", which it does only when aapt read the very file.
TEST(ApkRun, OddFileNamesEachShowTheirDialogAtOnce) {
    SinkSetting sink;
    size_t shows = EventCount("show");
    auto names = OddNames();
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const std::wstring& name : names) {
        runs.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(runs.back()->Start(ApkRunLine(L"minizum.exe", ApkDir() + L"odd\\" + name)));
    }
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(str::WideToUtf8(names[i]));
        ASSERT_NE(WaitShown(*runs[i]), nullptr);
    }
    // Each dialog stays until closed: all read their files before any is closed.
    EXPECT_EQ(EventCount("show", shows + names.size()), shows + names.size());
    for (auto& run : runs) PostMessageW(FindProcessWindow(run->Pid(), kTitle), WM_CLOSE, 0, 0);
    for (auto& run : runs) EXPECT_EQ(run->WaitExit(kWaitMs), 0);
}

// The dialog says it reads the file, then closes by itself, and the run ends, without "show".
TEST(ApkRun, AFileAaptCannotReadOrWithoutALabelEndsWithoutShow) {
    SinkSetting sink;
    size_t shows = EventCount("show");
    for (const wchar_t* name : {L"nolabel.apk", L"notzip.apk"}) {
        SCOPED_TRACE(str::WideToUtf8(name));
        ChildProcess p;
        ASSERT_TRUE(p.Start(ApkRunLine(L"minizum.exe", Apk(name))));
        EXPECT_EQ(p.WaitExit(kWaitMs), 0) << "nobody closes it: it ends by itself";
    }
    EXPECT_EQ(EventCount("show"), shows);  // the runs waited for their uploads before ending
}

namespace {

// apk_run_child.exe with its engine log in a scratch folder.
class DrivenRun {
  public:
    explicit DrivenRun(const std::wstring& apk) {
        SetEnvironmentVariableW(L"APKDLG_ENGINE_LOG", Log().c_str());
        started_ = process_.Start(ApkRunLine(L"apkdlg_run_child.exe", apk));
    }
    bool Started() const { return started_; }
    ChildProcess& Process() { return process_; }
    std::wstring Log() const { return dir_.Path() + L"engine.log"; }

    // The lines the engine logged so far.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string text = testing_support::ReadFileText(Log());
        for (size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
            lines.push_back(text.substr(pos, end - pos));
        return lines;
    }
    bool WaitLine(const std::wstring& line) const {
        std::string want = str::WideToUtf8(line);
        return PumpUntil([&] {
            for (const std::string& l : Lines())
                if (l == want) return true;
            return false;
        }, kWaitMs);
    }
    // The page sends "app:<request>".
    bool Request(const std::wstring& request) {
        HWND engine = FindProcessWindow(process_.Pid(), kEngineWindowTitle);
        if (!engine) return false;
        std::wstring url = L"app:" + request;
        COPYDATASTRUCT data = {0, (DWORD)(url.size() * sizeof(wchar_t)), (void*)url.data()};
        DWORD_PTR cancelled = 0;
        return SendMessageTimeoutW(engine, WM_COPYDATA, 0, (LPARAM)&data, SMTO_ABORTIFHUNG, kWaitMs, &cancelled) &&
               cancelled == 1;
    }

  private:
    testing_support::ScratchFolder dir_;
    ChildProcess process_;
    bool started_ = false;
};

}  // namespace

TEST(ApkRun, WithAPhoneTheInstallButtonInstallsThroughTheEngineAndThenCloses) {
    SinkSetting sink;
    ASSERT_TRUE(NoPhone());
    const int installs = PhoneInstalls();
    size_t shows = EventCount("show"), successes = EventCount("install_success");
    DrivenRun run(ApkDir() + L"odd\\" + OddNames().back());
    ASSERT_TRUE(run.Started());
    ASSERT_NE(WaitShown(run.Process()), nullptr);
    EXPECT_EQ(EventCount("show", shows + 1), shows + 1);
    ASSERT_GE(run.Lines().size(), 2u);
    EXPECT_NE(run.Lines()[0].find("template\\info.html#status="), std::string::npos) << "first the waiting page";
    EXPECT_NE(run.Lines()[1].find("template\\info.html#name=Hello%20World&ver=1.0&size="), std::string::npos);

    ASSERT_TRUE(PlugPhone());
    ASSERT_TRUE(run.WaitLine(L"UpdateInfo('手机已经连接，等待安装')"));
    ASSERT_TRUE(run.Request(L"yes"));
    ASSERT_TRUE(run.WaitLine(L"UpdateInstallButtonText(' 确 定 ')"));
    auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "UpdateInfo('正在安装...')");
    EXPECT_EQ(lines[4], "UpdateInfo('安装成功! ', 'success')");
    EXPECT_EQ(PhoneInstalls() - installs, 1);
    EXPECT_EQ(EventCount("install_success", successes + 1), successes + 1);

    ASSERT_TRUE(run.Request(L"yes"));  // " 确 定 " closes, and the run ends with the dialog
    EXPECT_EQ(run.Process().WaitExit(kWaitMs), 0);
    EXPECT_EQ(PhoneInstalls() - installs, 1);
}
