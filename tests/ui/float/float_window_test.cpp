// The float window's behaviour on a real window with real messages and timers: placement,
// clicks, drags and double clicks, dimming, balloons, the menu commands and the tray callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "float_fixture.h"
#include "res/resource.h"
#include "shell/messages.h"
#include "ui/usb_hints.h"
#include "ui/manage/manage_dlg_shell.h"

using namespace float_testing;
using testing_support::PumpUntil;

namespace {

constexpr DWORD kWaitMs = 10000;

class FloatWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.Ok());
        window = std::make_unique<TestFloatWindow>(&world, pictures.Folder());
        ASSERT_TRUE(window->Create(nullptr));
        h = window->GetHwnd();
    }
    // A press and release of the left button; `dragTo` moves the cursor while it is held.
    void Click(const POINT* dragTo = nullptr) {
        window->drag = dragTo != nullptr;
        if (dragTo) window->dragTo = *dragTo;
        size_t before = world.reports.size();
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        ASSERT_TRUE(PumpUntil([&] { return world.reports.size() > before; }, kWaitMs)) << "no click handled";
        window->drag = false;
    }

    PictureFixture pictures;
    World world;
    std::unique_ptr<TestFloatWindow> window;
    HWND h = nullptr;
};

TEST_F(FloatWindowTest, OpensTopmostWithoutTaskbarButtonNearTheTopRightAndRegisters) {
    RECT rc, desktop;
    GetWindowRect(h, &rc);
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(rc.left, desktop.right - 300);
    EXPECT_EQ(rc.top, desktop.top + 50);
    EXPECT_EQ(rc.right - rc.left, 70);
    EXPECT_EQ(rc.bottom - rc.top, 70);
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(world.registered, h) << "the connection monitor must learn the window";
    EXPECT_EQ(world.reports, std::vector<std::wstring>{L"show"});
    EXPECT_EQ(window->State().mode, FloatFaceState::NoPhone);
}

TEST_F(FloatWindowTest, ClickTogglesTheManageWindow) {
    Click();
    EXPECT_EQ(world.reports.back(), L"singleclick");
    EXPECT_EQ(world.Count(L"ShowManage"), 1);
    EXPECT_TRUE(world.manageVisible);
    Click();
    EXPECT_EQ(world.Count(L"HideManage"), 1);
    EXPECT_EQ(world.Count(L"BringManageToTop"), 1) << "a click while it is visible brings it up first";
    EXPECT_FALSE(world.manageVisible);
}

TEST_F(FloatWindowTest, ADragIsNotAClick) {
    POINT elsewhere = {160, 130};
    Click(&elsewhere);
    EXPECT_EQ(world.reports.back(), L"singleclick");
    EXPECT_EQ(world.Count(L"ShowManage"), 0);
    EXPECT_EQ(world.Count(L"SelectTab 1"), 0);
}

// Each case runs in a process of its own (ctest), so this is the process's first click.
TEST_F(FloatWindowTest, SelectTabGoesOnceAndOnlyWithoutAPhone) {
    world.connected = true;
    Click();
    EXPECT_EQ(world.Count(L"SelectTab 1"), 0);
    world.connected = false;
    Click();
    Click();
    Click();
    EXPECT_EQ(world.Count(L"SelectTab 1"), 1);
}

TEST_F(FloatWindowTest, DoubleClickOpensTheMainWindowAndNeitherClickTogglesTheManageWindow) {
    // The system's order: down, (drag ends) up, double click, up.
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);  // posts its own button-up
    PostMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    PostMessageW(h, WM_LBUTTONUP, 0, 0);
    // The guard's end is this test's to choose: the window's own timer goes the moment the double
    // click has set it (one message at a time, so it never ticks), and its tick is sent from here.
    DWORD start = GetTickCount();
    while (world.reports.size() < 4 && GetTickCount() - start < kWaitMs) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (window->ClickGuard()) KillTimer(h, FLOAT_CLICK_GUARD_TIMER);
    }
    EXPECT_EQ(world.reports, (std::vector<std::wstring>{L"show", L"singleclick", L"doubleclick", L"singleclick"}));
    EXPECT_EQ(world.Count(L"ShowMainWindow"), 1);
    EXPECT_EQ(world.Count(L"ShowManage"), 0);
    ASSERT_TRUE(window->ClickGuard());
    Click();
    EXPECT_EQ(world.Count(L"ShowManage"), 0) << "a click while the guard holds does nothing";
    SendMessageW(h, WM_TIMER, FLOAT_CLICK_GUARD_TIMER, 0);
    EXPECT_FALSE(window->ClickGuard()) << "the guard's tick ends it";
    Click();
    EXPECT_EQ(world.Count(L"ShowManage"), 1) << "a later click works again";
}

TEST_F(FloatWindowTest, DimsAfterFiveIdleSecondsUnlessTheManageWindowIsOpen) {
    EXPECT_EQ(window->State().opacity, 1.0f);
    window->now += 5;
    ASSERT_TRUE(PumpUntil([&] { return window->State().opacity == 0.7f; }, kWaitMs));
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(PumpUntil([&] { return window->State().opacity == 1.0f; }, kWaitMs)) << "a mouse move lights it up";
    // The clock is the test's, and so is the dimming tick.
    window->now += 4;
    SendMessageW(h, WM_TIMER, FLOAT_DIM_TIMER, 0);
    EXPECT_EQ(window->State().opacity, 1.0f) << "four seconds are not enough";
    window->now += 10;
    world.manageVisible = true;
    SendMessageW(h, WM_TIMER, FLOAT_DIM_TIMER, 0);
    EXPECT_EQ(window->State().opacity, 1.0f) << "dimmed while the manage window is open";
    world.manageVisible = false;
    EXPECT_TRUE(PumpUntil([&] { return window->State().opacity == 0.7f; }, kWaitMs));
}

TEST_F(FloatWindowTest, HintBalloonAfterThreeSecondsWithoutPhoneClosesWhenOneConnects) {
    EXPECT_FALSE(window->BalloonOpen());
    // The hint's moment is the window's own one-shot timer, set when it opened (KillTimer finds
    // it); the tick is sent from here.
    ASSERT_TRUE(KillTimer(h, FLOAT_HINT_TIMER)) << "no hint timer";
    SendMessageW(h, WM_TIMER, FLOAT_HINT_TIMER, 0);
    ASSERT_TRUE(window->BalloonOpen());
    EXPECT_EQ(window->BalloonTitle(), kConnectHintTitle);
    world.connected = true;
    EXPECT_TRUE(PumpUntil([&] { return !window->BalloonOpen(); }, kWaitMs));
}

TEST_F(FloatWindowTest, NoHintBalloonWithAPhone) {
    world.connected = true;
    SendMessageW(h, WM_TIMER, FLOAT_HINT_TIMER, 0);  // the hint's moment, three seconds after start
    EXPECT_FALSE(window->BalloonOpen());
}

TEST_F(FloatWindowTest, PhoneWaitingForPermissionKeepsConnectingFaceAndSaysWhatToDo) {
    const std::wstring authTitle = UsbHintFor(phone_trouble::Trouble::Unauthorized).title;
    SendMessageW(h, WM_PHONE_AUTH_STATE, 1, 0);
    EXPECT_EQ(window->State().mode, FloatFaceState::Connecting);
    ASSERT_TRUE(window->BalloonOpen()) << "at once";
    EXPECT_EQ(window->BalloonTitle(), authTitle);
    SendMessageW(h, WM_TIMER, FLOAT_HINT_TIMER, 0);  // the first-start hint does not replace it
    EXPECT_EQ(window->BalloonTitle(), authTitle);
    SendMessageW(h, WM_PHONE_AUTH_STATE, 0, 0);
    EXPECT_FALSE(window->BalloonOpen()) << "the state ended";

    SendMessageW(h, WM_PHONE_AUTH_STATE, 1, 0);
    ASSERT_TRUE(window->BalloonOpen());
    world.connected = true;
    EXPECT_TRUE(PumpUntil([&] { return !window->BalloonOpen(); }, kWaitMs)) << "the phone became ready";
}

// Each trouble of the link opens a balloon with its own words; a value the window does not know
// closes it like "nothing wrong", and the first-start hint never covers a trouble.
TEST_F(FloatWindowTest, EachTroubleHasItsOwnBalloon) {
    using phone_trouble::Trouble;
    struct Case {
        Trouble trouble;
        bool connectingFace;
    };
    const Case cases[] = {{Trouble::NoAdb, false},     {Trouble::NoServer, false},
                          {Trouble::Unauthorized, true}, {Trouble::UnauthorizedAgain, true},
                          {Trouble::Offline, false},   {Trouble::NoPermissions, false},
                          {Trouble::WifiOff, false},   {Trouble::WifiUnreachable, false}};
    std::set<std::wstring> titles;
    for (const Case& c : cases) {
        window->MutableState().mode = FloatFaceState::NoPhone;
        SendMessageW(h, WM_PHONE_AUTH_STATE, (WPARAM)c.trouble, 0);
        ASSERT_TRUE(window->BalloonOpen()) << (int)c.trouble;
        EXPECT_EQ(window->BalloonTitle(), UsbHintFor(c.trouble).title) << (int)c.trouble;
        EXPECT_EQ(window->State().mode == FloatFaceState::Connecting, c.connectingFace) << (int)c.trouble;
        SendMessageW(h, WM_TIMER, FLOAT_HINT_TIMER, 0);
        EXPECT_EQ(window->BalloonTitle(), UsbHintFor(c.trouble).title) << "the first-start hint keeps off";
        titles.insert(window->BalloonTitle());
    }
    EXPECT_EQ(titles.size(), std::size(cases)) << "every trouble has a title of its own";
    SendMessageW(h, WM_PHONE_AUTH_STATE, 99, 0);
    EXPECT_FALSE(window->BalloonOpen()) << "an unknown value is no trouble";
}

TEST_F(FloatWindowTest, MenuCommandsReportAndAct) {
    struct Case {
        WORD command;
        const wchar_t* report;  // null: none
        const wchar_t* call;
    } cases[] = {
        {ID_FLOAT_OPEN_MAIN, L"click_open_main_window", L"ShowMainWindow"},
        {ID_FLOAT_OPEN_DOWNLOADS, L"click_open_download_dir", L"OpenDownloadFolder"},
        {ID_FLOAT_SETTINGS, L"click_open_setting", L"ShowSettings"},
        {ID_FLOAT_ABOUT, nullptr, L"ShowAbout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        size_t reports = world.reports.size();
        SendMessageW(h, WM_COMMAND, c.command, 0);
        EXPECT_EQ(world.Count(c.call), 1);
        if (c.report) EXPECT_EQ(world.reports.back(), c.report);
        else EXPECT_EQ(world.reports.size(), reports);
    }
    // 32779 brings the manage window up only while it is visible.
    SendMessageW(h, WM_COMMAND, ID_FLOAT_MANAGE_TOP, 0);
    EXPECT_EQ(world.Count(L"BringManageToTop"), 0);
    world.manageVisible = true;
    SendMessageW(h, WM_COMMAND, ID_FLOAT_MANAGE_TOP, 0);
    EXPECT_EQ(world.Count(L"BringManageToTop"), 1);
}

// The menu offers "使用无线连接" and "忘记这台手机" only while the monitor says they apply, above
// "打开下载文件夹" with a separator of their own; opening it again and again leaves nothing behind.
// A command from a menu that no longer fits the phone does nothing.
TEST_F(FloatWindowTest, WifiItemsAppearOnlyWhileTheyApplyAndAct) {
    auto items = [&] {
        std::vector<std::wstring> texts;
        HMENU popup = window->PreparedMenu();
        for (int i = 0, n = popup ? GetMenuItemCount(popup) : 0; i < n; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(popup, i, text, 64, MF_BYPOSITION);
            texts.push_back(GetMenuItemID(popup, i) == 0 ? L"-" : text);
        }
        return texts;
    };
    const std::vector<std::wstring> plain = items();
    ASSERT_FALSE(plain.empty());
    auto downloads = std::find(plain.begin(), plain.end(), L"打开下载文件夹");
    ASSERT_NE(downloads, plain.end());
    struct Case {
        bool move, forget;
        std::vector<std::wstring> added;  // above "打开下载文件夹"
    } cases[] = {
        {true, false, {L"使用无线连接", L"-"}},
        {false, true, {L"忘记这台手机", L"-"}},
        {true, true, {L"使用无线连接", L"忘记这台手机", L"-"}},
        {false, false, {}},
        {true, false, {L"使用无线连接", L"-"}},
    };
    for (const Case& c : cases) {
        world.wifi.move = c.move;
        world.wifi.forget = c.forget;
        std::vector<std::wstring> want(plain.begin(), plain.begin() + (downloads - plain.begin()));
        want.insert(want.end(), c.added.begin(), c.added.end());
        want.insert(want.end(), downloads, plain.end());
        EXPECT_EQ(items(), want) << c.move << c.forget;
    }

    world.wifi = {};
    SendMessageW(h, WM_COMMAND, ID_FLOAT_WIFI_MOVE, 0);
    SendMessageW(h, WM_COMMAND, ID_FLOAT_WIFI_FORGET, 0);
    EXPECT_EQ(world.Count(L"MoveToWifi") + world.Count(L"ForgetPhone"), 0) << "the menu was stale";
    world.wifi.move = true;
    SendMessageW(h, WM_COMMAND, ID_FLOAT_WIFI_MOVE, 0);
    EXPECT_EQ(world.Count(L"MoveToWifi"), 1);
    EXPECT_EQ(world.reports.back(), L"click_use_wifi");
    world.wifi = {false, true};
    SendMessageW(h, WM_COMMAND, ID_FLOAT_WIFI_FORGET, 0);
    EXPECT_EQ(world.Count(L"ForgetPhone"), 1);
    EXPECT_EQ(world.reports.back(), L"click_forget_phone");
}

// A failed move to Wi-Fi concerns the phone that is connected: its words stay while it is, and go
// when the trouble ends; the other troubles' balloons still close once a phone is connected.
TEST_F(FloatWindowTest, WifiWordsStayBesideAConnectedPhone) {
    using phone_trouble::Trouble;
    world.connected = true;
    for (Trouble t : {Trouble::WifiOff, Trouble::WifiUnreachable}) {
        SendMessageW(h, WM_PHONE_AUTH_STATE, (WPARAM)t, 0);
        ASSERT_TRUE(window->BalloonOpen());
        EXPECT_EQ(window->BalloonTitle(), UsbHintFor(t).title);
        SendMessageW(h, WM_TIMER, FLOAT_REDRAW_TIMER, 0);
        EXPECT_TRUE(window->BalloonOpen()) << (int)t;
        SendMessageW(h, WM_PHONE_AUTH_STATE, 0, 0);
        EXPECT_FALSE(window->BalloonOpen());
    }
    SendMessageW(h, WM_PHONE_AUTH_STATE, (WPARAM)Trouble::Offline, 0);
    ASSERT_TRUE(window->BalloonOpen());
    SendMessageW(h, WM_TIMER, FLOAT_REDRAW_TIMER, 0);
    EXPECT_FALSE(window->BalloonOpen());
}

TEST_F(FloatWindowTest, HideThenTheTrayShowsItAgain) {
    world.manageVisible = true;
    SendMessageW(h, WM_COMMAND, ID_FLOAT_HIDE, 0);
    EXPECT_EQ(world.reports.back(), L"click_hide_float");
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(world.Count(L"HideManage"), 1);
    SendMessageW(h, WM_FLOAT_TRAY, 0, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(window->menuOpened, 0);
}

TEST_F(FloatWindowTest, TrayRightClickOpensTheMenuAndRunsTheChoice) {
    SendMessageW(h, WM_COMMAND, ID_FLOAT_HIDE, 0);
    window->menuChoice = ID_FLOAT_OPEN_MAIN;
    SendMessageW(h, WM_FLOAT_TRAY, 0, WM_RBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(window->menuOpened, 1);
    EXPECT_TRUE(window->menuRightButton);
    ASSERT_TRUE(PumpUntil([&] { return world.Count(L"ShowMainWindow") == 1; }, kWaitMs)) << "the choice is posted";
    EXPECT_EQ(world.reports.back(), L"click_open_main_window");
    // Other mouse messages of the icon do nothing.
    SendMessageW(h, WM_FLOAT_TRAY, 0, WM_MOUSEMOVE);
    EXPECT_EQ(window->menuOpened, 1);
}

TEST_F(FloatWindowTest, RightClickOnTheWindowOpensTheMenu) {
    window->menuChoice = ID_FLOAT_SETTINGS;
    SendMessageW(h, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(world.reports.back(), L"rclick");
    EXPECT_FALSE(window->menuRightButton);
    ASSERT_TRUE(PumpUntil([&] { return world.Count(L"ShowSettings") == 1; }, kWaitMs));
    EXPECT_EQ(world.reports.back(), L"click_open_setting");
    window->menuChoice = 0;  // dismissed
    SendMessageW(h, WM_RBUTTONUP, 0, 0);
    ASSERT_TRUE(testing_support::PumpPostedSoFar());  // a choice is posted inside the call
    EXPECT_EQ(world.Count(L"ShowSettings"), 1);
}

TEST_F(FloatWindowTest, ExitEndsTheProgramAndTheWindow) {
    SendMessageW(h, WM_COMMAND, ID_FLOAT_EXIT, 0);
    EXPECT_EQ(world.reports.back(), L"click_exit");
    EXPECT_EQ(world.Count(L"EndProgram"), 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(window->TrayAdded());
}

TEST_F(FloatWindowTest, EnterAndEscapeDoNotCloseItACloseMessageEndsTheProgram) {
    SendMessageW(h, WM_COMMAND, IDOK, 0);
    SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(world.Count(L"EndProgram"), 0);
    // Closing it from outside ends the program, without a menu event.
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_EQ(world.Count(L"EndProgram"), 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(world.Reported(L"click_exit"));
}

// The desktop shell broadcasts "TaskbarCreated" when it starts again: its notification area is
// empty, and the window adds its icon once more (the null driver has no tray: the window's
// shell calls are recorded).
std::vector<DWORD> Messages(const std::vector<ShellCall>& calls) {
    std::vector<DWORD> out;
    for (const ShellCall& c : calls) out.push_back(c.message);
    return out;
}

TEST_F(FloatWindowTest, TheTrayIconComesBackWhenTheTaskbarIsMadeAgain) {
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    ASSERT_EQ(Messages(window->shellCalls), std::vector<DWORD>{NIM_ADD});
    EXPECT_TRUE(window->TrayAdded());

    struct Case {
        const char* what;
        bool addedBefore;
        bool addAnswer, modifyAnswer;
        std::vector<DWORD> calls;  // what the broadcast makes the window ask of the shell
        bool addedAfter;
    } cases[] = {
        {"the shell restarted: the icon is added again", true, true, true, {NIM_ADD}, true},
        {"no taskbar at the start, one now", false, true, true, {NIM_ADD}, true},
        {"the icon is still there (a change of scale): kept", true, false, true, {NIM_ADD, NIM_MODIFY}, true},
        {"still no taskbar", false, false, true, {NIM_ADD}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's state before the broadcast: added, or refused at its first try.
        window->shellAnswers[NIM_ADD] = c.addedBefore;
        window->shellAnswers[NIM_MODIFY] = c.addedBefore;
        SendMessageW(h, taskbarCreated, 0, 0);
        ASSERT_EQ(window->TrayAdded(), c.addedBefore);
        window->shellCalls.clear();
        window->shellAnswers[NIM_ADD] = c.addAnswer;
        window->shellAnswers[NIM_MODIFY] = c.modifyAnswer;
        // As the shell sends it: to every top-level window.
        ASSERT_TRUE(PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0));
        ASSERT_TRUE(PumpUntil([&] { return window->shellCalls.size() >= c.calls.size(); }, kWaitMs));
        ASSERT_TRUE(testing_support::PumpPostedSoFar());
        EXPECT_EQ(Messages(window->shellCalls), c.calls);
        for (const ShellCall& call : window->shellCalls) {
            EXPECT_EQ(call.hwnd, h);
            EXPECT_EQ(call.id, window->shellCalls[0].id);
            EXPECT_EQ(call.callbackMessage, (UINT)WM_FLOAT_TRAY);
            EXPECT_TRUE(call.hasIcon);
            EXPECT_EQ(call.tip, L"迷你柯维萨");
        }
        EXPECT_EQ(window->TrayAdded(), c.addedAfter);
    }

    // The icon that is there goes with the window, once.
    window->shellAnswers[NIM_ADD] = true;
    SendMessageW(h, taskbarCreated, 0, 0);
    window->shellCalls.clear();
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(Messages(window->shellCalls), std::vector<DWORD>{NIM_DELETE});
}

TEST_F(FloatWindowTest, MovingTakesTheVisibleManageWindowAlong) {
    SetWindowPos(h, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(world.Count(L"MoveManageAlong"), 0);
    world.manageVisible = true;
    SetWindowPos(h, nullptr, 320, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(world.Count(L"MoveManageAlong"), 1);
}

TEST(FloatManagePlace, BesideTheFloatWindowsCentre) {
    POINT p = ManagePlacement(RECT{1000, 50, 1070, 120});
    EXPECT_EQ(p.x, 1035 - 158);
    EXPECT_EQ(p.y, 85 + 30);
}

}  // namespace
