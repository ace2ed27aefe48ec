// The page area's own glue: delayed navigation, browser events, wheel scrolling, blank painting.
// The browser itself cannot render here, so its part is played by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setupwindow/html_container.h"
#include "tests/setupwindow/control_canvas.h"
#include "tests/support/test_support.h"

namespace {

// Navigate is overridden to record the address and report success, so the container's timing and
// event logic run without a real page load.
class RecordingContainer : public setupui::CQDHtmlContainerWindow {
  public:
    std::vector<std::wstring> navigations;

  protected:
    bool Navigate(const std::wstring& address) override {
        navigations.push_back(address);
        return true;
    }
};

// The area is created as child 218 at (0,250), 600x160. The browser host window must exist as soon
// as Create returns.
class HtmlContainer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(area_.Create(parent_.Hwnd(), 218, 0, 250, 600, 160));
        ASSERT_NE(area_.Host(), nullptr);
    }
    control_canvas::RecordingParent parent_;
    RecordingContainer area_;
};

TEST_F(HtmlContainer, HostIsHiddenAndAreaWhiteUntilAPageArrives) {
    // The host is child 6 of the ATL ActiveX host class, and it starts hidden.
    EXPECT_EQ(GetDlgCtrlID(area_.Host()), 6);
    wchar_t cls[32];
    GetClassNameW(area_.Host(), cls, 32);
    EXPECT_STREQ(cls, L"AtlAxWin90");
    auto shown = [&] { return (GetWindowLongPtrW(area_.Host(), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_FALSE(shown());
    // Over a black ground, the area paints itself white while no page is shown.
    control_canvas::Rendering blank(area_.GetHwnd(), 600, 160, RGB(0, 0, 0));
    EXPECT_EQ(blank.At(300, 80), RGB(255, 255, 255));

    // Playing the browser's NavigateComplete2 event by hand, with no arguments, is enough to show
    // the host.
    area_.OnBrowserEvent(setupui::CQDHtmlContainerWindow::kNavigateComplete2, nullptr);
    EXPECT_TRUE(shown());
}

// SetAddress returns before navigating; of two addresses set before the timer fires, only the
// later one is loaded. PumpUntil dispatches messages for up to 5000 ms until the navigation is
// seen.
TEST_F(HtmlContainer, OnlyTheNewestAddressIsVisitedAfterTheDelay) {
    area_.SetAddress(L"C:\\first.html");
    area_.SetAddress(L"C:\\agreement.html");
    EXPECT_TRUE(area_.navigations.empty()) << "navigation waits for the timer";
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !area_.navigations.empty(); }, 5000));
    EXPECT_EQ(area_.navigations, std::vector<std::wstring>{L"C:\\agreement.html"});
    // No second tick can come: the timer is gone (killing it again finds none).
    EXPECT_FALSE(KillTimer(area_.GetHwnd(), setupui::CQDHtmlContainerWindow::kNavigateTimer));
}

// A NewWindow3 event is handed to the user's browser through the opener, and the container must
// cancel the new window and keep its current page.
TEST_F(HtmlContainer, NewWindowLinksGoToTheUsersBrowser) {
    std::vector<std::wstring> opened;
    // The opener stands for launching the user's browser and only records the address.
    area_.SetExternalOpener([&](const std::wstring& url) { opened.push_back(url); });
    area_.SetAddress(L"C:\\agreement.html");

    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Reading from the last argument, the list is the new-window pointer, the Cancel flag, the
    // flags, the referring page and the requested address.
    VARIANT args[5];
    for (VARIANT& v : args) VariantInit(&v);
    args[0].vt = VT_BSTR;  // arguments arrive last first
    args[0].bstrVal = SysAllocString(L"https://example.invalid/terms");
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(L"C:\\agreement.html");
    args[2].vt = VT_I4;
    args[3].vt = VT_BYREF | VT_BOOL;
    args[3].pboolVal = &cancel;
    args[4].vt = VT_BYREF | VT_DISPATCH;
    IDispatch* newBrowser = nullptr;
    args[4].ppdispVal = &newBrowser;
    DISPPARAMS params = {args, nullptr, 5, 0};
    area_.OnBrowserEvent(setupui::CQDHtmlContainerWindow::kNewWindow3, &params);
    // The strings are freed before the check, so the recorded address must be the handler's own
    // copy.
    SysFreeString(args[0].bstrVal);
    SysFreeString(args[1].bstrVal);

    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.invalid/terms"});
    EXPECT_EQ(cancel, VARIANT_TRUE) << "no second browser window";
    EXPECT_EQ(area_.Address(), L"C:\\agreement.html") << "the area keeps its page";
}

// Stand-ins for the browser's own windows, recording the scrolling they are asked for.
std::vector<WPARAM> g_scrolls;
// Records the scroll code in the low word, so the test sees SB_LINEDOWN or SB_LINEUP whichever
// browser window received it.
LRESULT CALLBACK ServerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_VSCROLL) g_scrolls.push_back(LOWORD(wp));
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The browser's three window class names are registered with the recording procedure. A repeat
// registration in a later test fails only because the class already exists.
void RegisterBrowserWindowClasses() {
    for (const wchar_t* name : {L"Shell Embedding", L"Shell DocObject View", L"Internet Explorer_Server"}) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ServerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        RegisterClassW(&wc);
    }
}

// The full nesting is built: host, then Shell Embedding, Shell DocObject View and Internet
// Explorer_Server. One notch down (-120) must produce one SB_LINEDOWN, and one notch up (+120) one
// SB_LINEUP.
TEST_F(HtmlContainer, WheelScrollsTheDocumentALineAtATime) {
    RegisterBrowserWindowClasses();
    HWND embedding = CreateWindowExW(0, L"Shell Embedding", L"", WS_CHILD, 0, 0, 600, 160, area_.Host(), nullptr,
                                     nullptr, nullptr);
    HWND view = CreateWindowExW(0, L"Shell DocObject View", L"", WS_CHILD, 0, 0, 600, 160, embedding, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(CreateWindowExW(0, L"Internet Explorer_Server", L"", WS_CHILD, 0, 0, 600, 160, view, nullptr, nullptr,
                              nullptr),
              nullptr);
    g_scrolls.clear();
    // Casting through short and WORD packs the negative delta into the high word, where the wheel
    // delta is read from.
    SendMessageW(area_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0);
    SendMessageW(area_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(g_scrolls, (std::vector<WPARAM>{SB_LINEDOWN, SB_LINEUP}));
}

TEST_F(HtmlContainer, WheelWithoutADocumentIsHarmless) {
    // Before the browser made its windows, and while it has only its outer one: the wheel is used
    // up here, and no window of the browser is asked to scroll.
    RegisterBrowserWindowClasses();
    g_scrolls.clear();
    // With no browser windows, the area still reports the wheel handled (0).
    EXPECT_EQ(SendMessageW(area_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0), 0);
    HWND embedding = CreateWindowExW(0, L"Shell Embedding", L"", WS_CHILD, 0, 0, 600, 160, area_.Host(), nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(embedding, nullptr);
    // With only the outer Shell Embedding window present, the wheel is likewise used up and
    // nothing is asked to scroll.
    EXPECT_EQ(SendMessageW(area_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0), 0);
    EXPECT_TRUE(g_scrolls.empty());
    EXPECT_TRUE(IsWindow(area_.GetHwnd()));
}

}  // namespace
