// The manage window built from the program's templates: the shell and its page dialog, placement
// beside the float window and automatic hiding, the page's requests through the real control,
// and the news the monitor, the update check and the uninstall task post to the page dialog.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/folders.h"
#include "base/log.h"
#include "device/update_check.h"
#include "device/usb_connection_helper.h"
#include "tests/ui/recording_engine.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "tests/support/test_support.h"
#include "transfer/download_item.h"
#include "transfer/download_window_controller.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"
#include "tests/ui/window_test_support.h"
#include "res/resource.h"

using testing_support::PumpUntil;

namespace {

class ManageWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell.ManageDlg()->SetFloatWindow(floatWindow.hwnd);
        shell.ManageDlg()->Page().SetMainWindow(&mainDlg);
        ASSERT_TRUE(shell.Create(nullptr));
        ASSERT_TRUE(mainDlg.Create(nullptr));
        inner = shell.ManageDlg()->wnd::Dialog::GetHwnd();
        ASSERT_NE(inner, nullptr);
    }
    EngineRecord& PageRecord() { return engines.Of(shell.ManageDlg()->Page()); }
    // The scripts the page ran since the last call.
    std::vector<std::wstring> TakeScripts() {
        std::vector<std::wstring> out;
        for (auto& c : PageRecord().calls)
            if (c.rfind(L"script ", 0) == 0) out.push_back(c.substr(7));
        PageRecord().calls.clear();
        return out;
    }
    // Posts to the page dialog and handles everything queued so far, the message included.
    std::vector<std::wstring> Post(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        EXPECT_TRUE(PostMessageW(inner, msg, wp, lp));
        MSG m;
        for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        return TakeScripts();
    }
    bool Request(const std::wstring& url) {
        bool cancel = false;
        shell.ManageDlg()->Page().OnBeforeNavigate(url, &cancel);
        return cancel;
    }

    RecordingEngines engines;
    EventLog events;
    testing_support::ScratchFolder downloads;
    StandInWindow floatWindow{RECT{600, 500, 700, 560}};
    USBConnectionHelper monitor;  // this test's own, with no phone
    CManageDlgShell shell{&monitor, downloads.Path()};
    CMinizumDlg* cell = &mainDlg;
    CMinizumDlg mainDlg{&cell, &monitor};
    HWND inner = nullptr;
};

TEST_F(ManageWindow, ShellCarriesTheKeyedPageDialog) {
    HWND h = shell.GetHwnd();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 316);  // the picture's size
    EXPECT_EQ(r.bottom - r.top, 462);
    LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(h));

    // The page dialog exists from the start (the monitor posts to it), hidden, owned by the shell.
    EXPECT_EQ(GetWindow(inner, GW_OWNER), h);
    EXPECT_FALSE(IsWindowVisible(inner));
    EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_LAYERED);
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(inner, &key, nullptr, &flags));
    EXPECT_EQ(key, RGB(0, 255, 0));
    EXPECT_TRUE(flags & LWA_COLORKEY);
    EXPECT_EQ(shell.ManageDlg()->GetHwnd(), inner);  // where uninstall results go
    EXPECT_EQ(shell.ManageDlg()->Page().HostFlags(), 12u);
    EXPECT_EQ(PageRecord().Navigations(),
              std::vector<std::wstring>{L"file://" + folders::ProgramFolder() + L"template\\dropWindow\\task.html"});
}

TEST_F(ManageWindow, OpensUnderTheFloatWindowAndReportsShowAndHide) {
    shell.ShowManageWindow();
    RECT r, page;
    GetWindowRect(shell.GetHwnd(), &r);
    EXPECT_EQ(r.left, 650 - 158);
    EXPECT_EQ(r.top, 530 + 30);
    EXPECT_TRUE(IsWindowVisible(shell.GetHwnd()));
    EXPECT_TRUE(IsWindowVisible(inner));
    GetWindowRect(inner, &page);
    EXPECT_EQ(page.left, r.left + 10);
    EXPECT_EQ(page.top, r.top + 17);
    EXPECT_EQ(page.right - page.left, 300);
    EXPECT_EQ(page.bottom - page.top, 430);
    // The page fills its area.
    RECT ctrl;
    GetWindowRect(shell.ManageDlg()->Page().GetHwnd(), &ctrl);
    EXPECT_EQ(ctrl.right - ctrl.left, 300);
    EXPECT_EQ(ctrl.bottom - ctrl.top, 430);

    // Escape in the page (a close request) only hides the window; both dialogs live on.
    SendMessageW(inner, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(shell.GetHwnd()); }, 10000));
    EXPECT_FALSE(IsWindowVisible(inner));
    EXPECT_TRUE(IsWindow(shell.GetHwnd()));
    EXPECT_TRUE(IsWindow(inner));
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                R"(minizum2.managewindow.action {"isconnected":0,"name":"show"})",
                                R"(minizum2.managewindow.action {"isconnected":0,"name":"hide"})"}));
}

TEST_F(ManageWindow, HidesWhenTheProgramLosesActivationUnlessOverTheFloatWindow) {
    struct Case {
        const char* what;
        WPARAM active;
        POINT cursor;
        bool staysShown;
    } cases[] = {
        {"cursor over the float window: its click toggles", FALSE, {650, 530}, true},
        {"the program becomes active", TRUE, {10, 10}, true},
        {"cursor elsewhere", FALSE, {10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell.ShowManageWindow();
        ASSERT_TRUE(SetCursorPos(c.cursor.x, c.cursor.y));
        events.lines.clear();
        SendMessageW(shell.GetHwnd(), WM_ACTIVATEAPP, c.active, 0);
        EXPECT_EQ(IsWindowVisible(shell.GetHwnd()) != FALSE, c.staysShown);
        EXPECT_EQ(events.lines.size(), c.staysShown ? 0u : 1u);
    }
    // Hidden already: nothing to hide, nothing reported.
    events.lines.clear();
    SendMessageW(shell.GetHwnd(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(ManageWindow, TabSelectionAndPhoneNewsBecomePageCalls) {
    struct Case {
        UINT msg;
        WPARAM wp;
        std::vector<std::wstring> scripts;
    } cases[] = {
        {WM_MANAGE_SELECT_TAB, 0, {L"$('.down-tab').click();"}},
        {WM_MANAGE_SELECT_TAB, 1, {L"$('.apps-tab').click();"}},
        {WM_MANAGE_SELECT_TAB, 2, {L"$('.up-tab').click();"}},
        {WM_MANAGE_SELECT_TAB, 3, {}},
        {WM_MANAGE_DEVICE_READY, 0, {L"$('.usb-connect').hide()"}},
        {WM_MANAGE_DEVICE_GONE, 0, {L"$('.usb-connect').show()", L"RemoveAllApps();"}},
        {WM_PHONE_AUTH_STATE, 1, {L"ShowUsbHint('unauthorized');"}},
        {WM_PHONE_AUTH_STATE, 0, {L"ShowUsbHint('');"}},
        {WM_PHONE_AUTH_STATE, 2, {L"ShowUsbHint('no-adb');"}},
        {WM_PHONE_AUTH_STATE, 3, {L"ShowUsbHint('no-server');"}},
        {WM_PHONE_AUTH_STATE, 4, {L"ShowUsbHint('unauthorized-again');"}},
        {WM_PHONE_AUTH_STATE, 5, {L"ShowUsbHint('offline');"}},
        {WM_PHONE_AUTH_STATE, 6, {L"ShowUsbHint('no-permissions');"}},
        {WM_PHONE_AUTH_STATE, 7, {L"ShowUsbHint('wifi-off');"}},
        {WM_PHONE_AUTH_STATE, 8, {L"ShowUsbHint('wifi-unreachable');"}},
        {WM_PHONE_AUTH_STATE, 9, {L"ShowUsbHint('');"}},  // a value it does not know: no trouble
    };
    TakeScripts();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " " << c.wp);
        EXPECT_EQ(Post(c.msg, c.wp), c.scripts);
    }
}

TEST_F(ManageWindow, AppListFillsBothTabsAndIsFreedByTheWindow) {
    auto* list = new InstalledAppList();
    InstalledApp withUpdate;
    withUpdate.name = "微信";
    withUpdate.package_name = "com.tencent.mm";
    withUpdate.icon = "http://127.0.0.1:16339/i.png";
    withUpdate.download_url = "http://127.0.0.1:16339/mm.apk";
    withUpdate.has_update = true;
    InstalledApp nameless = withUpdate;  // shown nowhere, update or not
    nameless.name.clear();
    InstalledApp plain = withUpdate;
    plain.name = "Plain";
    plain.icon.clear();
    plain.has_update = false;
    *list = {withUpdate, nameless, plain};
    TakeScripts();
    std::vector<std::wstring> scripts = Post(WM_MANAGE_APPLIST, (WPARAM)list);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].rfind(L"AddApp(", 0), 0u);
    EXPECT_NE(scripts[0].find(L"com.tencent.mm"), std::wstring::npos);
    EXPECT_EQ(scripts[1].rfind(L"AddUpdateApp(", 0), 0u);
    EXPECT_EQ(scripts[2].rfind(L"AddApp(", 0), 0u);
    EXPECT_NE(scripts[2].find(L"icon_default_app_36X36.png"), std::wstring::npos);  // empty icon: the default
    EXPECT_EQ(scripts[3], L"JumpToFirstPage();");
    // An empty list still jumps to the first page.
    EXPECT_EQ(Post(WM_MANAGE_APPLIST, (WPARAM) new InstalledAppList()),
              std::vector<std::wstring>{L"JumpToFirstPage();"});
}

TEST_F(ManageWindow, UninstallResultsReportAndUpdateThePage) {
    struct Case {
        WPARAM result;
        const char* pn;  // null: no string
        std::vector<std::wstring> scripts;
        std::string event;
    } cases[] = {
        {1, "com.example.it's", {L"RemoveAppByPn('com.example.it\\'s');", L"HideSpin();"},
         R"(minizum2.uninstall.action {"action":"uninstall_finish","result":1})"},
        {0, "com.example.x", {L"HideSpin();"}, R"(minizum2.uninstall.action {"action":"uninstall_finish","result":0})"},
        {1, nullptr, {L"RemoveAppByPn('');", L"HideSpin();"},
         R"(minizum2.uninstall.action {"action":"uninstall_finish","result":1})"},
    };
    TakeScripts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        events.lines.clear();
        EXPECT_EQ(Post(WM_MANAGE_UNINSTALL_DONE, c.result, c.pn ? (LPARAM) new std::string(c.pn) : 0), c.scripts);
        EXPECT_EQ(events.lines, std::vector<std::string>{c.event});
    }
}

TEST_F(ManageWindow, PageRequestsReachTheControllerAndTheMainWindow) {
    CDownloadWindowController* controller = shell.Controller();
    const std::wstring url = L"http://127.0.0.1:16339/dl/x.apk?v=2";
    // The page's update button: the address, then name, pn and icon, each value escaped.
    EXPECT_TRUE(Request(L"app:update:" + url + L"&name=%E5%BE%AE%E4%BF%A1%20%26%20Co&pn=com.tencent.mm&icon=" +
                        L"http://127.0.0.1:16339/i.png?a=1%26b=2"));
    ASSERT_EQ(controller->ItemCount(), 1u);
    CDownloadItem* item = controller->ItemAt(0);
    EXPECT_EQ(item->Kind(), 0);
    EXPECT_EQ(item->Title(), L"微信 & Co");
    EXPECT_EQ(item->Pn(), L"com.tencent.mm");
    EXPECT_EQ(item->Icon(), L"http://127.0.0.1:16339/i.png?a=1&b=2");
    const std::wstring id = item->Id();

    // "onload" alone puts the items into the page; with a blank after it, nothing happens.
    TakeScripts();
    EXPECT_TRUE(Request(L"app:onload "));
    EXPECT_TRUE(TakeScripts().empty());
    EXPECT_TRUE(Request(L"app:onload"));
    // (The backups tab gets the backup folder's list with it.)
    std::vector<std::wstring> rows;
    for (const std::wstring& script : TakeScripts())
        if (script.find(L"SetBackupList") == std::wstring::npos) rows.push_back(script);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(L"\"id\" : \"" + id + L"\""), std::wstring::npos);

    // Ids match exactly: another id deletes nothing; the item's own deletes it.
    EXPECT_TRUE(Request(L"app:download_del:" + id + L"x"));
    EXPECT_EQ(controller->ItemCount(), 1u);
    EXPECT_TRUE(Request(L"app:download_del:x:" + id));  // the id is all after the command word
    EXPECT_EQ(controller->ItemCount(), 1u);
    EXPECT_TRUE(Request(L"app:download_del:" + id));
    EXPECT_EQ(controller->ItemCount(), 0u);

    // A command word inside another request's value is only text: this adds one update and
    // uninstalls nothing.
    events.lines.clear();
    EXPECT_TRUE(Request(L"app:update:" + url + L"&name=A&pn=com.a.b&icon=x delete:com.example.x"));
    EXPECT_EQ(controller->ItemCount(), 1u);
    EXPECT_EQ(events.lines, std::vector<std::string>{R"(minizum2.managewindow.action {"action":"click_update"})"});
    controller->DeleteItem(controller->ItemAt(0)->Id());
    // A word the page never sends is refused, with a line in the log.
    EXPECT_TRUE(Request(L"app:uninstall:com.example.x"));
    EXPECT_EQ(events.lines.size(), 1u);
    EXPECT_NE(testing_support::ReadFileText(zlog::FilePath()).find(
                  "refused: manage page request \"uninstall:com.example.x\": unknown command word"),
              std::string::npos);

    events.lines.clear();
    EXPECT_TRUE(Request(L"app:log:apps"));
    EXPECT_EQ(events.lines, std::vector<std::string>{R"(minizum2.managewindow.action {"clicktab":"apps"})"});

    // show: opens the app's page in the main window with the apps tab marked.
    events.lines.clear();
    const ImageButton* video = mainDlg.Band().Find(kCmdTabVideo);
    ASSERT_NE(video, nullptr);
    SendMessageW(mainDlg.GetHwnd(), WM_MAIN_BUTTON, kCmdTabVideo, 0);
    events.lines.clear();
    EXPECT_TRUE(Request(L"app:show:com.example.x"));
    EXPECT_TRUE(IsWindowVisible(mainDlg.GetHwnd()));
    EXPECT_EQ(mainDlg.Band().Find(kCmdTabApps)->state, 3);
    EXPECT_EQ(engines.Of(mainDlg.Content()).LastNavigation(),
              WebServer() + L"/apps/com.example.x?pos=zedo/index/hotgame");
    ASSERT_EQ(events.lines.size(), 2u);
    EXPECT_EQ(events.lines[0], R"(minizum2.managewindow.action {"action":"click_appicon"})");

    // delete: uninstalls on the phone; without one the result comes back as a failure.
    events.lines.clear();
    TakeScripts();
    EXPECT_TRUE(Request(L"app:delete:com.example.x"));
    EXPECT_EQ(events.lines.at(0), R"(minizum2.managewindow.action {"action":"remove_downloaditem"})");
    EXPECT_TRUE(PumpUntil([&] {
        for (auto& c : PageRecord().calls)
            if (c == L"script HideSpin();") return true;
        return false;
    }, 20000));
    EXPECT_EQ(events.lines.back(), R"(minizum2.uninstall.action {"action":"uninstall_finish","result":0})");

    // Requests before the controller is set are ignored.
    shell.ManageDlg()->Page().SetController(nullptr);
    events.lines.clear();
    EXPECT_TRUE(Request(L"app:log:apps"));
    EXPECT_TRUE(events.lines.empty());
    shell.ManageDlg()->Page().SetController(controller);
}

}  // namespace

namespace {

// The question box of a drop, answered from another thread as a user would (the thread that
// received the drop waits in the box's modal loop): what it showed, and the button pressed.
struct DropAnswer {
    int shown = 0;
    std::wstring question, unsupported;
    bool installOffered = false;
};

HWND FindDropQuestion() {
    struct Found {
        HWND box = nullptr;
    } found;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !GetDlgItem(w, IDC_DROP_QUESTION)) return TRUE;
            ((Found*)lp)->box = w;
            return FALSE;
        },
        (LPARAM)&found);
    return found.box;
}

std::wstring TextOf(HWND w) {
    wchar_t text[1024] = L"";
    GetWindowTextW(w, text, 1024);
    return text;
}

// Drops `paths` on `target` and presses `button` in the question box when one comes.
DropAnswer DropAndAnswer(HWND target, const std::vector<std::wstring>& paths, int button) {
    DropAnswer answer;
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int i = 0; i < 300 && !done; ++i, Sleep(50)) {
            HWND box = FindDropQuestion();
            if (!box) continue;
            ++answer.shown;
            answer.question = TextOf(GetDlgItem(box, IDC_DROP_QUESTION));
            HWND list = GetDlgItem(box, IDC_DROP_UNSUPPORTED);
            answer.unsupported = IsWindowVisible(list) ? TextOf(list) : L"";
            answer.installOffered = IsWindowVisible(GetDlgItem(box, IDOK)) != FALSE;
            PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
            // Any second box in the same drop would be counted too.
            for (int j = 0; j < 100 && FindDropQuestion() == box; ++j) Sleep(20);
        }
    });
    SendMessageW(target, WM_DROPFILES, (WPARAM)testing_support::MakeFileDrop(paths), 0);
    done = true;
    user.join();
    return answer;
}

}  // namespace

// Files dropped on the manage window (its page dialog, or the frame around it) are asked about
// once; only 安装 queues them, and the download tab is shown.
TEST_F(ManageWindow, DroppedFilesAreAskedAboutOnceAndQueuedOnlyOnInstall) {
    testing_support::ScratchFolder files;
    const std::wstring d = files.Path();
    for (const wchar_t* name : {L"maps.apk", L"notes.txt", L"b.doc"}) ASSERT_TRUE(testing_support::WriteFileText(d + name, "x"));
    ASSERT_TRUE(CreateDirectoryW((d + L"clips").c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileText(d + L"clips\\a.mp4", "MP4"));
    ASSERT_TRUE(testing_support::WriteFileText(d + L"clips\\list.txt", "x"));
    const std::vector<std::wstring> mixed = {d + L"maps.apk", d + L"clips", d + L"notes.txt"};
    const std::wstring skipped = L"不支持的文件（不会安装）：\r\nlist.txt\r\nnotes.txt";
    HWND frame = shell.GetHwnd();
    EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    CDownloadWindowController* controller = shell.Controller();

    struct Case {
        const char* what;
        HWND target;
        std::vector<std::wstring> paths;
        int button;
        std::wstring question, unsupported;
        bool installOffered;
        size_t rowsAdded;
    } cases[] = {
        {"cancelled on the page", inner, mixed, IDCANCEL, L"安装这 2 个文件？", skipped, true, 0},
        {"installed from the frame", frame, mixed, IDOK, L"安装这 2 个文件？", skipped, true, 2},
        {"nothing supported", inner, {d + L"notes.txt", d + L"b.doc"}, IDCANCEL, L"没有可以安装的文件",
         L"不支持的文件（不会安装）：\r\nnotes.txt\r\nb.doc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = controller->ItemCount();
        TakeScripts();
        DropAnswer a = DropAndAnswer(c.target, c.paths, c.button);
        EXPECT_EQ(a.shown, 1);
        EXPECT_EQ(a.question, c.question);
        EXPECT_EQ(a.unsupported, c.unsupported);
        EXPECT_EQ(a.installOffered, c.installOffered);
        ASSERT_EQ(controller->ItemCount(), before + c.rowsAdded);
        std::vector<std::wstring> scripts = TakeScripts();
        if (c.rowsAdded == 0) {
            EXPECT_TRUE(scripts.empty()) << testing::PrintToString(scripts);
            continue;
        }
        EXPECT_EQ(controller->ItemAt(before)->LocalPath(), d + L"maps.apk");
        EXPECT_EQ(controller->ItemAt(before + 1)->LocalPath(), d + L"clips\\a.mp4");
        EXPECT_TRUE(controller->ItemAt(before)->IsLocal());
        bool tab = false;
        for (const std::wstring& script : scripts) tab = tab || script.find(L"$('.down-tab').click();") != std::wstring::npos;
        EXPECT_TRUE(tab) << "the download list is shown";
        // Without a phone both end as failed, one after the other; then the next drop begins.
        auto videoEnded = [&] {
            for (const std::wstring& call : PageRecord().calls)
                if (call.find(L"video-failed") != std::wstring::npos) return true;
            return false;
        };
        EXPECT_TRUE(PumpUntil(videoEnded, 30000));
    }
    // The user's files are where they were.
    for (const wchar_t* name : {L"maps.apk", L"notes.txt", L"clips\\a.mp4"}) EXPECT_TRUE(testing_support::FileExists(d + name));
}

// The page control takes no drop itself, so a file dropped on the page reaches the page dialog:
// the first window from the page up that accepts files is the dialog, and none on the way is a
// drag-and-drop target of its own.
TEST_F(ManageWindow, ThePageControlLeavesDropsToTheWindowUnderIt) {
    HWND page = shell.ManageDlg()->Page().GetHwnd();
    ASSERT_NE(page, nullptr);
    HWND w = page;
    for (HWND child = page; child; child = GetWindow(child, GW_CHILD)) w = child;  // the innermost window
    for (; w && w != inner; w = GetParent(w)) {
        EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
        EXPECT_EQ(GetPropW(w, L"OleDropTargetInterface"), nullptr);
    }
    EXPECT_EQ(w, inner);
    EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}
