// The controller's events reach the statistics server with the exact record lines.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "shell/pc_identity.h"
#include "shell/usage_event.h"
#include "tests/transfer/controller/controller_harness.h"
#include "tests/shell/events/sink.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"

TEST(ControllerEvents, OneAppsEventsReachTheSink) {
    SinkSetting sink;
    LoadPcIdentity();
    FakeEngineReset();
    ConnectedPhone phone;
    ControllerHarness h;
    std::wstring url = testservers::BaseUrl(testservers::Port(kState, "files")) + L"/gen/20000/sink.apk";
    h.controller().AddItem(url, L"com.example.sink", 0, L"Sink", L"", L"");
    // The install result line shows the whole flow has ended. WaitForUploads then gives queued
    // events up to 20 s to reach the sink.
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    ASSERT_TRUE(UsageEvent::WaitForUploads(20000));
    // Each record is the event name, a tab, the parameters as formatted JSON and a trailing tab.
    // The first record embeds the exact requested URL.
    const std::string records[] = {
        "minizum2.download.action\t{   \"action\" : \"add_downloaditem\",   \"start_now\" : 1,   \"type\" : 0,   \"url\" : \"" +
            str::WideToUtf8(url) + "\"}\t",
        "minizum2.install.action\t{   \"action\" : \"install_start\",   \"type\" : \"apk\"}\t",
        "minizum2.download.action\t{   \"action\" : \"download_finish\",   \"type\" : 0}\t",
        "minizum2.install.action\t{   \"action\" : \"install_apk_finish\",   \"result\" : 1}\t",
    };
    // Exactly one upload is expected per record, so both a duplicated and a missing event fail,
    // and the record text is printed.
    for (const auto& r : records) EXPECT_EQ(Uploads(r).size(), 1u) << r;
}
