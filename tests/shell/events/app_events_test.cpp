// The real program's start, exit and crash events reach the sink configured in config.ini.
#include <gtest/gtest.h>

#include "shell/pc_identity.h"
#include "shell/usage_event.h"
#include "tests/shell/events/sink.h"

using testing_support::BinFolder;
using testing_support::ChildProcess;

// The record line of an upload: "<name>\t<json>\t<ms>\n".
static std::string RecordLine(const std::string& body) { return body.substr(body.find('\n') + 1); }

TEST(AppEvents, StartAndExitOfARealRun) {
    SinkSetting sink;
    LoadPcIdentity();  // the same registry value the program reads
    // Uploads with count 0 and wait 0 just counts what the sink already holds, so only records
    // past this count are checked.
    size_t before = Uploads("minizum2.app.general", 0, 0).size();
    ChildProcess app;
    ASSERT_TRUE(app.Start(L"\"" + BinFolder() + L"minizum.exe\""));
    auto started = Uploads("minizum2.app.general", before + 1);
    ASSERT_EQ(started.size(), before + 1);

    HWND floatWnd = nullptr;
    // Polls for up to 20 s until the child's window with that title is visible. The test then
    // closes it with WM_CLOSE and expects exit code 0.
    testing_support::PumpUntil([&] {
        floatWnd = testing_support::FindProcessWindow(app.Pid(), L"迷你柯维萨");
        return floatWnd && IsWindowVisible(floatWnd);
    }, 20000);
    ASSERT_NE(floatWnd, nullptr);
    PostMessageW(floatWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(20000), 0);

    auto all = Uploads("minizum2.app.general", before + 2, 5000);
    ASSERT_EQ(all.size(), before + 2);
    const std::string& start = all[before].body;
    const std::string& exit = all[before + 1].body;
    // Formatting an empty record with the same header and keeping the text through the first
    // newline gives the exact header line the program should send.
    std::string header = UsageBody(ReadUsageHeader(), "", Json::Value(), 0);
    header = header.substr(0, header.find('\n') + 1);
    EXPECT_EQ(start.substr(0, header.size()), header);
    // The seconds are taken from the body itself and "000" is appended. So the check needs a
    // millisecond value that is a whole number of seconds.
    EXPECT_EQ(RecordLine(start), "minizum2.app.general\t{   \"action\" : \"start\"}\t" +
                                     std::to_string(BodySeconds(start)) + "000\n");
    EXPECT_EQ(RecordLine(exit), "minizum2.app.general\t{   \"action\" : \"exit\"}\t" +
                                    std::to_string(BodySeconds(exit)) + "000\n");
    EXPECT_EQ(all[before + 1].Header("user-agent"), "ZedoZUM2");
}

TEST(AppEvents, CrashIsReportedBeforeTheProcessEnds) {
    SinkSetting sink;
    size_t before = Uploads("minizum2.crash.action", 0, 0).size();
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"\"" + BinFolder() + L"crash_child.exe\""));
    // Only the process ending within 30 s is required; the exit code is not checked beyond being
    // other than -1.
    EXPECT_NE(child.WaitExit(30000), -1);
    auto found = Uploads("minizum2.crash.action", before + 1, 5000);
    ASSERT_EQ(found.size(), before + 1);
    const std::string line = "minizum2.crash.action\t{   \"action\" : \"crash\"}\t";
    // Only the prefix is compared, because the timestamp after the last tab varies.
    EXPECT_EQ(RecordLine(found.back().body).substr(0, line.size()), line);
}
