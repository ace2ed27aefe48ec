/*
 * Drives the download items against a loopback test server and a scratch folder, with a
 * FakeController in place of the controller. Each test builds an item, starts it or writes an
 * id-named data file by hand, and pumps messages until a transfer event arrives. It then calls
 * OnDownloaded, which moves the data to a name derived from the title. The tests read back the INI
 * record each item keeps beside its data (status, progress and the kept file name). They rebuild
 * items from records through CreateItemFromRecord, as a restart would, and check that titles and
 * recorded names never place or find a file outside the folder or over an existing one.
 */
#include "transfer/download_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/handles.h"
#include "base/strings.h"
#include "shell/messages.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "transfer/download_item_id.h"
#include "wnd/kind.h"

using testing_support::FileExists;
using testing_support::PumpUntil;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

// Stands in for the download controller: keeps the transfer notifications the items forward.
struct FakeController : IMsgReceiver {
    // Only WM_DOWNLOAD_EVENT is kept; other messages are dropped. Events stay in arrival order and
    // repeats are kept, so the lookups below see the earliest match first.
    void OnMessage(unsigned message, WPARAM code, LPARAM value) override {
        if (message == WM_DOWNLOAD_EVENT) events.push_back({code, value});
    }
    // Linear scan that is true as soon as any kept event carries the code, whatever its value.
    bool Saw(WPARAM code) const {
        for (const auto& e : events)
            if (e.first == code) return true;
        return false;
    }
    // Returns the value of the first event with the code, not the latest. It returns -1 when none
    // arrived, so a check against a real offset such as 8000 fails instead of matching by
    // accident.
    LPARAM Value(WPARAM code) const {
        for (const auto& e : events)
            if (e.first == code) return e.second;
        return -1;
    }
    std::vector<std::pair<WPARAM, LPARAM>> events;
};

// Base URL of the loopback server registered as "faults" in the shared server state. Tests append
// /gen/<size>/<name> and query options that shape the response.
std::wstring Server() { return testservers::BaseUrl(testservers::Port(SERVER_STATE, "faults")); }

struct Items : ::testing::Test {
    // Reads the record that belongs to the item's id back from the test folder. Callers use it
    // after Start or OnDownloaded to see what those steps wrote.
    DownloadRecord Record(const CDownloadItem& item) {
        return record::Read(record::Open(record::PathFor(dir.Path(), item.Id())));
    }
    // Pumps messages until the controller has seen the code or the 30000 limit runs out. A false
    // result lets ASSERT_TRUE stop the test before it reads a half-written record.
    bool WaitFor(WPARAM code) {
        return PumpUntil([&] { return controller.Saw(code); }, 30000);
    }
    // Each test gets its own folder, so records and finished files from one test never count as
    // existing names in another.
    ScratchFolder dir;
    FakeController controller;
};

}  // namespace

// Builds items without starting them, so no request is made. Only the constructors, ids and kinds
// are checked.
TEST_F(Items, KindsIdsAndTheGameIsNotAnApp) {
    CApkDownloadItem app(&controller, L"http://127.0.0.1/a.apk#x", L"com.a", L"A", L"i", false, dir.Path());
    CApkWithDataDownliadItem game(&controller, L"http://127.0.0.1/a.apk#y", L"com.a", L"A", L"i", L"/sdcard/obb/",
                                  false, dir.Path());
    CVideoDownloadItem video(&controller, L"http://127.0.0.1/v.mp4", L"v.mp4", L"i", false, dir.Path());
    EXPECT_EQ(app.Kind(), CDownloadItem::kApp);
    EXPECT_EQ(game.Kind(), CDownloadItem::kGame);
    EXPECT_EQ(video.Kind(), CDownloadItem::kVideo);
    // IsExactly looks at the object's own class even through a base pointer, so the game item does
    // not pass as a plain app item.
    EXPECT_TRUE(wnd::IsExactly<CApkDownloadItem>(static_cast<CDownloadItem*>(&app)));
    EXPECT_FALSE(wnd::IsExactly<CApkDownloadItem>(static_cast<CDownloadItem*>(&game)));
    // The fragment "#x" is dropped from the address the item keeps.
    EXPECT_EQ(app.Url(), L"http://127.0.0.1/a.apk");
    // Both ids hash the address without its fragment, so the app and game items share a record and
    // a data file name.
    EXPECT_EQ(app.Id(), game.Id());  // only the fragment differs
    EXPECT_EQ(app.Id(), DownloadItemId(L"http://127.0.0.1/a.apk"));
    // 32 characters: the hex form of the MD5 that record_test checks.
    EXPECT_EQ(app.Id().size(), 32u);
    // The proxy window exists from construction, before Start is called.
    EXPECT_NE(app.ProxyWindow(), nullptr);
}

// Full path of an app: start, receive all 10000 generated bytes, move to "<title>.apk", then
// remove.
TEST_F(Items, AppFinishesUnderItsTitleAndRemoveKeepsTheFile) {
    CApkDownloadItem item(&controller, Server() + L"/gen/10000/maps.apk#frag", L"com.example.maps", L"Maps",
                          L"http://127.0.0.1/i.png", false, dir.Path());
    item.Start();
    DownloadRecord started = Record(item);
    // The record stores the address without "#frag", matching Url().
    EXPECT_EQ(started.url, Server() + L"/gen/10000/maps.apk");
    EXPECT_EQ(started.id, item.Id());
    EXPECT_EQ(started.createTime, item.StartTime());
    // StartTime is a Unix time in seconds. The lower bound shows it comes from the clock and is
    // neither zero nor left unset.
    EXPECT_GT(item.StartTime(), 1600000000);
    EXPECT_EQ(started.type, L"apk");
    EXPECT_EQ(started.pn, L"com.example.maps");
    EXPECT_EQ(started.title, L"Maps");
    EXPECT_EQ(started.status, L"downloading");
    // App items write an empty copy_path. Only the game variant fills it.
    EXPECT_EQ(started.copyPath, L"");

    // OnDownloaded is called only after kComplete. Called earlier, it would find no finished data
    // file.
    ASSERT_TRUE(WaitFor(CHttpGetTask::kComplete));
    ASSERT_TRUE(item.OnDownloaded());
    EXPECT_EQ(item.LocalPath(), dir.Path() + L"Maps.apk");
    // Content must match the server's generated bytes from offset 0 to 10000. The next check, that
    // the id-named file is gone, shows the data was moved rather than copied.
    EXPECT_EQ(ReadFileText(item.LocalPath()), testservers::Generated(0, 10000));
    EXPECT_FALSE(FileExists(dir.Path() + item.Id()));
    EXPECT_EQ(Record(item).status, L"downloaded");

    // The timer writes nothing once everything arrived.
    std::wstring recordPath = record::PathFor(dir.Path(), item.Id());
    std::string before = ReadFileText(recordPath);
    // The timer is sent by hand so the test does not wait for a real tick. A finished item leaves
    // the record bytes exactly as they were.
    item.OnMessage(ITEM_TIMER, 0, 0);
    EXPECT_EQ(ReadFileText(recordPath), before);

    // Remove deletes the record and any .part file but keeps the finished file under its final
    // name.
    item.Remove();
    EXPECT_FALSE(FileExists(recordPath));
    EXPECT_FALSE(FileExists(dir.Path() + item.Id() + L".part"));
    EXPECT_TRUE(FileExists(dir.Path() + L"Maps.apk"));
}

// Compares one timer tick in mid-transfer for a response whose length is known and one whose
// length is not.
TEST_F(Items, TimerWritesOnlyWhileShortOfAKnownTotal) {
    // Known size: one full read buffer of 200000 bytes arrives, then the server holds the connection.
    const int64_t kRead = CHttpGetTask::kBufferSize;
    CVideoDownloadItem known(&controller, Server() + L"/gen/200000/k.mp4?stall=70000&hold=60", L"k.mp4", L"", false,
                             dir.Path());
    known.Start();
    // Waits until exactly one buffer of kRead bytes has arrived while the task is still running,
    // so the tick below catches a partial download.
    ASSERT_TRUE(PumpUntil([&] { return known.Task()->GetDownloaded() == kRead; }, 30000));
    // The tick writes downloaded equal to kRead and total 200000 from the response length, and the
    // status stays downloading.
    known.OnMessage(ITEM_TIMER, 0, 0);
    DownloadRecord r = Record(known);
    EXPECT_EQ(r.downloaded, kRead);
    EXPECT_EQ(r.total, 200000);
    EXPECT_EQ(r.status, L"downloading");
    EXPECT_EQ(r.type, L"video");
    EXPECT_TRUE(known.Task()->IsRunning());
    // Paused so the held connection does not keep running while the second item starts or when the
    // item is destroyed.
    known.Pause();

    // Unknown size: nothing is written.
    CVideoDownloadItem unknown(&controller, Server() + L"/gen/200000/u.mp4?nolength=1&stall=70000&hold=60", L"u.mp4",
                               L"", false, dir.Path());
    // With nolength=1 no total is known. After the same buffer arrives, the tick leaves the record
    // file byte for byte unchanged.
    unknown.Start();
    ASSERT_TRUE(PumpUntil([&] { return unknown.Task()->GetDownloaded() == kRead; }, 30000));
    EXPECT_TRUE(unknown.Task()->IsRunning());
    std::wstring path = record::PathFor(dir.Path(), unknown.Id());
    std::string before = ReadFileText(path);
    unknown.OnMessage(ITEM_TIMER, 0, 0);
    EXPECT_EQ(ReadFileText(path), before);
    unknown.Pause();
}

// Restart path: the first run stops partway, the record and .part file survive, and a rebuilt item
// resumes with a range request.
TEST_F(Items, RestartResumesFromThePartFile) {
    // The first run is cut after 8000 of 12000 bytes; the resumed request then asks for the rest.
    std::wstring url = Server() + L"/gen/12000/restart-" + std::to_wstring(GetCurrentProcessId()) + L".zip?cut=8000";
    std::wstring id;
    {
        CApkWithDataDownliadItem game(&controller, url, L"com.g", L"Game", L"", L"/sdcard/Android/obb/", false, dir.Path());
        id = game.Id();
        game.Start();
        ASSERT_TRUE(WaitFor(CHttpGetTask::kIncomplete));
        // One tick after kIncomplete stores downloaded=8000 and total=12000. The rebuilt item
        // resumes from these values.
        game.OnMessage(ITEM_TIMER, 0, 0);
    }
    EXPECT_EQ(ReadFileText(dir.Path() + id + L".part").size(), 8000u);
    DownloadRecord r = record::Read(record::Open(record::PathFor(dir.Path(), id)));
    EXPECT_EQ(r.downloaded, 8000);
    EXPECT_EQ(r.total, 12000);
    EXPECT_TRUE(r.IsGame());

    // Clearing the events makes WaitFor and Value see only the resumed run.
    controller.events.clear();
    std::unique_ptr<CDownloadItem> again = CreateItemFromRecord(&controller, r, dir.Path());
    ASSERT_TRUE(again);
    // CreateItemFromRecord picks the game class from the record, and the data path comes back from
    // copy_path.
    ASSERT_TRUE(dynamic_cast<CApkWithDataDownliadItem*>(again.get()));
    EXPECT_EQ(again->Id(), id);
    EXPECT_EQ(again->CopyPath(), L"/sdcard/Android/obb/");
    again->Start();
    ASSERT_TRUE(WaitFor(CHttpGetTask::kComplete));
    // kResuming reports the resume offset: the 8000 bytes already in the .part file.
    EXPECT_EQ(controller.Value(CHttpGetTask::kResuming), 8000);
    auto requests = testservers::Requests(std::string(SERVER_STATE) + "/requests", str::WideToUtf8(L"restart-" + std::to_wstring(GetCurrentProcessId())));
    ASSERT_EQ(requests.size(), 2u);
    // The second request asks only for the rest: from byte 8000 to the end.
    EXPECT_EQ(requests[1].Header("range"), "bytes=8000-");
    ASSERT_TRUE(again->OnDownloaded());
    // This game item is named by its id plus the URL's ".zip" extension, not by its title "Game".
    EXPECT_EQ(again->LocalPath(), dir.Path() + id + L".zip");
    EXPECT_EQ(ReadFileText(again->LocalPath()), testservers::Generated(0, 12000));
}

// Each title is turned into a name in the folder. An empty finalName means the title reduced to
// nothing and the id plus the kind's extension is used instead.
TEST_F(Items, TitlesNeverPlaceTheFileOutsideTheFolder) {
    struct Case {
        int kind;
        const wchar_t* title;
        const wchar_t* finalName;  // empty: the id stands in
    } cases[] = {
        {CDownloadItem::kApp, L"..\\..\\evil", L".._.._evil.apk"},
        {CDownloadItem::kApp, L"C:\\Windows\\x", L"C__Windows_x.apk"},
        {CDownloadItem::kApp, L"..", L""},
        {CDownloadItem::kVideo, L"../clip?.mp4", L".._clip_.mp4"},
        {CDownloadItem::kVideo, L"CON", L"_CON.mp4"},
        {CDownloadItem::kApp, L"con.aux", L"_con.aux.apk"},
        {CDownloadItem::kApp, L"nul .apk", L"_nul.apk"},
        {CDownloadItem::kVideo, L"trailing. . ", L"trailing.mp4"},
        {CDownloadItem::kVideo, L"a\\b:c.mkv", L"a_b_c.mkv"},
    };
    // No transfer is made. Writing "DATA" under the id stands in for a finished download, and
    // OnDownloaded moves it.
    for (const Case& c : cases) {
        std::wstring url = std::wstring(L"http://127.0.0.1/t/") + c.title;
        std::unique_ptr<CDownloadItem> item;
        if (c.kind == CDownloadItem::kApp) {
            item.reset(new CApkDownloadItem(&controller, url, L"com.t", c.title, L"", false, dir.Path()));
        } else {
            item.reset(new CVideoDownloadItem(&controller, url, c.title, L"", false, dir.Path()));
        }
        ASSERT_TRUE(testing_support::WriteFileText(dir.Path() + item->Id(), "DATA"));
        ASSERT_TRUE(item->OnDownloaded()) << c.title;
        // Example: the title ".." leaves no name, so the expected file is "<id>.apk". A video case
        // with an empty finalName would get "<id>.mp4".
        std::wstring want = *c.finalName ? c.finalName : item->Id() + (c.kind == CDownloadItem::kApp ? L".apk" : L".mp4");
        EXPECT_EQ(item->LocalPath(), dir.Path() + want) << c.title;
        EXPECT_EQ(ReadFileText(item->LocalPath()), "DATA") << c.title;
        // The record keeps the title as the catalogue gave it.
        DownloadRecord r = Record(*item);
        EXPECT_EQ(r.status, L"downloaded");
        // The record's title, type and url are reset to the raw catalogue values. Loading must
        // still reach the same path, which only works if the chosen name is kept in the record.
        r.title = c.title;
        r.type = c.kind == CDownloadItem::kApp ? L"apk" : L"video";
        r.url = url;
        std::unique_ptr<CDownloadItem> loaded = CreateItemFromRecord(&controller, r, dir.Path());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->LocalPath(), item->LocalPath()) << c.title;
        // Deleted so that a later case's name cannot collide with this file and receive a numbered
        // suffix.
        DeleteFileW(item->LocalPath().c_str());
    }
}

// When the move to the title's name fails, the data stays under its id and is still treated as
// downloaded.
TEST_F(Items, AFailedMoveLeavesTheFileUsableWhereItIs) {
    CApkDownloadItem item(&controller, L"http://127.0.0.1/m.apk", L"com.m", L"Maps", L"", false, dir.Path());
    ASSERT_TRUE(testing_support::WriteFileText(dir.Path() + item.Id(), "NEW"));
    {
        // Another program holds the downloaded file open without sharing: it cannot be moved.
        UniqueFile held(CreateFileW((dir.Path() + item.Id()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.Valid());
        // OnDownloaded still succeeds, and LocalPath points at the id-named file that could not be
        // moved.
        ASSERT_TRUE(item.OnDownloaded());
        EXPECT_EQ(item.LocalPath(), dir.Path() + item.Id());
    }
    EXPECT_EQ(ReadFileText(item.LocalPath()), "NEW");
    EXPECT_FALSE(FileExists(dir.Path() + L"Maps.apk"));
    DownloadRecord r = Record(item);
    EXPECT_EQ(r.status, L"downloaded");
    // No rename happened, so no file name is kept in the record.
    EXPECT_EQ(r.file, L"");
    r.type = L"apk";
    r.url = item.Url();
    r.title = L"Maps";
    ASSERT_TRUE(testing_support::WriteFileText(dir.Path() + L"Maps.apk", "OLD"));
    // After a restart the item finds the data where it stayed, not a file of the final name.
    std::unique_ptr<CDownloadItem> loaded = CreateItemFromRecord(&controller, r, dir.Path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->LocalPath(), dir.Path() + item.Id());
}

// A title that names a file already in the folder (the user's own, or an earlier download):
// that file stays as it was, and the download takes the next numbered name, which its record
// keeps so a restart finds it.
TEST_F(Items, TitlesNamingExistingFilesNeverReplaceThem) {
    // An entry in existing that ends in a backslash stands for a folder, not a file.
    struct Case {
        int kind;
        const wchar_t* url;
        const wchar_t* title;
        std::vector<const wchar_t*> existing;
        const wchar_t* finalName;
    } cases[] = {
        {CDownloadItem::kApp, L"http://127.0.0.1/a/maps.apk", L"Maps", {L"Maps.apk"}, L"Maps (2).apk"},
        {CDownloadItem::kApp, L"http://127.0.0.1/a/maps2.apk", L"Maps", {L"Maps.apk", L"Maps (2).apk"}, L"Maps (3).apk"},
        {CDownloadItem::kApp, L"http://127.0.0.1/a/run.xapk", L"Runner", {L"Runner.xapk"}, L"Runner (2).xapk"},
        {CDownloadItem::kApp, L"http://127.0.0.1/a/b?f=x.apkm", L"Bundle", {}, L"Bundle.apk"},
        {CDownloadItem::kApp, L"http://127.0.0.1/a/b.apkm?x=1", L"Bundle", {}, L"Bundle.apkm"},
        {CDownloadItem::kApp, L"http://127.0.0.1/a/tool.apk", L"Tool.APKS", {}, L"Tool.apks"},
        {CDownloadItem::kVideo, L"http://127.0.0.1/v/1", L"Clip", {L"Clip.mp4"}, L"Clip (2).mp4"},
        {CDownloadItem::kVideo, L"http://127.0.0.1/v/2.webm", L"Clip", {}, L"Clip.webm"},
        {CDownloadItem::kVideo, L"http://127.0.0.1/v/3.webm", L"Clip.MKV", {}, L"Clip.mkv"},
        {CDownloadItem::kVideo, L"http://127.0.0.1/v/4", L"setup.exe", {}, L"setup.exe.mp4"},
        {CDownloadItem::kVideo, L"http://127.0.0.1/v/5", L"notes.txt", {L"notes.txt"}, L"notes.txt.mp4"},
        // A folder of that name counts as taken too.
        {CDownloadItem::kApp, L"http://127.0.0.1/a/dir.apk", L"Dir", {L"Dir.apk\\"}, L"Dir (2).apk"},
    };
    // Each case gets a fresh folder, so numbering starts from the first free name again.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.finalName);
        ScratchFolder folder;
        // A trailing backslash creates a directory. Any other entry is written as a user file with
        // marker text.
        for (std::wstring e : c.existing) {
            if (e.back() == L'\\') ASSERT_TRUE(CreateDirectoryW((folder.Path() + e).c_str(), nullptr));
            else ASSERT_TRUE(testing_support::WriteFileText(folder.Path() + e, "USER'S OWN"));
        }
        std::unique_ptr<CDownloadItem> item;
        if (c.kind == CDownloadItem::kApp)
            item.reset(new CApkDownloadItem(&controller, c.url, L"com.t", c.title, L"", false, folder.Path()));
        else
            item.reset(new CVideoDownloadItem(&controller, c.url, c.title, L"", false, folder.Path()));
        ASSERT_TRUE(testing_support::WriteFileText(folder.Path() + item->Id(), "DOWNLOADED"));
        ASSERT_TRUE(item->OnDownloaded());
        // For Maps with Maps.apk and Maps (2).apk taken, the result is Maps (3).apk. In the cases
        // above, an app extension in the URL path (.xapk, .apkm) or in the title is kept and
        // lowercased, while one in the query is not. A video title ending in another extension
        // gets .mp4 appended, so "notes.txt" does not collide with the existing notes.txt.
        EXPECT_EQ(item->LocalPath(), folder.Path() + c.finalName);
        EXPECT_EQ(ReadFileText(item->LocalPath()), "DOWNLOADED");
        for (std::wstring e : c.existing) {
            // Only files are read back. Folders cannot be read as text.
            if (e.back() != L'\\') EXPECT_EQ(ReadFileText(folder.Path() + e), "USER'S OWN");
        }
        DownloadRecord r = record::Read(record::Open(record::PathFor(folder.Path(), item->Id())));
        // The record keeps the chosen name, so a restart finds "Maps (2).apk" rather than the
        // user's Maps.apk.
        EXPECT_EQ(r.file, c.finalName);
        r.url = c.url;
        r.title = c.title;
        r.type = c.kind == CDownloadItem::kApp ? L"apk" : L"video";
        std::unique_ptr<CDownloadItem> loaded = CreateItemFromRecord(&controller, r, folder.Path());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->LocalPath(), item->LocalPath());
    }
}

// Records written before the name was kept still find their file; a record whose kept name
// would leave the folder is not followed.
TEST_F(Items, OlderRecordsFindTheirFileAndRecordedNamesStayInTheFolder) {
    // A second scratch folder, used as the target of recorded names that point outside dir.
    ScratchFolder outside;
    ASSERT_TRUE(testing_support::WriteFileText(dir.Path() + L"Clip", "OLD VIDEO"));  // a title without extension
    ASSERT_TRUE(testing_support::WriteFileText(dir.Path() + L"Maps.apk", "OLD APP"));
    ASSERT_TRUE(testing_support::WriteFileText(outside.Path() + L"secret.apk", "SECRET"));
    // file is the name kept in the record, and found is the expected LocalPath, where empty means
    // no file. The third case builds "..\\<last component of outside>\\secret.apk": rfind starts
    // before the trailing backslash to find the one ahead of that component. For example,
    // "C:\\t\\b\\" yields "..\\b\\secret.apk", which points at the secret file when both folders
    // share a parent.
    struct Case {
        const wchar_t* type;
        const wchar_t* title;
        std::wstring file;
        std::wstring found;
    } cases[] = {
        {L"video", L"Clip", L"", dir.Path() + L"Clip"},
        {L"apk", L"Maps", L"", dir.Path() + L"Maps.apk"},
        {L"apk", L"Other", L"..\\" + outside.Path().substr(outside.Path().rfind(L'\\', outside.Path().size() - 2) + 1) +
                               L"secret.apk", L""},
        {L"apk", L"Other", outside.Path() + L"secret.apk", L""},
        {L"apk", L"Maps", L"Maps.apk:stream", dir.Path() + L"Maps.apk"},
    };
    // Each record is marked downloaded. An empty file falls back to the title-derived name, with
    // or without an extension. Parent-relative and absolute names yield no path, and
    // "Maps.apk:stream" resolves to the plain Maps.apk.
    for (const Case& c : cases) {
        DownloadRecord r;
        r.type = c.type;
        r.url = std::wstring(L"http://127.0.0.1/old/") + c.title;
        r.title = c.title;
        r.status = L"downloaded";
        r.file = c.file;
        std::unique_ptr<CDownloadItem> loaded = CreateItemFromRecord(&controller, r, dir.Path());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->LocalPath(), c.found) << testing::PrintToString(str::WideToUtf8(c.file));
    }
}

// When no downloaded data exists, nothing is moved or written.
TEST_F(Items, MissingDownloadChangesNothing) {
    CVideoDownloadItem item(&controller, L"http://127.0.0.1/v.mp4", L"v.mp4", L"", false, dir.Path());
    // No id-named file exists, so OnDownloaded returns false and writes no record.
    EXPECT_FALSE(item.OnDownloaded());
    EXPECT_EQ(item.LocalPath(), L"");
    EXPECT_FALSE(FileExists(record::PathFor(dir.Path(), item.Id())));

    DownloadRecord r;
    r.type = L"video";
    r.url = L"http://127.0.0.1/v.mp4";
    r.title = L"v.mp4";
    r.status = L"downloaded";
    // A downloaded record whose file is absent still loads, but with an empty LocalPath.
    std::unique_ptr<CDownloadItem> loaded = CreateItemFromRecord(&controller, r, dir.Path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->LocalPath(), L"");
    // The factory returns no item for a type it does not know.
    r.type = L"music";
    EXPECT_FALSE(CreateItemFromRecord(&controller, r, dir.Path()));
}
