// The main window built from the program's template, driven with real window messages: the
// caption band (layout, hover, clicks and their events), the page controls' sizes and first
// pages, the progress line, the catalogue links that become downloads and the sidebar's requests.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/folders.h"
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

using testing_support::PumpUntil;

namespace {

LPARAM At(POINT p) { return MAKELPARAM((short)p.x, (short)p.y); }
// Shown by its own style (the window around it is hidden in these tests).
bool Shown(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; }

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dlg.Create(nullptr));
        hwnd = dlg.GetHwnd();
        manage.ManageDlg()->SetFloatWindow(floatWindow.hwnd);
        ASSERT_TRUE(manage.Create(nullptr));
        dlg.SetManageWindow(&manage);
    }

    POINT Centre(int command) {
        const ImageButton* b = dlg.Band().Find(command);
        EXPECT_NE(b, nullptr) << command;
        if (!b) return POINT{-1000, -1000};
        RECT r = dlg.Band().ScreenRect(*b, hwnd);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    int State(int command) { return dlg.Band().Find(command)->state; }
    void Click(int command) { SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTBORDER, At(Centre(command))); }
    EngineRecord& Content() { return engines.Of(dlg.Content()); }
    EngineRecord& Sidebar() { return engines.Of(dlg.Sidebar()); }
    std::wstring SidebarPage(const wchar_t* name) {
        return L"file://" + folders::ProgramFolder() + L"template\\" + name;
    }

    RecordingEngines engines;
    EventLog events;
    testing_support::ScratchFolder downloads;
    StandInWindow floatWindow{RECT{600, 500, 700, 560}};
    USBConnectionHelper monitor;  // this test's own, with no phone
    CManageDlgShell manage{&monitor, downloads.Path()};
    CMinizumDlg* cell = &dlg;
    CMinizumDlg dlg{&cell, &monitor};
    HWND hwnd = nullptr;
};

TEST_F(MainWindow, FrameBandAndPagesAreLaidOutAsDrawn) {
    RECT win, client;
    GetWindowRect(hwnd, &win);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(win.right - win.left, 870);
    EXPECT_EQ(win.bottom - win.top, 597);
    EXPECT_EQ(client.right, 868);  // a one-pixel line left and right
    EXPECT_EQ(client.bottom, 557);  // the 40-pixel band above
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(IsWindowVisible(hwnd));  // hidden until someone shows it

    // Buttons relative to the client's corner; x <= 0 counts from the right edge.
    struct {
        int command;
        RECT rect;
    } buttons[] = {
        {kCmdClose, {868 - 5 - 20, 4, 868 - 5, 24}},
        {kCmdTabApps, {374, 8, 374 + 56, 40}},
        {kCmdTabVideo, {374 + 56 + 5, 8, 374 + 56 + 5 + 56, 40}},
        {kCmdBack, {10, 4, 42, 36}},
        {kCmdForward, {32 + 15, 4, 32 + 15 + 32, 36}},
        {kCmdRefresh, {79 + 5, 4, 79 + 5 + 32, 36}},
    };
    ASSERT_EQ(dlg.Band().Count(), 6u);
    for (auto& b : buttons) {
        SCOPED_TRACE(b.command);
        RECT r = dlg.Band().ClientRect(*dlg.Band().Find(b.command), client.right);
        EXPECT_TRUE(EqualRect(&r, &b.rect)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        // On screen the band lies above the client area.
        POINT c = Centre(b.command);
        ScreenToClient(hwnd, &c);
        EXPECT_LT(c.y, 0);
        EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, At(Centre(b.command))), HTBORDER);
    }
    EXPECT_EQ(State(kCmdTabApps), 3);

    // The bare band drags the window; the client area is the pages'.
    POINT band = {win.left + 300, win.top + 20}, inside = {win.left + 400, win.top + 300};
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, At(band)), HTCAPTION);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, At(inside)), HTCLIENT);

    auto childRect = [&](HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, hwnd, (POINT*)&r, 2);
        return r;
    };
    RECT side = childRect(dlg.Sidebar().GetHwnd()), content = childRect(dlg.Content().GetHwnd());
    RECT wantSide = {0, 0, 90, 557}, wantContent = {90, 1, 867, 557};
    EXPECT_TRUE(EqualRect(&side, &wantSide));
    EXPECT_TRUE(EqualRect(&content, &wantContent));
    EXPECT_EQ(GetDlgCtrlID(dlg.Sidebar().GetHwnd()), 1001);
    EXPECT_EQ(GetDlgCtrlID(dlg.Content().GetHwnd()), 1002);

    EXPECT_EQ(Sidebar().Navigations(), std::vector<std::wstring>{SidebarPage(L"sidebar.html")});
    EXPECT_EQ(Content().Navigations(), std::vector<std::wstring>{WebServer() + L"/"});
    HWND progress = GetDlgItem(hwnd, 6);
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(Shown(progress));
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 100);
}

TEST_F(MainWindow, HoverFollowsTheCursorAndSelectedButtonsStay) {
    RECT win;
    GetWindowRect(hwnd, &win);
    POINT away = {win.left + 300, win.top + 20};
    struct Step {
        const char* what;
        POINT at;
        int back, forward, apps;
    } steps[] = {
        {"over back", Centre(kCmdBack), 1, 0, 3},
        {"over forward", Centre(kCmdForward), 0, 1, 3},
        {"over the selected tab", Centre(kCmdTabApps), 0, 0, 3},
        {"away", away, 0, 0, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        SendMessageW(hwnd, WM_NCMOUSEMOVE, HTBORDER, At(s.at));
        EXPECT_EQ(State(kCmdBack), s.back);
        EXPECT_EQ(State(kCmdForward), s.forward);
        EXPECT_EQ(State(kCmdTabApps), s.apps);
    }
    // The once-a-second check reads the cursor itself: it catches a cursor that left the band
    // without a move message.
    SendMessageW(hwnd, WM_NCMOUSEMOVE, HTBORDER, At(Centre(kCmdRefresh)));
    ASSERT_EQ(State(kCmdRefresh), 1);
    ASSERT_TRUE(SetCursorPos(away.x + 200, away.y + 300));
    SendMessageW(hwnd, WM_TIMER, 1025, 0);
    EXPECT_EQ(State(kCmdRefresh), 0);
    ASSERT_TRUE(SetCursorPos(Centre(kCmdClose).x, Centre(kCmdClose).y));
    SendMessageW(hwnd, WM_TIMER, 1025, 0);
    EXPECT_EQ(State(kCmdClose), 1);
}

TEST_F(MainWindow, BandCommandsReportLoadAndSelect) {
    const std::wstring video = VideoServer() + L"/api/tiny", start = WebServer() + L"/";
    struct Step {
        int command;
        std::string event;
        std::vector<std::wstring> contentCalls;
        std::wstring sidebar;  // "" when the sidebar is left alone
        int apps, videoTab;
    } steps[] = {
        {kCmdTabVideo, R"(minizum2.mainwindow.clicktab {"tabname":"video"})", {L"navigate " + video},
         SidebarPage(L"sidebar_video.html"), 0, 3},
        // A second click reports and loads again; the tab stays selected.
        {kCmdTabVideo, R"(minizum2.mainwindow.clicktab {"tabname":"video"})", {L"navigate " + video},
         SidebarPage(L"sidebar_video.html"), 0, 3},
        {kCmdBack, R"(minizum2.mainwindow.clickbtn {"btnname":"back"})", {L"back"}, L"", 0, 3},
        {kCmdForward, R"(minizum2.mainwindow.clickbtn {"btnname":"forward"})", {L"forward"}, L"", 0, 3},
        {kCmdRefresh, R"(minizum2.mainwindow.clickbtn {"btnname":"refresh"})", {L"refresh"}, L"", 0, 3},
        {kCmdTabApps, R"(minizum2.mainwindow.clicktab {"tabname":"apps"})", {L"navigate " + start},
         SidebarPage(L"sidebar.html"), 3, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        events.lines.clear();
        Content().calls.clear();
        Sidebar().calls.clear();
        Click(s.command);
        EXPECT_EQ(events.lines, std::vector<std::string>{s.event});
        EXPECT_EQ(Content().calls, s.contentCalls);
        EXPECT_EQ(Sidebar().LastNavigation(), s.sidebar);
        EXPECT_EQ(State(kCmdTabApps), s.apps);
        EXPECT_EQ(State(kCmdTabVideo), s.videoTab);
    }

    // Close only hides; show brings the window back. Both report the phone's state.
    dlg.ShowMainWindow();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    events.lines.clear();
    Click(kCmdClose);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(events.lines,
              std::vector<std::string>{R"(minizum2.mainwindow.action {"action":"hide","isconnected":0})"});

    // A click between the buttons sends nothing.
    events.lines.clear();
    RECT win;
    GetWindowRect(hwnd, &win);
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTBORDER, At(POINT{win.left + 300, win.top + 20}));
    EXPECT_TRUE(events.lines.empty());
}

// True when `upper` lies above `lower` in the windows' order on the screen.
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

// Showing the window: hidden or minimised, it is restored, brought to the top and "show" is
// reported; already shown, it is only brought to the top. A double click on the float window
// asks from the float window's thread, by a posted request, any number of times.
TEST_F(MainWindow, ShowRestoresAHiddenOrMinimisedWindowAndReportsOnlyThen) {
    const std::string show = R"(minizum2.mainwindow.action {"action":"show","isconnected":0})";
    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        std::vector<int> before;  // ShowWindow commands given to the window first
        bool closeButton;         // or a click on its close button
        bool reported;
    } cases[] = {
        {"hidden", {SW_HIDE}, false, true},
        {"shown", {}, false, false},
        {"minimised", {SW_MINIMIZE}, false, true},
        {"shown again", {}, false, false},
        {"minimised, then hidden", {SW_MINIMIZE, SW_HIDE}, false, true},
        {"hidden by its close button", {}, true, true},
    };
    dlg.ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int command : c.before) ShowWindow(hwnd, command);
        if (c.closeButton) Click(kCmdClose);
        SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        events.lines.clear();
        dlg.ShowMainWindow();
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_FALSE(IsIconic(hwnd));
        EXPECT_TRUE(Above(hwnd, other)) << "not brought to the top";
        EXPECT_EQ(events.lines, c.reported ? std::vector<std::string>{show} : std::vector<std::string>{});
    }

    // Two double clicks on the float window while it is hidden: one "show".
    Click(kCmdClose);
    events.lines.clear();
    std::thread floatThread([&] {
        dlg.RequestShow();
        dlg.RequestShow();
    });
    floatThread.join();
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(events.lines, std::vector<std::string>{show});
    DestroyWindow(other);
}

TEST_F(MainWindow, SelectAppsTabOnlyMarksTheButton) {
    Click(kCmdTabVideo);
    Content().calls.clear();
    dlg.SelectAppsTab();
    EXPECT_EQ(State(kCmdTabApps), 3);
    EXPECT_EQ(State(kCmdTabVideo), 0);
    EXPECT_TRUE(Content().calls.empty());
}

TEST_F(MainWindow, ProgressLineShowsLoadingAndHidesAfterCompletion) {
    HWND progress = dlg.ProgressBar();
    dlg.Content().OnProgressChange(50, 100);
    EXPECT_TRUE(Shown(progress));
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 50);
    dlg.Content().OnProgressChange(1, 3);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 33);
    dlg.Content().OnProgressChange(100, 100);
    EXPECT_TRUE(Shown(progress));  // complete stays shown for a moment
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(progress); }, 10000));
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 0);

    // A new load before the hide cancels it: the line shows the new page's progress.
    dlg.Content().OnProgressChange(5, 0);  // no maximum: complete
    dlg.Content().OnProgressChange(10, 100);
    EXPECT_TRUE(Shown(progress));
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 10);
}

TEST_F(MainWindow, CatalogueLinksBecomeDownloadsInTheManageWindow) {
    const std::wstring base = L"http://127.0.0.1:16339/dl/";
    struct Case {
        const char* what;
        std::wstring url;
        bool cancel;
        int kind;
        std::wstring title, pn, icon, copyPath;
    } cases[] = {
        {"app with an encoded Chinese name",
         base + L"a.apk?content-type=application&name=%E5%BE%AE%E4%BF%A1&pn=com.tencent.mm&icon=http://h/i.png",
         true, 0, L"微信", L"com.tencent.mm", L"http://h/i.png", L""},
        {"game", base + L"g.zip?content-type=application/zip&name=Game&pn=com.g&icon=http://h/g.png&filepath=obb/com.g&",
         true, 1, L"Game", L"com.g", L"http://h/g.png", L"obb/com.g"},
        {"video", base + L"v.mp4?content-type=video&name=%E7%94%B5%E5%BD%B1&", true, 3, L"电影", L"",
         L"file://" + folders::ProgramFolder() + L"template\\dropWindow\\images\\icon_default_video_36X36.png", L""},
        {"an ordinary page", L"http://h/apps/com.maps", false, -1, L"", L"", L"", L""},
    };
    const NavigationStart clicked{NavigationStart::By::User, L""};
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool cancel = false;
        dlg.Content().OnBeforeNavigate(c.url, clicked, &cancel);
        EXPECT_EQ(cancel, c.cancel);
        if (!c.cancel) continue;
        ASSERT_EQ(manage.Controller()->ItemCount(), ++expected);
        CDownloadItem* item = manage.Controller()->ItemAt(expected - 1);
        EXPECT_EQ(item->Kind(), c.kind);
        EXPECT_EQ(item->Title(), c.title);
        EXPECT_EQ(item->Pn(), c.pn);
        EXPECT_EQ(item->Icon(), c.icon);
        EXPECT_EQ(item->CopyPath(), c.copyPath);
        EXPECT_TRUE(IsWindowVisible(manage.GetHwnd()));  // the manage window opened for it
    }
    // The row went into the manage page.
    auto calls = engines.Of(manage.ManageDlg()->Page()).calls;
    size_t rows = 0;
    for (auto& c : calls) rows += c.find(L"script AddDownloadItem(") == 0;
    EXPECT_EQ(rows, expected);

    // The survey address asks for the start page instead.
    Content().calls.clear();
    bool cancel = false;
    dlg.Content().OnBeforeNavigate(L"http://minizum/survey", clicked, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(Content().Navigations(), std::vector<std::wstring>{WebServer() + L"/"});
}

// A download ends in an install on the phone: one that no user started is stopped, not added,
// and leaves a refusal in the log saying why.
TEST_F(MainWindow, CatalogueDownloadsNobodyClickedAreRefused) {
    const std::wstring link = L"http://127.0.0.1:16339/dl/a.apk?content-type=application&name=A&pn=com.a&icon=http://h/i.png";
    struct Case {
        const char* what;
        NavigationStart start;
        const char* logged;
    } cases[] = {
        {"the page's script or a timer", {NavigationStart::By::Page, L"not user initiated: by script"}, "by script"},
        {"no word from the engine and no click in the page", {}, "no click or Enter in the page within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool cancel = false;
        dlg.Content().OnBeforeNavigate(link + L"&case=" + str::Utf8ToWide(c.what), c.start, &cancel);
        EXPECT_TRUE(cancel);  // not opened as a page either
        EXPECT_EQ(manage.Controller()->ItemCount(), 0u);
        EXPECT_TRUE(testing_support::LogHasLine(std::string("refused: catalogue download ") + str::WideToUtf8(link), c.logged))
            << "no refusal logged";
    }
    EXPECT_FALSE(IsWindowVisible(manage.GetHwnd()));
    // Ordinary pages go on whoever started them.
    bool cancel = false;
    dlg.Content().OnBeforeNavigate(L"http://h/apps/com.maps", NavigationStart{NavigationStart::By::Page, L"x"}, &cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(MainWindow, SidebarRequestsOpenInTheContentPage) {
    struct Case {
        bool video;
        std::wstring request, opened;
    } cases[] = {
        {false, L"app:/category/games", WebServer() + L"/category/games"},
        {false, L"APP:/rank", WebServer() + L"/rank"},
        {false, L"app:http://127.0.0.1:16339/elsewhere", L"http://127.0.0.1:16339/elsewhere"},
        {true, L"app:/api/tiny?cat=film", VideoServer() + L"/api/tiny?cat=film"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.request));
        if (c.video != dlg.ShowingVideo()) Click(c.video ? kCmdTabVideo : kCmdTabApps);
        Content().calls.clear();
        bool cancel = false;
        dlg.Sidebar().OnBeforeNavigate(c.request, &cancel);
        EXPECT_TRUE(cancel);
        EXPECT_EQ(Content().Navigations(), std::vector<std::wstring>{c.opened});
    }
    // Ordinary sidebar navigations go on.
    bool cancel = false;
    dlg.Sidebar().OnBeforeNavigate(SidebarPage(L"sidebar.html"), &cancel);
    EXPECT_FALSE(cancel);
}

}  // namespace
