// The page control's rules, driven the way the browser engine drives them, with a stand-in
// engine that records what the control asks of it; and the control on the real engine.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/strings.h"
#include "tests/support/test_support.h"
#include "web/html_ctrl.h"
#include "web/web_browser_host.h"
#include "tests/support/ui_test_resources.h"

using testing_support::BinFolder;
using testing_support::PumpUntil;

namespace {

struct EngineLog {
    std::vector<std::wstring> navigations;
    std::vector<std::wstring> scripts;
    bool destroyed = false;
    bool resized = false;
};
EngineLog* engineLog = nullptr;

class RecordingEngine : public BrowserBackend {
  public:
    ~RecordingEngine() override { engineLog->destroyed = true; }
    bool Navigate(const std::wstring& url) override {
        engineLog->navigations.push_back(url);
        return true;
    }
    bool RunScript(const std::wstring& script) override {
        engineLog->scripts.push_back(script);
        return true;
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    void Resize(const RECT&) override { engineLog->resized = true; }
};

std::unique_ptr<BrowserBackend> MakeRecordingEngine(HWND, BrowserEvents*) {
    return std::make_unique<RecordingEngine>();
}

// A page control that records what reaches its subclass hooks.
class RecordingCtrl : public CHtmlCtrl {
  public:
    int filterResult = 0;
    std::vector<std::wstring> requests;
    std::vector<std::wstring> filtered;
    std::vector<NavigationStart> starts;  // what the filter was told, one for each address

  protected:
    int FilterNavigation(const std::wstring& url, const NavigationStart& start) override {
        filtered.push_back(url);
        starts.push_back(start);
        return filterResult;
    }
    void OnAppRequest(const std::wstring& request) override { requests.push_back(request); }
};

// A dialog from a test template, created modeless and destroyed with the test.
class TestDialog {
  public:
    explicit TestDialog(UINT id) {
        hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), nullptr, Proc, 0);
    }
    ~TestDialog() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    HWND hwnd;

  private:
    static INT_PTR CALLBACK Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
};

class HtmlCtrlWithEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        engineLog = &log;
        CHtmlCtrl::SetBackendFactory(MakeRecordingEngine);
        ASSERT_TRUE(ctrl.Create(RECT{0, 0, 100, 100}, dialog.hwnd, 5));
    }
    void TearDown() override { CHtmlCtrl::SetBackendFactory(nullptr); }
    bool Before(const std::wstring& url) {
        bool cancel = false;
        ctrl.OnBeforeNavigate(url, &cancel);
        return cancel;
    }
    bool Error(const std::wstring& url) {
        bool cancel = false;
        ctrl.OnNavigateError(url, L"", 0x800C0005, &cancel);
        return cancel;
    }

    EngineLog log;  // members go in reverse order: the control before the log it writes to
    TestDialog dialog{IDD_TEST_PLACEHOLDER};
    RecordingCtrl ctrl;
};

}  // namespace

TEST_F(HtmlCtrlWithEngine, AppAddressesBecomeRequestsAndEveryAddressMeetsTheFilter) {
    struct Case {
        const wchar_t* url;
        int filterResult;
        bool cancelled;
        const wchar_t* request;  // null: none
    } cases[] = {
        {L"app:download_pause:1", 0, true, L"download_pause:1"},
        {L"APP:download_pause:1", 0, true, L"download_pause:1"},
        {L"aPp:", 0, true, L""},
        {L"app:name=%E4%BD%A0 b#x", 0, true, L"name=%E4%BD%A0 b#x"},  // as the page wrote it
        {L"http://127.0.0.1/page.html", 0, false, nullptr},
        {L"apple:x", 0, false, nullptr},
        {L"app", 0, false, nullptr},
        {L" app:x", 0, false, nullptr},
        {L"http://127.0.0.1/blocked", 1, true, nullptr},
        {L"http://127.0.0.1/two", 2, false, nullptr},  // only 1 cancels
        {L"app:x", 2, true, L"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ctrl.requests.clear();
        ctrl.filtered.clear();
        ctrl.filterResult = c.filterResult;
        EXPECT_EQ(Before(c.url), c.cancelled);
        ASSERT_EQ(ctrl.requests.size(), c.request ? 1u : 0u);
        if (c.request) EXPECT_EQ(ctrl.requests[0], c.request);
        ASSERT_EQ(ctrl.filtered.size(), 1u);  // the whole address, "app:" ones too
        EXPECT_EQ(ctrl.filtered[0], c.url);
    }
    EXPECT_TRUE(log.navigations.empty());
}

// The control's clock, set by the test.
ULONGLONG fakeNow = 0;
ULONGLONG FakeClock() { return fakeNow; }

TEST(HtmlCtrl, AClickOrEnterStartsANavigationOnlyWithinOneSecond) {
    struct Case {
        ULONGLONG inputAt, now;
        bool started;
    } cases[] = {
        {0, 500, false},        // no input yet
        {5000, 5000, true},     // at once
        {5000, 6000, true},     // a second later
        {5000, 6001, false},    // too late
        {5000, 4999, false},    // input after the navigation
        {1, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputAt << " -> " << c.now);
        EXPECT_EQ(CHtmlCtrl::InputStartedNavigation(c.inputAt, c.now), c.started);
    }
}

// An engine that cannot tell who started a navigation (the system's): the control's own rule,
// fed by real window messages taken off the queue, with the clock set by the test.
TEST_F(HtmlCtrlWithEngine, WithAnEngineThatCannotTellOnlyAClickOrEnterInTheControlWithinOneSecondCounts) {
    CHtmlCtrl::SetClock(FakeClock);
    // The engine's own window inside the control, where its clicks land.
    HWND inner = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, ctrl.GetHwnd(), nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    HWND elsewhere = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog.hwnd, nullptr,
                                     nullptr, nullptr);
    auto input = [](HWND to, UINT msg, WPARAM wp) {
        PostMessageW(to, msg, wp, 0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    };
    using By = NavigationStart::By;
    struct Case {
        const char* what;
        HWND to;  // null: no input
        UINT msg;
        WPARAM wp;
        ULONGLONG after;  // ms from the input to the navigation
        By said, judged;
    } cases[] = {
        {"a click in the engine's window, 900 ms before", inner, WM_LBUTTONUP, 0, 900, By::Unknown, By::User},
        {"a click on the control itself, exactly 1 s before", ctrl.GetHwnd(), WM_LBUTTONUP, 0, 1000, By::Unknown, By::User},
        {"a click 1001 ms before", inner, WM_LBUTTONUP, 0, 1001, By::Unknown, By::Page},
        {"a click 5 s before (a timer after it)", inner, WM_LBUTTONUP, 0, 5000, By::Unknown, By::Page},
        {"Enter, 200 ms before", inner, WM_KEYDOWN, VK_RETURN, 200, By::Unknown, By::User},
        {"another key", inner, WM_KEYDOWN, VK_SPACE, 200, By::Unknown, By::Page},
        {"a mouse move", inner, WM_MOUSEMOVE, 0, 200, By::Unknown, By::Page},
        {"a click outside the control", elsewhere, WM_LBUTTONUP, 0, 100, By::Unknown, By::Page},
        {"an engine that saw nobody click, after a click", inner, WM_LBUTTONUP, 0, 100, By::Page, By::Page},
        {"an engine that saw a click, with no input here", nullptr, 0, 0, 100, By::User, By::User},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeNow += 100000;  // every case far from the last one's input
        if (c.to) input(c.to, c.msg, c.wp);
        fakeNow += c.after;
        ctrl.starts.clear();
        bool cancel = false;
        ctrl.OnBeforeNavigate(L"http://127.0.0.1/dl/a.apk?content-type=application", NavigationStart{c.said, L""}, &cancel);
        ASSERT_EQ(ctrl.starts.size(), 1u);
        EXPECT_EQ(ctrl.starts[0].by, c.judged);
        if (c.judged == By::Page && c.said == By::Unknown) EXPECT_EQ(ctrl.starts[0].why.rfind(L"not user initiated", 0), 0u);
    }
    CHtmlCtrl::SetClock(nullptr);
}

TEST_F(HtmlCtrlWithEngine, FailedNavigationGoesToTheErrorPageOncePerChain) {
    const std::wstring errorPage = L"file://" + BinFolder() + L"template\\404.html";
    EXPECT_EQ(CHtmlCtrl::ErrorPageAddress(), errorPage);

    ctrl.Navigate2(L"http://127.0.0.1:1/start");
    EXPECT_TRUE(Error(L"http://127.0.0.1:1/start"));  // the engine's own page suppressed
    ASSERT_EQ(log.navigations.size(), 2u);
    EXPECT_EQ(log.navigations[1], errorPage);

    // The error page fails as well: no second redirect, the engine shows its own page.
    EXPECT_FALSE(Error(errorPage));
    EXPECT_FALSE(Error(L"http://127.0.0.1:1/frame"));
    EXPECT_EQ(log.navigations.size(), 2u);

    // A frame finishing does not end the chain; the page finishing does.
    ctrl.OnDocumentComplete(L"http://127.0.0.1:1/frame", false);
    EXPECT_FALSE(Error(L"http://127.0.0.1:1/frame2"));
    ctrl.OnDocumentComplete(errorPage, true);
    EXPECT_TRUE(Error(L"http://127.0.0.1:1/next"));
    EXPECT_EQ(log.navigations.size(), 3u);

    // A navigation the owner asks for starts a new chain even if the last never completed.
    ctrl.Navigate2(L"http://127.0.0.1:1/again");
    EXPECT_TRUE(Error(L"http://127.0.0.1:1/again"));
    ASSERT_EQ(log.navigations.size(), 5u);
    EXPECT_EQ(log.navigations[4], errorPage);
}

TEST_F(HtmlCtrlWithEngine, ScriptsNavigationAndSizeReachTheEngineAndDestroyReleasesIt) {
    ctrl.RunScript(L"HideSpin();");
    ctrl.Navigate2(L"file://C:\\x.html");
    EXPECT_EQ(log.scripts, std::vector<std::wstring>{L"HideSpin();"});
    EXPECT_EQ(log.navigations, std::vector<std::wstring>{L"file://C:\\x.html"});
    SetWindowPos(ctrl.GetHwnd(), nullptr, 0, 0, 50, 60, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_TRUE(log.resized);

    DestroyWindow(dialog.hwnd);  // the control's window goes with its dialog, the object stays
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(ctrl.GetHwnd(), nullptr);
    EXPECT_FALSE(ctrl.HasBrowser());
    ctrl.RunScript(L"x();");  // harmless after the window is gone
    ctrl.Navigate2(L"about:blank");
    EXPECT_EQ(log.scripts.size(), 1u);
}

TEST(HtmlCtrl, ReplacesItsPlaceholderKeepingRectangleAndId) {
    TestDialog dialog(IDD_TEST_PLACEHOLDER);
    ASSERT_NE(dialog.hwnd, nullptr);
    for (int id : {IDC_TEST_PLACEHOLDER, -1}) {
        SCOPED_TRACE(id);
        HWND placeholder = GetDlgItem(dialog.hwnd, id);
        ASSERT_NE(placeholder, nullptr);
        RECT want;
        GetWindowRect(placeholder, &want);
        MapWindowPoints(nullptr, dialog.hwnd, (POINT*)&want, 2);

        RecordingCtrl ctrl;
        ASSERT_TRUE(ctrl.CreateFromPlaceholder(id, dialog.hwnd));
        EXPECT_FALSE(IsWindow(placeholder));
        EXPECT_EQ(GetDlgItem(dialog.hwnd, id), ctrl.GetHwnd());
        RECT got;
        GetWindowRect(ctrl.GetHwnd(), &got);
        MapWindowPoints(nullptr, dialog.hwnd, (POINT*)&got, 2);
        EXPECT_TRUE(EqualRect(&got, &want));
        LONG style = GetWindowLongW(ctrl.GetHwnd(), GWL_STYLE);
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(SendMessageW(ctrl.GetHwnd(), WM_MOUSEACTIVATE, (WPARAM)dialog.hwnd,
                               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), MA_ACTIVATE);
    }
    RecordingCtrl none;
    EXPECT_FALSE(none.CreateFromPlaceholder(4242, dialog.hwnd));
    EXPECT_EQ(none.GetHwnd(), nullptr);
}

// The system's engine under Wine: made without Gecko it cannot render, but the control must be
// made, take navigations, raise before-navigate for them and fail soft.
TEST(HtmlCtrl, OnTheSystemEngineNavigationsRaiseBeforeNavigateAndScriptsFailSoft) {
    TestDialog dialog(IDD_TEST_PLACEHOLDER);
    RecordingCtrl ctrl;
    ASSERT_TRUE(ctrl.CreateFromPlaceholder(IDC_TEST_PLACEHOLDER, dialog.hwnd));
    ctrl.RunScript(L"document.title = 'x';");  // no document yet: nothing, and no crash
    if (!ctrl.HasBrowser()) GTEST_SKIP() << "the system's WebBrowser object cannot be made here";

    ctrl.Navigate2(L"APP:hello%20there");
    ASSERT_TRUE(PumpUntil([&] { return !ctrl.requests.empty(); }, 10000));
    EXPECT_EQ(ctrl.requests[0], L"hello%20there");
    ASSERT_FALSE(ctrl.filtered.empty());
    EXPECT_EQ(ctrl.filtered[0], L"APP:hello%20there");

    ctrl.filterResult = 1;
    ctrl.Navigate2(L"http://127.0.0.1:9/blocked");
    ASSERT_TRUE(PumpUntil([&] { return ctrl.filtered.size() >= 2; }, 10000));
    EXPECT_EQ(ctrl.filtered[1], L"http://127.0.0.1:9/blocked");
    EXPECT_EQ(ctrl.requests.size(), 1u) << "a filtered address is no request of the page";
    // A script the engine cannot run is dropped, and the control goes on serving the page.
    ctrl.RunScript(L"document.title = 'x';");
    ctrl.Navigate2(L"app:after%20the%20script");
    ASSERT_TRUE(PumpUntil([&] { return ctrl.requests.size() >= 2; }, 10000));
    EXPECT_EQ(ctrl.requests[1], L"after%20the%20script");
}

// A loopback port that nobody listens on (bound, then let go).
static int ClosedLoopbackPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    bind(s, (sockaddr*)&addr, sizeof(addr));
    getsockname(s, (sockaddr*)&addr, &len);
    closesocket(s);
    return ntohs(addr.sin_port);
}

// Under Wine the error page cannot render either, so this is the endless-redirect case: the
// failing page goes to the error page once, the error page fails, and it stops there.
TEST(HtmlCtrl, OnTheSystemEngineAFailingErrorPageIsNotRetried) {
    TestDialog dialog(IDD_TEST_PLACEHOLDER);
    struct ErrorCounter : RecordingCtrl {
        int errors = 0;
        void OnNavigateError(const std::wstring& url, const std::wstring& frame, long status, bool* cancel) override {
            if (++errors > 5) return;  // a loop: fail the test instead of spinning
            RecordingCtrl::OnNavigateError(url, frame, status, cancel);
        }
    } ctrl;
    ASSERT_TRUE(ctrl.CreateFromPlaceholder(IDC_TEST_PLACEHOLDER, dialog.hwnd));
    if (!ctrl.HasBrowser()) GTEST_SKIP() << "the system's WebBrowser object cannot be made here";
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()) + L"/missing";
    ctrl.Navigate2(url);
    // The page fails, then the error page: a second redirect would be asked for in that
    // failure's handler, and shows as a second navigation to the error page.
    ASSERT_TRUE(PumpUntil([&] { return ctrl.errors >= 2; }, 20000));
    ASSERT_TRUE(testing_support::PumpPostedSoFar());
    EXPECT_EQ(ctrl.errors, 2);
    int toErrorPage = 0;
    for (const std::wstring& f : ctrl.filtered) toErrorPage += str::EndsWith(f, L"template\\404.html");
    EXPECT_EQ(toErrorPage, 1);
    EXPECT_EQ(ctrl.filtered.front(), url);
}
