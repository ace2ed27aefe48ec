// The download controller driven as the program drives it: real transfers from a loopback
// server, the engine double answering installs, recorders for the page, the float window and the
// manage dialog's window. Sequences are compared whole, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/threads.h"
#include "device/usb_connection_helper.h"
#include "net/http_get_task.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "tests/transfer/controller/controller_harness.h"
#include "tests/servers/loopback_servers.h"
#include "tests/transfer/tasks/fake_engine.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "transfer/app_install_task.h"
#include "transfer/download_item.h"
#include "transfer/download_item_id.h"
#include "transfer/download_item_record.h"
#include "transfer/drop_plan.h"

using testing_support::FileExists;
using testing_support::ReadFileText;

namespace {

const std::string kState = SERVER_STATE;

std::wstring Files() { return testservers::BaseUrl(testservers::Port(kState, "files")); }
std::string U8(const std::wstring& s) { return str::WideToUtf8(s); }

// The expected lines of one finished download, from the page link to the install result.
struct Flow {
    std::string id, url, name, icon, pn;
    int type;
    int64_t size;
};

std::vector<std::string> Added(const Flow& f) {
    return {"event minizum2.download.action {\"action\":\"add_downloaditem\",\"start_now\":1,\"type\":" +
                std::to_string(f.type) + ",\"url\":\"" + f.url + "\"}",
            "script AddDownloadItem {\"id\":\"" + f.id + "\",\"img\":\"" + f.icon + "\",\"name\":\"" + f.name + "\"}"};
}

std::vector<std::string> Finished(const Flow& f) {
    std::string size = std::to_string(f.size);
    std::string status = f.type == 3 ? "video-installing" : "installing";
    std::string start = f.type == 3 ? "{\"action\":\"copy_start\",\"type\":\"video\"}"
                                    : std::string("{\"action\":\"install_start\",\"type\":\"") +
                                          (f.type == 0 ? "apk" : "game") + "\"}";
    return {"script UpdateDownloadInfo {\"cur_bytes\":" + size + ",\"id\":\"" + f.id +
                "\",\"progress\":100,\"total_bytes\":" + size + "}",
            "script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"\",\"status\":\"" + status + "\"}",
            "event minizum2.install.action " + start,
            "script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"\",\"status\":\"" + status + "\"}",
            "event minizum2.download.action {\"action\":\"download_finish\",\"type\":" + std::to_string(f.type) + "}"};
}

std::vector<std::string> Installed(const Flow& f) {
    return {"script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"\",\"status\":\"install-success\"}",
            "script AddApp {\"icon\":\"" + f.icon + "\",\"name\":\"" + f.name + "\",\"pn\":\"" + f.pn + "\",\"url\":\"\"}",
            "script RemoveUpdateAppByPn '" + f.pn + "'",
            "event minizum2.install.action {\"action\":\"install_apk_finish\",\"result\":1}"};
}

std::vector<std::string> InstallFailed(const Flow& f, const std::string& reason) {
    return {"script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"" + reason + "\",\"status\":\"install-failed\"}",
            "event minizum2.install.action {\"action\":\"install_apk_finish\",\"reason\":\"" + reason +
                "\",\"result\":0}"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Progress updates below 100 % for `id`, and the percents they carried.
std::vector<int> Progress(const ControllerHarness& h, const std::string& id) {
    std::vector<int> out;
    for (const auto& line : h.Timeline()) {
        if (line.rfind("script UpdateDownloadInfo", 0) != 0 || line.find(id) == std::string::npos) continue;
        size_t p = line.find("\"progress\":");
        int percent = atoi(line.c_str() + p + 11);
        if (percent < 100) out.push_back(percent);
    }
    return out;
}

bool SawTransferPercentBetween(const ControllerHarness& h, int low, int high) {
    for (const auto& p : h.FloatPosts())
        if (p.message == WM_FLOAT_TRANSFER && p.lParam > low && p.lParam < high) return true;
    return false;
}

DeviceInfo Phone(bool attached, bool ready) {
    DeviceInfo info = {};
    strcpy(info.device_id, "DEV1");
    strcpy(info.serial, "SER1");
    info.attached = attached;
    info.ready = ready;
    return info;
}

struct ControllerFlow : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(testservers::Port(kState, "files"), 0) << "the loopback file server is not running";
        FakeEngineReset();
    }
};

}  // namespace

TEST_F(ControllerFlow, AppFromLinkToInstalled) {
    ConnectedPhone phone;
    ControllerHarness h;
    std::wstring url = Files() + L"/gen/300000/maps.apk?rate=150000";
    Flow f{U8(DownloadItemId(url)), U8(url) + "#from-page", "Maps", "http://icons.example/maps.png", "com.example.maps", 0,
           300000};
    h.controller().AddItem(url + L"#from-page", L"com.example.maps", 0, L"Maps", L"http://icons.example/maps.png", L"");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), Join({Added(f), Finished(f), Installed(f)}));

    // While it ran: progress on the page each second and the transfer in the float window.
    std::vector<int> progress = Progress(h, f.id);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(SawTransferPercentBetween(h, 0, 100));

    // Installed from its final name; record and part file gone, the app file kept.
    std::wstring apk = h.Folder() + L"Maps.apk";
    EXPECT_EQ(ReadFileText(apk), testservers::Generated(0, 300000));
    EXPECT_NE(EngineLog().find("install SER1 " + U8(apk)), std::string::npos) << EngineLog();
    EXPECT_FALSE(FileExists(h.Folder() + str::Utf8ToWide(f.id) + L".ini"));
    EXPECT_FALSE(FileExists(h.Folder() + str::Utf8ToWide(f.id) + L".part"));
    EXPECT_EQ(h.controller().ItemCount(), 1u);  // the row stays listed

    // Nothing runs any more: the float window shows the phone's battery.
    size_t seen = h.FloatPosts().size();
    ASSERT_TRUE(testing_support::PumpUntil([&] { return h.FloatPosts().size() > seen + 1; }, 10000));
    EXPECT_EQ(h.FloatPosts().back().message, WM_FLOAT_BATTERY);
    EXPECT_EQ(h.FloatPosts().back().wParam, 50u);
}

TEST_F(ControllerFlow, AppWithoutPhoneFailsWithReason) {
    DisconnectPhone();
    ControllerHarness h;
    std::wstring url = Files() + L"/gen/50000/maps.apk";
    Flow f{U8(DownloadItemId(url)), U8(url), "地图", "", "com.example.maps", 0, 50000};
    h.controller().AddItem(url, L"com.example.maps", 0, L"地图", L"", L"");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), Join({Added(f), Finished(f), InstallFailed(f, "请连接手机")}));
    // The record keeps the finished download for a later install.
    DownloadRecord r = record::Read(record::Open(h.Folder() + str::Utf8ToWide(f.id) + L".ini"));
    EXPECT_EQ(r.status, L"downloaded");
    EXPECT_TRUE(FileExists(h.Folder() + L"地图.apk"));
    EXPECT_EQ(EngineLog(), "");
}

TEST_F(ControllerFlow, GameIsUnpackedPushedAndInstalled) {
    ConnectedPhone phone;
    ControllerHarness h;
    std::string apk = ReadFileText(FIXTURE_APK);
    ASSERT_FALSE(apk.empty());
    ASSERT_TRUE(WriteZip(testservers::HostPath(kState + "/www/game1.zip"),
                         {{"application.apk", apk}, {"com.example.game/", ""}, {"com.example.game/main.obb", "OBBDATA"}}));
    int64_t size = (int64_t)ReadFileText(testservers::HostPath(kState + "/www/game1.zip")).size();
    std::wstring url = Files() + L"/files/game1.zip";
    Flow f{U8(DownloadItemId(url)), U8(url), "Game One", "http://icons.example/g.png", "com.example.game", 1, size};
    h.controller().AddItem(url, L"com.example.game", 1, L"Game One", L"http://icons.example/g.png", L"/sdcard/Android/obb/");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), Join({Added(f), Finished(f), Installed(f)}));
    std::string log = EngineLog();
    size_t push = log.find("push DEV1 "), install = log.find("install SER1 ");
    EXPECT_NE(push, std::string::npos) << log;
    EXPECT_NE(install, std::string::npos) << log;
    EXPECT_LT(push, install) << "the data pack goes first";
    EXPECT_NE(log.find("application.apk"), std::string::npos) << log;
    EXPECT_TRUE(FileExists(h.Folder() + str::Utf8ToWide(f.id) + L".zip"));
    EXPECT_FALSE(FileExists(h.Folder() + L"game_install_temp\\" + str::Utf8ToWide(f.id)));
}

// A download whose file turns out to be an app bundle (named .apk here) installs as a bundle: its
// APKs go to the engine in one call, from a work folder that is gone afterwards.
TEST_F(ControllerFlow, BundleDownloadInstallsAsABundle) {
    ConnectedPhone phone;
    ControllerHarness h;
    std::string apk = ReadFileText(FIXTURE_APK);
    ASSERT_TRUE(WriteZip(testservers::HostPath(kState + "/www/bundle1.apk"),
                         {{"manifest.json", "{}"}, {"com.example.fixturegame.apk", apk}}));
    int64_t size = (int64_t)ReadFileText(testservers::HostPath(kState + "/www/bundle1.apk")).size();
    std::wstring url = Files() + L"/files/bundle1.apk";
    Flow f{U8(DownloadItemId(url)), U8(url), "Bundle", "http://icons.example/b.png", "com.example.fixturegame", 0, size};
    h.controller().AddItem(url, L"com.example.fixturegame", 0, L"Bundle", L"http://icons.example/b.png", L"");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), Join({Added(f), Finished(f), Installed(f)}));
    std::string work = U8(h.Folder()) + "bundle_install_temp\\" + f.id + "\\";
    EXPECT_NE(EngineLog().find("install-bundle SER1 location=2 " + work + "com.example.fixturegame.apk file:" +
                               std::to_string(apk.size()) + "\n"),
              std::string::npos)
        << EngineLog();
    EXPECT_EQ(EngineLog().find("install SER1"), std::string::npos) << EngineLog();
    EXPECT_FALSE(FileExists(h.Folder() + L"bundle_install_temp\\" + str::Utf8ToWide(f.id)));
}

TEST_F(ControllerFlow, VideoIsCopiedToThePhone) {
    ConnectedPhone phone;
    ControllerHarness h;
    std::wstring url = Files() + L"/gen/200000/clip.mp4?rate=120000";
    Flow f{U8(DownloadItemId(url)), U8(url), "clip.mp4", "http://icons.example/v.png", "", 3, 200000};
    h.controller().AddItem(url, L"", 3, L"clip.mp4", L"http://icons.example/v.png", L"");
    ASSERT_TRUE(h.WaitForLine("copy_video_finish"));
    EXPECT_EQ(h.Steps(),
              Join({Added(f), Finished(f),
                    {"script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"\",\"status\":\"video-success\"}",
                     "event minizum2.install.action {\"action\":\"copy_video_finish\",\"result\":1}"}}));
    EXPECT_FALSE(Progress(h, f.id).empty());
    std::string log = EngineLog();
    EXPECT_NE(log.find("push DEV1 " + U8(h.Folder()) + "clip.mp4"), std::string::npos) << log;
    EXPECT_NE(log.find("/clip.mp4\n"), std::string::npos) << log;
    // A video's record stays "downloaded".
    EXPECT_EQ(record::Read(record::Open(h.Folder() + str::Utf8ToWide(f.id) + L".ini")).status, L"downloaded");
}

TEST_F(ControllerFlow, VideoWithoutPhoneFails) {
    DisconnectPhone();
    ControllerHarness h;
    std::wstring url = Files() + L"/gen/20000/clip.mp4";
    Flow f{U8(DownloadItemId(url)), U8(url), "clip.mp4", "", "", 3, 20000};
    h.controller().AddItem(url, L"", 3, L"clip.mp4", L"", L"");
    ASSERT_TRUE(h.WaitForLine("copy_video_finish"));
    EXPECT_EQ(h.Steps(),
              Join({Added(f), Finished(f),
                    {"script UpdateDownloadStatus {\"id\":\"" + f.id + "\",\"msg\":\"\",\"status\":\"video-failed\"}",
                     "event minizum2.install.action {\"action\":\"copy_video_finish\",\"result\":0}"}}));
}

// A restart with one paused and one finished download: the page gets both rows from the
// records, a second "onload" makes no twins, and the paused one resumes from its part file with
// a speed that counts only the bytes of the new run.
TEST_F(ControllerFlow, ReloadAfterRestartAndResume) {
    DisconnectPhone();
    ControllerHarness h;
    std::wstring bigUrl = Files() + L"/gen/4000000/big.apk?rate=400000";
    std::wstring videoUrl = Files() + L"/gen/100000/v.mp4";
    std::wstring bigId = DownloadItemId(bigUrl), videoId = DownloadItemId(videoUrl);
    h.controller().AddItem(videoUrl, L"", 3, L"v.mp4", L"http://icons.example/v.png", L"");
    h.controller().AddItem(bigUrl, L"com.example.big", 0, L"Big", L"http://icons.example/b.png", L"");
    ASSERT_TRUE(h.WaitForLine("copy_video_finish"));
    CDownloadItem* big = h.controller().FindItem(bigId);
    ASSERT_NE(big, nullptr);
    std::wstring bigRecord = h.Folder() + bigId + L".ini";
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] { return record::Read(record::Open(bigRecord)).downloaded >= 1600000; }, 30000));
    h.controller().PauseItem(bigId);
    // The transfer stops on a thread of its own; the row's "pause" says it has.
    ASSERT_TRUE(h.WaitForLine("\"status\":\"pause\""));
    int64_t partSize = (int64_t)ReadFileText(h.Folder() + bigId + L".part").size();
    ASSERT_GE(partSize, 1600000);

    h.Restart();
    h.ClearRecords();
    h.controller().LoadItems();
    ASSERT_EQ(h.controller().ItemCount(), 2u);
    DownloadRecord b = record::Read(record::Open(bigRecord));
    DownloadRecord v = record::Read(record::Open(h.Folder() + videoId + L".ini"));
    EXPECT_EQ(b.status, L"downloading");
    EXPECT_EQ(v.status, L"downloaded");
    auto row = [](const std::wstring& id, const DownloadRecord& r, const char* img, const char* name, const char* status) {
        std::string out = "script AddDownloadItem {";
        if (r.downloaded) out += "\"cur_bytes\":" + std::to_string(r.downloaded) + ",";
        out += "\"id\":\"" + U8(id) + "\",\"img\":\"" + img + "\",\"name\":\"" + name + "\",";
        if (r.Percent() > 0) out += "\"progress\":" + std::to_string(r.Percent()) + ",";
        out += std::string("\"status\":\"") + status + "\"";
        if (r.total) out += ",\"total_bytes\":" + std::to_string(r.total);
        return out + "}";
    };
    std::vector<std::string> rows = {row(bigId, b, "http://icons.example/b.png", "Big", "pause"),
                                     row(videoId, v, "http://icons.example/v.png", "v.mp4", "downloaded")};
    std::vector<std::string> got = h.Timeline();
    std::sort(got.begin(), got.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(got, rows);

    // The page loads again: the same rows, no twin items.
    h.ClearRecords();
    h.controller().LoadItems();
    EXPECT_EQ(h.controller().ItemCount(), 2u);
    got = h.Timeline();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, rows);

    // The loaded video knows where its file is: the page's install request copies it.
    {
        ConnectedPhone phone;
        h.ClearRecords();
        h.controller().StartInstall(h.controller().FindItem(videoId));
        ASSERT_TRUE(h.WaitForLine("copy_video_finish"));
        EXPECT_TRUE(h.HasLine("\"result\":1"));
        EXPECT_NE(EngineLog().find("push DEV1 " + U8(h.Folder()) + "v.mp4"), std::string::npos) << EngineLog();
    }

    // Resume: the transfer continues from the part file and ends byte-identical.
    h.ClearRecords();
    h.controller().ResumeItem(bigId);
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(ReadFileText(h.Folder() + L"Big.apk"), testservers::Generated(0, 4000000));
    // Speed: the old formula counted the part file's bytes as speed (at least partSize/1000
    // units in the first second); only this run's bytes count now, at a server rate of 400 kB/s.
    int maxSpeed = 0;
    for (const auto& p : h.FloatPosts())
        if (p.message == WM_FLOAT_TRANSFER) maxSpeed = std::max(maxSpeed, (int)p.wParam);
    EXPECT_GT(maxSpeed, 0);
    EXPECT_LT(maxSpeed, partSize / 1000);
}

// The manage page's pause, resume and delete requests never wait for a transfer's worker. Here
// the worker is stuck: the server sends one read's worth and then holds the connection for 5 s,
// and Stop does not close the connection (standing for a call that closing does not wake), so
// only the server's closing frees it. Each request returns while that worker is still in its
// read; the page's row gets its final figures and "pause" only once the worker has ended; a
// resume asked for meanwhile starts a new transfer only then; a delete's files go afterwards.
TEST_F(ControllerFlow, PageRequestsReturnWhileTheTransfersWorkerIsStuck) {
    ControllerHarness h;
    h.dlg().SetController(&h.controller());
    auto request = [&](const std::wstring& text) {
        bool cancel = false;
        h.dlg().Page().OnBeforeNavigate(L"app:" + text, &cancel);
        return cancel;
    };
    std::wstring url = Files() + L"/gen/200000/stuck.apk?stall=65536&hold=5";
    std::wstring id = DownloadItemId(url);
    std::string pauseLine = "script UpdateDownloadStatus {\"id\":\"" + U8(id) + "\",\"msg\":\"\",\"status\":\"pause\"}";
    h.controller().AddItem(url, L"com.example.stuck", 0, L"Stuck", L"", L"");
    CDownloadItem* item = h.controller().FindItem(id);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return item->Task()->GetDownloaded() == 65536; }, 30000));
    ASSERT_EQ(CHttpGetTask::WorkersAlive(), 1);

    CHttpGetTask::SetStopWaits(60000, 0, false);
    h.ClearRecords();
    EXPECT_TRUE(request(L"download_pause:" + id));
    EXPECT_EQ(CHttpGetTask::WorkersAlive(), 1);  // still in its read: the request did not wait for it
    EXPECT_FALSE(item->Task()->IsRunning());
    EXPECT_TRUE(request(L"download_resume:" + id));
    EXPECT_FALSE(item->Task()->IsRunning());  // not while the old worker may still write the part file
    EXPECT_FALSE(h.HasLine(pauseLine));

    // The old worker ends when the server lets go; then the resume starts a transfer of its own.
    ASSERT_TRUE(testing_support::PumpUntil([&] { return item->Task()->IsRunning(); }, 30000));
    EXPECT_FALSE(h.HasLine("\"status\":\"pause\""));  // resumed meanwhile: the row stays downloading
    ASSERT_TRUE(testing_support::PumpUntil([&] { return item->Task()->GetDownloaded() == 2 * 65536; }, 30000));

    // Pause again (twice, as a double click does) and this time let it end: the row gets the
    // figures the transfer stopped at, then "pause", once.
    EXPECT_TRUE(request(L"download_pause:" + id));
    EXPECT_TRUE(request(L"download_pause:" + id));
    EXPECT_EQ(CHttpGetTask::WorkersAlive(), 1);
    EXPECT_FALSE(h.HasLine(pauseLine));
    ASSERT_TRUE(h.WaitForLine("\"status\":\"pause\"", 30000));
    EXPECT_EQ(CHttpGetTask::WorkersAlive(), 0);
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_EQ(std::count(h.Timeline().begin(), h.Timeline().end(), pauseLine), 1);
    std::vector<std::string> tail(h.Timeline().end() - 2, h.Timeline().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"script UpdateDownloadInfo {\"cur_bytes\":131072,\"id\":\"" + U8(id) +
                                                  "\",\"progress\":65,\"total_bytes\":200000}",
                                              pauseLine}));
    EXPECT_EQ(record::Read(record::Open(h.Folder() + id + L".ini")).downloaded, 131072);

    // Delete while a resumed transfer is stuck again: the row is gone at once, its files once the
    // worker has ended, and no final state comes for a row that is gone. The resume is told to
    // the page after the "pause" it got: a "pause" still on its way when the person clicked
    // resume must not leave the row paused while it downloads.
    h.ClearRecords();
    EXPECT_TRUE(request(L"download_resume:" + id));
    EXPECT_EQ(h.Timeline(), (std::vector<std::string>{"script UpdateDownloadStatus {\"id\":\"" + U8(id) +
                                                       "\",\"msg\":\"\",\"status\":\"downloading\"}"}));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return item->Task()->GetDownloaded() == 3 * 65536; }, 30000));
    h.ClearRecords();
    EXPECT_TRUE(request(L"download_del:" + id));
    EXPECT_EQ(h.controller().ItemCount(), 0u);
    EXPECT_EQ(CHttpGetTask::WorkersAlive(), 1);
    EXPECT_TRUE(FileExists(h.Folder() + id + L".part"));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return CHttpGetTask::WorkersAlive() == 0; }, 30000));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !FileExists(h.Folder() + id + L".part"); }, 10000));
    EXPECT_FALSE(FileExists(h.Folder() + id + L".ini"));
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_TRUE(h.Timeline().empty());
    CHttpGetTask::SetStopWaits(500, 1000);
}

// "50 of 100 plus 30 of unknown size" at the scale of the task's first read (64 KiB; a read
// returns only when full, so each server stalls right after it): 1 of 2.5 chunks received plus
// 1 chunk of unknown size gives 80 %.
TEST_F(ControllerFlow, FloatShowsEightyPercentOfKnownAndUnknownSizes) {
    const int64_t chunk = CHttpGetTask::kBufferSize;
    static_assert(CHttpGetTask::kBufferSize == 65536, "the figures below are for 64 KiB");
    ControllerHarness h;
    std::wstring known = Files() + L"/gen/163840/a.apk?stall=65536";
    std::wstring unknown = Files() + L"/gen/65536/b.mp4?nolength=1&stall=65536";
    h.controller().AddItem(known, L"com.a", 0, L"a", L"", L"");
    h.controller().AddItem(unknown, L"", 3, L"b.mp4", L"", L"");
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] {
            return h.controller().ItemAt(0)->Task()->GetDownloaded() == chunk &&
                   h.controller().ItemAt(1)->Task()->GetDownloaded() == chunk;
        },
        20000));
    h.ClearRecords();
    h.controller().Tick();
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !h.FloatPosts().empty(); }, 5000));
    EXPECT_EQ(h.FloatPosts()[0].message, WM_FLOAT_TRANSFER);
    EXPECT_EQ(h.FloatPosts()[0].lParam, 80);
    // Both rows got their figures; the unknown size has no percent (-1), sent as 0.
    EXPECT_TRUE(h.HasLine("\"cur_bytes\":65536,\"id\":\"" + U8(DownloadItemId(known)) +
                          "\",\"progress\":40,\"total_bytes\":163840"));
    EXPECT_TRUE(h.HasLine("\"cur_bytes\":65536,\"id\":\"" + U8(DownloadItemId(unknown)) +
                          "\",\"progress\":0,\"total_bytes\":0"));
    h.controller().DeleteItem(DownloadItemId(known));
    h.controller().DeleteItem(DownloadItemId(unknown));
    EXPECT_EQ(h.controller().ItemCount(), 0u);
    // The files go on the thread that stops the transfer.
    EXPECT_TRUE(testing_support::PumpUntil([&] {
        return !FileExists(h.Folder() + DownloadItemId(known) + L".part") &&
               !FileExists(h.Folder() + DownloadItemId(known) + L".ini");
    }, 10000));
}

TEST_F(ControllerFlow, IdleFloatStatusFollowsThePhone) {
    const struct {
        const char* what;
        int phone;  // 0 none, 1 being connected, 2 connected
        UINT message;
        WPARAM battery;
    } cases[] = {{"no phone", 0, WM_FLOAT_NO_DEVICE, 0},
                 {"connecting", 1, WM_FLOAT_BATTERY, 0},
                 {"connected", 2, WM_FLOAT_BATTERY, 50}};
    for (const auto& c : cases) {
        USBConnectionHelper monitor;  // a monitor of this test's own, in the state of the case
        monitor.dialog_only = true;
        if (c.phone) monitor.HandleDeviceEvent(Phone(true, c.phone == 2));
        // The level is read on a worker; the ticks below show what it read.
        ASSERT_TRUE(testing_support::WaitUntil([&] { return (WPARAM)monitor.GetBatteryLevel() == c.battery; }, 10000));
        ControllerHarness h;
        h.dlg().SetConnectionHelper(&monitor);
        // Every second, from the controller's own timer.
        ASSERT_TRUE(testing_support::PumpUntil([&] { return h.FloatPosts().size() >= 3; }, 10000)) << c.what;
        for (const auto& p : h.FloatPosts()) {
            EXPECT_EQ(p.message, c.message) << c.what;
            EXPECT_EQ(p.wParam, c.battery) << c.what;
        }
        EXPECT_TRUE(h.Timeline().empty()) << c.what;  // no page call without a transfer
    }
}

TEST_F(ControllerFlow, UninstallWithAndWithoutPhone) {
    ControllerHarness h;
    {
        ConnectedPhone phone;
        h.controller().StartUninstall(L"com.example.maps");
        ASSERT_TRUE(testing_support::PumpUntil([&] { return !h.UninstallPosts().empty(); }, 20000));
    }
    EXPECT_EQ(h.UninstallPosts()[0].removed, 1u);
    EXPECT_EQ(h.UninstallPosts()[0].pn, "com.example.maps");
    EXPECT_EQ(EngineLog(), "uninstall SER1 com.example.maps\n");

    DisconnectPhone();
    h.controller().StartUninstall(L"com.example.other");
    ASSERT_TRUE(testing_support::PumpUntil([&] { return h.UninstallPosts().size() == 2; }, 20000));
    EXPECT_EQ(h.UninstallPosts()[1].removed, 0u);
    EXPECT_EQ(h.UninstallPosts()[1].pn, "com.example.other");
    EXPECT_EQ(EngineLog(), "uninstall SER1 com.example.maps\n");
    std::vector<std::string> start(2, "event minizum2.uninstall.action {\"action\":\"uninstall_start\"}");
    EXPECT_EQ(h.Timeline(), start);
}

TEST_F(ControllerFlow, UninstallWithoutDialogDoesNothing) {
    ConnectedPhone phone;
    ControllerHarness h(false);
    unsigned long tasks = GeneralThreadBase::StartedCount();
    h.controller().StartUninstall(L"com.example.maps");
    // The uninstall's task starts inside the call, or not at all.
    EXPECT_EQ(GeneralThreadBase::StartedCount(), tasks) << "a task was started";
    EXPECT_TRUE(h.Timeline().empty());
    EXPECT_TRUE(h.UninstallPosts().empty());
    EXPECT_EQ(EngineLog(), "");
}

TEST_F(ControllerFlow, OneItemPerAddressAndOnlyKnownTypes) {
    ControllerHarness h;
    std::wstring url = Files() + L"/gen/1000/x.apk?stall=10";
    h.controller().AddItem(url + L"#a", L"com.x", 0, L"x", L"", L"");
    h.controller().AddItem(url + L"#b", L"com.x", 0, L"x", L"", L"");  // differs only by the fragment
    h.controller().AddItem(Files() + L"/gen/10/y", L"com.y", 2, L"y", L"", L"");  // type 2: nothing made
    EXPECT_EQ(h.controller().ItemCount(), 1u);
    std::string u = U8(url);
    std::vector<std::string> expected = {
        "event minizum2.download.action {\"action\":\"add_downloaditem\",\"start_now\":1,\"type\":0,\"url\":\"" + u + "#a\"}",
        "script AddDownloadItem {\"id\":\"" + U8(DownloadItemId(url)) + "\",\"img\":\"\",\"name\":\"x\"}",
        "event minizum2.download.action {\"action\":\"add_downloaditem\",\"start_now\":1,\"type\":0,\"url\":\"" + u + "#b\"}",
        "event minizum2.download.action {\"action\":\"add_downloaditem\",\"start_now\":1,\"type\":2,\"url\":\"" +
            U8(Files()) + "/gen/10/y\"}"};
    EXPECT_EQ(h.Timeline(), expected);
    EXPECT_EQ(h.controller().FindItem(DownloadItemId(url)), h.controller().ItemAt(0));
    EXPECT_EQ(h.controller().FindItem(L"0123"), nullptr);
}

// Results posted the way the tasks post them; the controller frees what they carry.
TEST_F(ControllerFlow, InstallAndCopyResults) {
    ControllerHarness h;
    HWND proxy = h.controller().ProxyWindow();
    auto install = [&](const char* id, bool ok, const char* message) {
        InstallResult r;
        r.pn = "com.x";
        r.success = ok;
        r.message = message;
        PostInstallDone(proxy, id, r);
    };
    install("notlisted", true, "Success");
    install("abc", false, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
    install("abc", false, "");
    PostWithId(proxy, WM_VIDEO_COPY_DONE, "vid", (LPARAM)-14);
    PostWithId(proxy, WM_VIDEO_COPY_DONE, "vid", 0);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return h.Timeline().size() >= 9; }, 10000));
    std::vector<std::string> expected = {
        "event minizum2.install.action {\"action\":\"install_apk_finish\",\"result\":1}",
        "script UpdateDownloadStatus {\"id\":\"abc\",\"msg\":\"空间不足\",\"status\":\"install-failed\"}",
        "event minizum2.install.action {\"action\":\"install_apk_finish\",\"reason\":\"空间不足\",\"result\":0}",
        "script UpdateDownloadStatus {\"id\":\"abc\",\"msg\":\"未知原因\",\"status\":\"install-failed\"}",
        "event minizum2.install.action {\"action\":\"install_apk_finish\",\"reason\":\"未知原因\",\"result\":0}",
        "script UpdateDownloadStatus {\"id\":\"vid\",\"msg\":\"\",\"status\":\"video-failed\"}",
        "event minizum2.install.action {\"action\":\"copy_video_finish\",\"result\":0}",
        "script UpdateDownloadStatus {\"id\":\"vid\",\"msg\":\"\",\"status\":\"video-success\"}",
        "event minizum2.install.action {\"action\":\"copy_video_finish\",\"result\":1}"};
    EXPECT_EQ(h.Timeline(), expected);
}

// The page may hand over an id that is a listed item's own string.
TEST_F(ControllerFlow, DeleteWithTheItemsOwnId) {
    ControllerHarness h;
    h.controller().AddItem(Files() + L"/gen/1000/d.apk?stall=10", L"com.d", 0, L"d", L"", L"");
    ASSERT_EQ(h.controller().ItemCount(), 1u);
    h.controller().DeleteItem(h.controller().ItemAt(0)->Id());
    EXPECT_EQ(h.controller().ItemCount(), 0u);
}

// A finished download whose file went away (deleted by hand, or a record whose file is gone at
// the next start): the install ends at once as failed with a reason that says so, and the engine
// is never asked to install an empty or missing path.
TEST_F(ControllerFlow, InstallOfAFileThatIsGoneFailsWithAReason) {
    DisconnectPhone();
    ControllerHarness h;
    zlog::SetFolder(h.Folder());
    std::wstring url = Files() + L"/gen/30000/maps.apk";
    Flow f{U8(DownloadItemId(url)), U8(url), "Maps", "", "com.example.maps", 0, 30000};
    h.controller().AddItem(url, L"com.example.maps", 0, L"Maps", L"", L"");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));  // no phone: the file stays for a later install
    ConnectedPhone phone;
    ASSERT_TRUE(DeleteFileW((h.Folder() + L"Maps.apk").c_str()));
    const std::vector<std::string> gone = InstallFailed(f, "下载的文件已不存在，请删除后重新下载");

    // The listed item, whose path was known.
    h.ClearRecords();
    h.controller().StartInstall(h.controller().FindItem(str::Utf8ToWide(f.id)));
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), gone);

    // After a restart the record still says "downloaded" but no path can be found.
    h.Restart();
    h.controller().LoadItems();
    CDownloadItem* item = h.controller().FindItem(str::Utf8ToWide(f.id));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->LocalPath().empty());
    h.ClearRecords();
    h.controller().StartInstall(item);
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_EQ(h.Steps(), gone);

    EXPECT_EQ(EngineLog(), "");
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("install of " + f.id + " not started: its file"), std::string::npos) << log;
    EXPECT_NE(log.find("package com.example.maps: failed, reason 下载的文件已不存在"), std::string::npos) << log;
}

// The download folder is asked at each use: after the setting changes, new downloads, a page
// reload and game work folders use the new folder, while an item already listed keeps the folder
// its record lives in.
TEST_F(ControllerFlow, DownloadFolderFollowsTheSettingAtEachUse) {
    testing_support::ScratchFolder first, second;
    std::wstring current = first.Path();
    std::unique_ptr<CDownloadWindowController> controller;
    int results = 0;  // install and copy results handled
    auto make = [&] {
        controller = std::make_unique<CDownloadWindowController>(nullptr, [&] { return current; });
        controller->SetMonitor(TestMonitor());  // no page to ask: the tests' monitor, as start-up hands its own
        controller->SetEventHook([&](const UsageEvent& e) {
            std::string action = e.params()["action"].asString();
            results += action == "install_apk_finish" || action == "copy_video_finish";
        });
    };
    auto resultCame = [&](int count) { return testing_support::PumpUntil([&] { return results >= count; }, 30000); };
    make();
    DisconnectPhone();  // downloads finish, their installs fail and the files stay
    std::wstring appUrl = Files() + L"/gen/20000/one.apk";
    controller->AddItem(appUrl, L"com.example.one", 0, L"One", L"", L"");
    ASSERT_TRUE(resultCame(1));
    EXPECT_TRUE(FileExists(first.Path() + L"One.apk"));

    current = second.Path();  // the user picks another folder
    std::wstring videoUrl = Files() + L"/gen/10000/two.mp4";
    controller->AddItem(videoUrl, L"", 3, L"two.mp4", L"", L"");
    ASSERT_TRUE(resultCame(2));
    EXPECT_TRUE(FileExists(second.Path() + L"two.mp4"));
    EXPECT_EQ(record::Read(record::Open(second.Path() + DownloadItemId(videoUrl) + L".ini")).status, L"downloaded");
    EXPECT_FALSE(FileExists(first.Path() + DownloadItemId(videoUrl) + L".ini"));

    // The earlier item installs from where its record is (the phone refuses, so records stay).
    const char* refusals = "0:Failure [INSTALL_FAILED_OLDER_SDK]|0:Failure [INSTALL_FAILED_OLDER_SDK]";
    FakeEngineSetInstallAnswers(refusals);
    {
        ConnectedPhone phone;
        controller->StartInstall(controller->FindItem(DownloadItemId(appUrl)));
        ASSERT_TRUE(resultCame(3));
    }
    EXPECT_NE(EngineLog().find("install SER1 " + U8(first.Path()) + "One.apk"), std::string::npos) << EngineLog();

    // A game finished in the first folder unpacks in a work folder of the folder set now.
    std::string apk = ReadFileText(FIXTURE_APK);
    ASSERT_TRUE(WriteZip(testservers::HostPath(kState + "/www/folders.zip"),
                         {{"application.apk", apk}, {"com.example.game/main.obb", "OBB"}}));
    std::wstring gameUrl = Files() + L"/files/folders.zip";
    current = first.Path();
    controller->AddItem(gameUrl, L"com.example.game", 1, L"Game", L"", L"/sdcard/Android/obb/");
    ASSERT_TRUE(resultCame(4));
    EXPECT_TRUE(FileExists(first.Path() + DownloadItemId(gameUrl) + L".zip"));
    current = second.Path();
    FakeEngineReset();
    FakeEngineSetInstallAnswers(refusals);
    {
        ConnectedPhone phone;
        controller->StartInstall(controller->FindItem(DownloadItemId(gameUrl)));
        ASSERT_TRUE(resultCame(5));
    }
    std::string work = U8(second.Path()) + "game_install_temp\\" + U8(DownloadItemId(gameUrl)) + "\\";
    EXPECT_NE(EngineLog().find("push DEV1 " + work), std::string::npos) << EngineLog();
    EXPECT_NE(EngineLog().find("install SER1 " + work + "application.apk"), std::string::npos) << EngineLog();

    // After a restart the page's reload lists what the folder set now holds; the records of the
    // other folder come back once it is set again, each item with its file where it was.
    make();
    controller->LoadItems();
    ASSERT_EQ(controller->ItemCount(), 1u);
    EXPECT_EQ(controller->ItemAt(0)->Id(), DownloadItemId(videoUrl));
    EXPECT_EQ(controller->ItemAt(0)->LocalPath(), second.Path() + L"two.mp4");
    current = first.Path();
    controller->LoadItems();
    ASSERT_EQ(controller->ItemCount(), 3u);
    EXPECT_EQ(controller->FindItem(DownloadItemId(appUrl))->LocalPath(), first.Path() + L"One.apk");
    EXPECT_EQ(controller->FindItem(DownloadItemId(gameUrl))->LocalPath(),
              first.Path() + DownloadItemId(gameUrl) + L".zip");
    controller.reset();
}

// A link, a record file or a request naming a package no app can have: no item, no file, no
// uninstall, and a "refused:" line for each.
TEST_F(ControllerFlow, PackageNamesThatBreakAndroidsRuleAreRefused) {
    ControllerHarness h;
    zlog::SetFolder(h.Folder() + L"log\\");
    std::wstring url = Files() + L"/gen/1000/x.apk?stall=10";
    for (const wchar_t* pn : {L"../../../zzsentinel", L"", L"notes", L"com.x;rm -rf", L"C:.x"}) {
        h.controller().AddItem(url, pn, 0, L"x", L"", L"");
        h.controller().AddItem(url, pn, 1, L"x", L"", L"/sdcard/Android/obb/");
        h.controller().StartUninstall(pn);
    }
    EXPECT_EQ(h.controller().ItemCount(), 0u);
    EXPECT_FALSE(testing_support::FileExists(h.Folder() + DownloadItemId(url) + L".ini"));
    // A record file whose package name was changed by hand loads no item.
    ASSERT_TRUE(testing_support::WriteFileText(h.Folder() + L"0cc175b9c0f1b6a831c399e269772661.ini",
                                               "[Download]\r\nurl=http://127.0.0.1/a.apk\r\ntype=apk\r\n"
                                               "pn=../../../zzsentinel\r\ntitle=a\r\nstatus=downloaded\r\n"));
    h.controller().LoadItems();
    EXPECT_EQ(h.controller().ItemCount(), 0u);
    EXPECT_TRUE(h.UninstallPosts().empty());
    std::string log = testing_support::ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("refused: download of " + U8(url) + ": package name \"../../../zzsentinel\""), std::string::npos) << log;
    EXPECT_NE(log.find("refused: uninstall of \"../../../zzsentinel\""), std::string::npos) << log;
    EXPECT_NE(log.find("refused: download record "), std::string::npos) << log;
    // A sound name still downloads.
    h.controller().AddItem(url, L"con.aux", 0, L"x", L"", L"");
    EXPECT_EQ(h.controller().ItemCount(), 1u);
}

// Files dropped on our windows: 20 files of every kind (some not supported) and a folder, sorted
// into a plan, then queued as rows without a download step. They go to the phone one at a time,
// in the order dropped, with the statuses and results of catalogue downloads, from where they lie.
TEST_F(ControllerFlow, DroppedFilesGoToThePhoneOneAtATimeInTheOrderDropped) {
    ConnectedPhone phone;
    ControllerHarness h;
    testing_support::ScratchFolder dropped;
    const std::wstring d = dropped.Path();
    std::string apk = ReadFileText(FIXTURE_APK);
    ASSERT_FALSE(apk.empty());
    struct Made {
        const wchar_t* name;
        std::string bytes;
    };
    std::string game, bundle, plainZip;
    ASSERT_TRUE(WriteZip(d + L"g.tmp", {{"application.apk", apk}, {"com.example.fixturegame/", ""},
                                        {"com.example.fixturegame/main.obb", "OBB"}}));
    game = ReadFileText(d + L"g.tmp");
    ASSERT_TRUE(WriteZip(d + L"b.tmp", {{"manifest.json", "{}"}, {"com.example.fixturegame.apk", apk}}));
    bundle = ReadFileText(d + L"b.tmp");
    ASSERT_TRUE(WriteZip(d + L"z.tmp", {{"photos/1.jpg", "JPEG"}}));
    plainZip = ReadFileText(d + L"z.tmp");
    const Made files[] = {
        {L"a01.apk", apk},        {L"v01.mp4", "MP4"},      {L"notes.txt", "text"},   {L"a02.APK", apk},
        {L"game1.zip", game},     {L"b01.xapk", bundle},    {L"v02.MKV", "MKV"},      {L"setup.exe", "MZ"},
        {L"a03.apk", apk},        {L"b02.apks", bundle},    {L"photos.zip", plainZip}, {L"v03.ts", "TS"},
        {L"a04.apk", apk},        {L"game2.zip", game},     {L"README", "readme"},    {L"b03.apkm", bundle},
        {L"v04.webm", "WEBM"},    {L"a05.apk", apk},        {L"v05.3gp", "3GP"},      {L"a06.apk", apk},
    };
    std::vector<std::wstring> paths;
    for (const Made& m : files) {
        ASSERT_TRUE(testing_support::WriteFileText(d + m.name, m.bytes));
        paths.push_back(d + m.name);
    }
    ASSERT_EQ(paths.size(), 20u);
    // A folder: the files directly inside it, by name; its own subfolders are not searched.
    const std::wstring folder = d + L"more";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\deeper").c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileText(folder + L"\\deeper\\hidden.apk", apk));
    ASSERT_TRUE(testing_support::WriteFileText(folder + L"\\z.mp4", "Z"));
    ASSERT_TRUE(testing_support::WriteFileText(folder + L"\\notes.txt", "again"));
    ASSERT_TRUE(testing_support::WriteFileText(folder + L"\\c.apk", apk));
    paths.push_back(folder);

    drop::Plan plan = drop::PlanDrop(paths);
    std::vector<std::wstring> planned;
    for (const drop::File& f : plan.files) planned.push_back(f.path.substr(d.size()));
    EXPECT_EQ(planned, (std::vector<std::wstring>{L"a01.apk", L"v01.mp4", L"a02.APK", L"game1.zip", L"b01.xapk",
                                                  L"v02.MKV", L"a03.apk", L"b02.apks", L"v03.ts", L"a04.apk",
                                                  L"game2.zip", L"b03.apkm", L"v04.webm", L"a05.apk", L"v05.3gp",
                                                  L"a06.apk", L"more\\c.apk", L"more\\z.mp4"}));
    EXPECT_EQ(plan.unsupported, (std::vector<std::wstring>{L"notes.txt", L"setup.exe", L"photos.zip", L"README"}));

    for (const drop::File& f : plan.files) h.controller().AddDroppedFile(f);
    const size_t n = plan.files.size();
    ASSERT_EQ(h.controller().ItemCount(), n);
    auto ends = [&] {
        size_t count = 0;
        for (const std::string& line : h.Timeline())
            if (line.find("install_apk_finish") != std::string::npos || line.find("copy_video_finish") != std::string::npos)
                ++count;
        return count;
    };
    ASSERT_TRUE(testing_support::PumpUntil([&] { return ends() == n; }, 120000)) << ends() << " of " << n << " ended";

    // Each row starts only after the one before it has its result, in the order dropped.
    std::vector<std::string> expected, seen;
    for (size_t i = 0; i < n; ++i) {
        std::string id = U8(h.controller().ItemAt(i)->Id());
        bool video = plan.files[i].kind == drop::Kind::Video;
        expected.push_back("start " + id);
        expected.push_back(std::string(video ? "video-success " : "install-success ") + id);
    }
    int waiting = 0;
    for (const std::string& line : h.Timeline()) {
        if (line.rfind("script UpdateDownloadStatus", 0) != 0) continue;
        size_t at = line.find("\"id\":\"") + 6;
        std::string id = line.substr(at, line.find('"', at) - at);
        size_t s = line.find("\"status\":\"") + 10;
        std::string status = line.substr(s, line.find('"', s) - s);
        if (status == "waiting") ++waiting;
        else if (status == "installing" || status == "video-installing") seen.push_back("start " + id);
        else seen.push_back(status + " " + id);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(waiting, (int)n - 1) << "every row but the first waits its turn";

    // Rows enter the page as finished files, the file's own name as title.
    EXPECT_TRUE(h.HasLine("script AddDownloadItem {\"cur_bytes\":" + std::to_string(apk.size()) + ",\"id\":\"" +
                          U8(h.controller().ItemAt(0)->Id()) + "\",\"img\":\"\",\"name\":\"a01.apk\",\"progress\":100," +
                          "\"status\":\"downloaded\",\"total_bytes\":" + std::to_string(apk.size()) + "}"))
        << testing::PrintToString(h.Timeline());
    // Installed and pushed from where they lie; an installed APK names its package to the apps list.
    std::string log = EngineLog();
    EXPECT_NE(log.find("install SER1 " + U8(d) + "a01.apk"), std::string::npos) << log;
    EXPECT_NE(log.find("push DEV1 " + U8(d) + "v02.MKV"), std::string::npos) << log;
    EXPECT_NE(log.find("push DEV1 " + U8(folder) + "\\z.mp4"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden.apk"), std::string::npos) << log;
    EXPECT_TRUE(h.HasLine("\"name\":\"a01.apk\",\"pn\":\"com.example.fixturegame\",\"url\":\"\"}"));
    // The user's files stay, and nothing of theirs is recorded in the download folder.
    for (const Made& m : files) EXPECT_TRUE(FileExists(d + m.name)) << U8(m.name);
    EXPECT_TRUE(folders::ListEntries(h.Folder(), L"*.ini", folders::ListKind::FilesOnly).empty());
}

// Backup and restore rows. A backup the phone cannot give fails on its own row with the reason
// and leaves nothing in the backup folder; a restore takes only a name the backup folder lists
// (anything else is refused and adds no row) and runs as a bundle install on its own row; the
// page gets the folder's backups.
TEST_F(ControllerFlow, BackupAndRestoreRows) {
    ConnectedPhone phone;
    ControllerHarness h;
    const std::wstring backups = h.Folder() + L"backup\\";
    h.controller().SetBackupFolder([=] { return backups; });

    h.controller().StartBackup(L"com.example.maps", L"地图");
    ASSERT_TRUE(h.WaitForLine("backup-failed"));
    EXPECT_TRUE(h.HasLine("script AddDownloadItem {\"id\":\"backup_1\",\"img\":\"\",\"name\":\"备份：地图\"}"));
    EXPECT_TRUE(h.HasLine("{\"id\":\"backup_1\",\"msg\":\"\",\"status\":\"backing-up\"}"));
    EXPECT_TRUE(h.HasLine("{\"id\":\"backup_1\",\"msg\":\"手机上没有这个应用\",\"status\":\"backup-failed\"}"));
    EXPECT_EQ(folders::ListEntries(backups, L"*", folders::ListKind::All), std::vector<std::wstring>());
    h.controller().StartBackup(L"../../x", L"x");
    EXPECT_TRUE(testing_support::LogHasLine("refused: backup of \"../../x\""));
    EXPECT_FALSE(h.HasLine("backup_2"));

    ASSERT_TRUE(testing_support::WriteFileText(backups + L"旧 1.0.xapk", "not a zip"));
    ASSERT_TRUE(testing_support::WriteFileText(h.Folder() + L"outside.xapk", "not a zip"));
    h.ClearRecords();
    h.controller().ListBackups();
    EXPECT_TRUE(h.HasLine("script SetBackupList [{\"name\":\"旧 1.0.xapk\",\"size\":9}]")) << h.Timeline().back();
    for (const wchar_t* name : {L"..\\outside.xapk", L"absent.xapk", L"旧 1.0.XAPK.txt"}) {
        h.controller().StartRestore(name);
        EXPECT_TRUE(testing_support::LogHasLine("refused: restore of \"" + str::WideToUtf8(name) + "\""));
    }
    EXPECT_FALSE(h.HasLine("restore_"));
    h.controller().StartRestore(L"旧 1.0.xapk");
    ASSERT_TRUE(h.WaitForLine("install_apk_finish"));
    EXPECT_TRUE(h.HasLine("{\"id\":\"restore_2\",\"img\":\"\",\"name\":\"恢复：旧 1.0.xapk\"}"));
    bool failedRow = false;
    for (const std::string& line : h.Timeline())
        failedRow = failedRow || (line.find("\"id\":\"restore_2\"") != std::string::npos &&
                                  line.find("\"status\":\"install-failed\"") != std::string::npos);
    EXPECT_TRUE(failedRow) << "the restore's row shows the failed install";
    EXPECT_EQ(EngineLog().find("install"), std::string::npos) << EngineLog();
}
