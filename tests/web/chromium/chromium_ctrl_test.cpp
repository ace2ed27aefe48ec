// The page control on the Chromium engine (chosen with CHtmlCtrl::UseEngine): real Node, real Chromium,
// local pages written for each case. Pixels are read from the control's own window through
// WM_PRINTCLIENT, which paints exactly what WM_PAINT paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "tests/support/test_support.h"
#include "web/chromium_backend.h"
#include "web/chromium_engine.h"
#include "web/html_ctrl.h"
#include "wnd/dib.h"

using testing_support::BinFolder;
using testing_support::PumpUntil;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

namespace {

constexpr DWORD kWaitMs = 60000;  // the first navigation starts Node and Chromium

// A page control that records everything its owner would see.
class RecordingCtrl : public CHtmlCtrl {
  public:
    // Each vector grows in call order, so tests take a size before an action, wait for it to grow,
    // and read back() for the newest entry.
    std::vector<std::wstring> requests, filtered, errors, completed;
    std::vector<NavigationStart> starts;  // one for each filtered address
    std::wstring blockContaining;  // addresses containing this are cancelled by the filter

    // Records the failing address, then defers to CHtmlCtrl so the base reaction to the error
    // still runs; the failed-load test expects a 404.html page to follow.
    void OnNavigateError(const std::wstring& url, const std::wstring& frame, long status, bool* cancel) override {
        errors.push_back(url);
        CHtmlCtrl::OnNavigateError(url, frame, status, cancel);
    }
    // Only top-level documents are kept, so a frame finishing, like frame.html, never counts in
    // the size checks.
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override {
        if (topLevel) completed.push_back(url);
        CHtmlCtrl::OnDocumentComplete(url, topLevel);
    }

  protected:
    // Returns 1 to cancel and 0 to let the navigation go. The empty check matters: find of an
    // empty string matches at 0, so without it every address would be cancelled.
    int FilterNavigation(const std::wstring& url, const NavigationStart& start) override {
        filtered.push_back(url);
        starts.push_back(start);
        return !blockContaining.empty() && url.find(blockContaining) != std::wstring::npos ? 1 : 0;
    }
    // The request arrives without its scheme: location.href = 'app:clicked' is recorded as
    // "clicked", with non-ASCII characters percent-encoded.
    void OnAppRequest(const std::wstring& request) override { requests.push_back(request); }
};

// Each channel may differ by at most 11, so slight colour shifts in rendering still pass;
// RGB(250,3,0) is near red, RGB(240,0,0) is not.
bool Near(COLORREF a, COLORREF b) {
    return abs(GetRValue(a) - GetRValue(b)) < 12 && abs(GetGValue(a) - GetGValue(b)) < 12 &&
           abs(GetBValue(a) - GetBValue(b)) < 12;
}

// Each test gets a fresh scratch folder, a top-level STATIC window and a 300x200 RecordingCtrl in
// it on the Chromium engine; TearDown puts the system engine back for whatever runs next.
class ChromiumCtrl : public ::testing::Test {
  protected:
    void SetUp() override {
        // Chosen before Create so the control is built on Chromium; SetUp then expects Chromium's
        // view window as its child.
        CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kChromium);
        // WS_CLIPCHILDREN keeps the parent's own painting off the control's area.
        window = CreateWindowExW(0, L"STATIC", L"chromium test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 500,
                                 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ctrl.Create(RECT{0, 0, 300, 200}, window, 7));
        // Pixel, Click and the keyboard and wheel messages all target this child of the control,
        // not the control's own window.
        view = FindWindowExW(ctrl.GetHwnd(), nullptr, ChromiumBackend::kViewClass, nullptr);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // Destroying the parent also destroys the control's child windows before the member ctrl
        // goes away.
        DestroyWindow(window);
        CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kSystem);
    }

    std::wstring Page(const std::wstring& name, const std::string& html) {
        EXPECT_TRUE(WriteFileText(dir.Path() + name, html));
        return L"file://" + dir.Path() + name;
    }
    // Navigates and waits until the page (by file name) has loaded.
    bool Load(const std::wstring& url, const std::wstring& name) {
        // Counting before Navigate2 means a completion recorded earlier for the same name cannot
        // satisfy the wait.
        size_t before = ctrl.completed.size();
        ctrl.Navigate2(url);
        return WaitComplete(name, before);
    }
    // True once a completion beyond the first `after` ones exists and the newest contains name;
    // passing 0 accepts the very first load.
    bool WaitComplete(const std::wstring& name, size_t after) {
        return PumpUntil([&] {
            return ctrl.completed.size() > after && ctrl.completed.back().find(name) != std::wstring::npos;
        }, kWaitMs);
    }
    bool WaitRequest(const std::wstring& request) {
        return PumpUntil([&] {
            return std::find(ctrl.requests.begin(), ctrl.requests.end(), request) != ctrl.requests.end();
        }, kWaitMs);
    }
    // Everything the page did before this has reached the control once this returns true.
    bool Barrier() {
        // The counter makes each mark unique (barrier-1, barrier-2, ...), so a reply to an earlier
        // barrier never satisfies a later one.
        std::wstring mark = str::Format(L"barrier-%d", ++barriers);
        ctrl.RunScript(L"location.href = 'app:" + mark + L"'");
        return WaitRequest(mark);
    }
    // What the control's window shows at (x, y).
    COLORREF Pixel(int x, int y) {
        RECT rc;
        GetClientRect(view, &rc);
        void* bits = nullptr;
        // The view is printed into a 32-bit DIB of its client size, then one pixel is read from
        // the bits.
        HBITMAP dib = CreateDib32(rc.right, rc.bottom, &bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        SendMessageW(view, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
        // A point outside the client area yields 0, i.e. black; (30,30) in a 300-wide view is
        // element 30 * 300 + 30 = 9030.
        DWORD p = x < rc.right && y < rc.bottom ? ((DWORD*)bits)[y * rc.right + x] : 0;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
        // A 32-bit DIB pixel holds blue in the low byte and red in bits 16 to 23, so the bytes are
        // reordered into a COLORREF.
        return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }
    bool WaitPixel(int x, int y, COLORREF want) {
        // Painting is asynchronous, so the pixel is polled until it comes near the wanted colour.
        return PumpUntil([&] { return Near(Pixel(x, y), want); }, kWaitMs);
    }
    void Click(int x, int y, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
        // Posted rather than sent, so the move, press and release reach the view in order while
        // PumpUntil runs the message loop; passing WM_LBUTTONDBLCLK as down gives the second click
        // of a double click.
        PostMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PostMessageW(view, down, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageW(view, up, 0, MAKELPARAM(x, y));
    }

    ScratchFolder dir;
    HWND window = nullptr;
    HWND view = nullptr;
    RecordingCtrl ctrl;
    int barriers = 0;
};

// A red square at the top left, a button and a text field, on blue.
const char kDrawPage[] = R"html(<!DOCTYPE html><html><body style="margin:0;background:rgb(0,0,255)">
<div style="position:absolute;left:0;top:0;width:60px;height:60px;background:rgb(255,0,0)"></div>
<button id="b" style="position:absolute;left:100px;top:10px;width:80px;height:30px"
  onclick="location.href='app:clicked'" ondblclick="location.href='app:double-clicked'">b</button>
<input id="f" style="position:absolute;left:100px;top:100px;width:150px;height:24px">
<div style="height:3000px"></div></body></html>)html";

TEST_F(ChromiumCtrl, APageIsDrawnTakesClicksTextAndScriptAndFollowsResizes) {
    ASSERT_TRUE(Load(Page(L"draw.html", kDrawPage), L"draw.html"));
    // The red square spans 0 to 59 in both directions, so (30,30) turns red once the first frame
    // has painted.
    ASSERT_TRUE(WaitPixel(30, 30, RGB(255, 0, 0)));
    // (250,180) is inside the view but outside every element, so it shows the blue body.
    EXPECT_TRUE(Near(Pixel(250, 180), RGB(0, 0, 255)));

    Click(140, 25);  // the button
    EXPECT_TRUE(WaitRequest(L"clicked"));
    Click(140, 25, WM_LBUTTONDBLCLK, WM_LBUTTONUP);  // the second click of a double click
    EXPECT_TRUE(WaitRequest(L"double-clicked"));

    // Typed characters, a character from an input method, and Backspace.
    Click(170, 112);  // the field
    for (wchar_t c : std::wstring(L"abx")) PostMessageW(view, WM_CHAR, c, 0);
    PostMessageW(view, WM_KEYDOWN, VK_BACK, 0);
    PostMessageW(view, WM_KEYUP, VK_BACK, 0);
    // "abx" then Backspace leaves "ab"; the input-method character and "!" make "ab中!", which the
    // app: address carries as UTF-8 percent escapes.
    PostMessageW(view, WM_IME_CHAR, L'中', 0);
    PostMessageW(view, WM_CHAR, L'!', 0);
    // Makes sure every posted keystroke has been handled before the field's value is read.
    ASSERT_TRUE(Barrier());
    ctrl.RunScript(L"location.href = 'app:value=' + document.getElementById('f').value");
    EXPECT_TRUE(WaitRequest(L"value=ab%E4%B8%AD!"));

    // The wheel scrolls the page.
    POINT screen = {150, 150};
    // Wheel messages carry screen coordinates, so the view point (150,150) is converted first.
    ClientToScreen(view, &screen);
    PostMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    ASSERT_TRUE(Barrier());
    // Scrolling may settle after the barrier, so each poll asks again and only passes once a
    // report of scrolled=true has come back.
    EXPECT_TRUE(PumpUntil([&] {
        ctrl.RunScript(L"location.href = 'app:scrolled=' + (window.scrollY > 0)");
        return Barrier() && std::find(ctrl.requests.begin(), ctrl.requests.end(), L"scrolled=true") != ctrl.requests.end();
    }, kWaitMs));

    // Script changes the page.
    ctrl.RunScript(L"document.body.style.background = 'rgb(0,255,0)'; window.scrollTo(0, 0)");
    // scrollTo(0, 0) also brings the red square back to the top left for the check after the
    // resize.
    EXPECT_TRUE(WaitPixel(250, 180, RGB(0, 255, 0)));

    // A bigger control gets a bigger picture.
    EXPECT_TRUE(Near(Pixel(350, 250), RGB(255, 255, 255)) || Pixel(350, 250) == 0);
    // Before this, (350,250) lies outside the 300x200 view and reads as white or 0; at 420x300 the
    // point (400,280) is inside and must turn green.
    MoveWindow(ctrl.GetHwnd(), 0, 0, 420, 300, TRUE);
    EXPECT_TRUE(WaitPixel(400, 280, RGB(0, 255, 0)));
    EXPECT_TRUE(Near(Pixel(30, 30), RGB(255, 0, 0)));
}

TEST_F(ChromiumCtrl, AppRequestsFromLinksAndScriptTwentyInARowThenANormalLinkStillWorks) {
    std::wstring second = Page(L"second.html", "<html><body>second</body></html>");
    std::string html = R"html(<html><body style="margin:0">
<a id="app" href="app:link request" style="position:absolute;left:0;top:0;width:100px;height:30px;display:block">app</a>
<a id="next" href="second.html" style="position:absolute;left:0;top:50px;width:100px;height:30px;display:block">next</a>
<iframe src="frame.html" style="position:absolute;top:100px"></iframe>
</body></html>)html";
    Page(L"frame.html", "<html><body><script>location.href = 'app:from a frame'</script></body></html>");
    ASSERT_TRUE(Load(Page(L"first.html", html), L"first.html"));
    ASSERT_TRUE(WaitRequest(L"from a frame"));
    ctrl.requests.clear();
    std::vector<std::wstring> want;
    // Ten rounds of a link click and a script request each, twenty app: requests in all.
    for (int i = 0; i < 10; i++) {
        Click(20, 15);
        want.push_back(L"link request");
        std::wstring script = str::Format(L"script-%d", i);
        ctrl.RunScript(L"location.href = 'app:" + script + L"'");
        want.push_back(script);
    }
    ASSERT_TRUE(PumpUntil([&] { return ctrl.requests.size() >= want.size(); }, kWaitMs));
    // Clicks are posted and scripts sent at once, so the two kinds interleave as they may;
    // each kind keeps its order.
    std::vector<std::wstring> got = ctrl.requests;
    // A stable sort on the first character puts "link request" ('l') before "script-N" ('s') while
    // keeping each kind's order; "script-0, link request, script-1" becomes "link request,
    // script-0, script-1".
    std::stable_sort(got.begin(), got.end(), [](const std::wstring& a, const std::wstring& b) { return a[0] < b[0]; });
    std::stable_sort(want.begin(), want.end(), [](const std::wstring& a, const std::wstring& b) { return a[0] < b[0]; });
    EXPECT_EQ(got, want);
    // None of the twenty requests may be reported as a failed navigation.
    EXPECT_TRUE(ctrl.errors.empty());

    size_t loads = ctrl.completed.size();
    Click(20, 65);
    EXPECT_TRUE(WaitComplete(L"second.html", loads));
    // The filter saw the app: link with its scheme intact, unlike OnAppRequest.
    EXPECT_TRUE(std::find(ctrl.filtered.begin(), ctrl.filtered.end(), L"app:link request") != ctrl.filtered.end());
}

TEST_F(ChromiumCtrl, ACancelledLinkNeitherNavigatesNorShowsTheErrorPage) {
    std::string html = R"html(<html><body style="margin:0;background:rgb(255,0,0)">
<a href="http://127.0.0.1:16019/blocked/setup.exe" style="position:absolute;left:0;top:0;width:100px;height:30px;display:block">get</a>
<iframe src="http://127.0.0.1:16019/blocked/frame.html" style="position:absolute;top:100px"></iframe>
</body></html>)html";
    // Both the link and the iframe address contain /blocked/, so the filter cancels both.
    ctrl.blockContaining = L"/blocked/";
    ASSERT_TRUE(Load(Page(L"links.html", html), L"links.html"));
    Click(20, 15);
    // Waits until both blocked addresses have passed through the filter.
    ASSERT_TRUE(PumpUntil([&] {
        return std::count_if(ctrl.filtered.begin(), ctrl.filtered.end(),
                             [](const std::wstring& u) { return u.find(L"/blocked/") != std::wstring::npos; }) >= 2;
    }, kWaitMs));
    ASSERT_TRUE(Barrier());
    ctrl.RunScript(L"location.href = 'app:at=' + location.pathname.split('/').pop()");
    // Still being at links.html shows the cancelled link did not navigate.
    EXPECT_TRUE(WaitRequest(L"at=links.html"));
    EXPECT_TRUE(ctrl.errors.empty());
    EXPECT_EQ(ctrl.completed.size(), 1u);
    // (150,20) lies beside the link on the red body; red there means no error page replaced the
    // document.
    EXPECT_TRUE(Near(Pixel(150, 20), RGB(255, 0, 0)));
}

TEST_F(ChromiumCtrl, AFailedLoadShowsTheErrorPageOnce) {
    const std::wstring failing = L"http://127.0.0.1:16019/nothing-here.html";  // a port of ours nobody listens on
    ctrl.Navigate2(failing);
    // Nothing loaded before, so 0 accepts the first completion, which must be the error page.
    ASSERT_TRUE(WaitComplete(L"404.html", 0));
    ASSERT_TRUE(Barrier());
    ASSERT_EQ(ctrl.errors.size(), 1u);
    EXPECT_EQ(ctrl.errors[0], failing);
    // The control's own navigation to the error page passes through the filter exactly once.
    auto toErrorPage = std::count_if(ctrl.filtered.begin(), ctrl.filtered.end(),
                                     [](const std::wstring& u) { return u.find(L"404.html") != std::wstring::npos; });
    EXPECT_EQ(toErrorPage, 1);
    // The error page arrives as the program's own address.
    EXPECT_EQ(ctrl.completed.back().rfind(L"file:///", 0), 0u);
    // The failing address itself never counts as a completed document.
    EXPECT_EQ(ctrl.completed.size(), 1u);
}

TEST_F(ChromiumCtrl, BackForwardAndRefresh) {
    std::wstring a = Page(L"a.html", "<html><body>a</body></html>");
    std::wstring b = Page(L"b.html", "<html><body>b</body></html>");
    ASSERT_TRUE(Load(a, L"a.html"));
    ASSERT_TRUE(Load(b, L"b.html"));
    // n is retaken before each step so each wait only accepts the load that step causes.
    size_t n = ctrl.completed.size();
    ctrl.GoBack();
    ASSERT_TRUE(WaitComplete(L"a.html", n));
    n = ctrl.completed.size();
    ctrl.GoForward();
    ASSERT_TRUE(WaitComplete(L"b.html", n));
    // A refresh loads the document anew: what script left in it is gone.
    ctrl.RunScript(L"window.mark = 'kept'");
    n = ctrl.completed.size();
    ctrl.Refresh();
    ASSERT_TRUE(WaitComplete(L"b.html", n));
    // `|| 'none'` reports none when the refresh dropped window.mark.
    ctrl.RunScript(L"location.href = 'app:mark=' + (window.mark || 'none')");
    EXPECT_TRUE(WaitRequest(L"mark=none"));
}

// Whether the program's log has a line of this process containing `text`.
bool Logged(const std::string& text) {
    // Lines are matched on the "[pid:" prefix of this process, e.g. "[1234:", so other processes'
    // entries in the same log do not count; only newline-terminated lines are examined.
    std::string log = testing_support::ReadFileText(zlog::FilePath());
    std::string mine = str::FormatA("[%lu:", GetCurrentProcessId());
    for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = log.substr(pos, end - pos);
        if (line.find(mine) != std::string::npos && line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(ChromiumCtrl, KillingTheBridgeEmptiesTheControlAndTheNextNavigationBringsItBack) {
    std::wstring red = Page(L"red.html", "<html><body style='background:rgb(255,0,0)'></body></html>");
    ASSERT_TRUE(Load(red, L"red.html"));
    ASSERT_TRUE(WaitPixel(100, 100, RGB(255, 0, 0)));
    // A positive pid shows a bridge process runs for the loaded page.
    int bridge = ChromiumEngine::Get().BridgePid();
    ASSERT_GT(bridge, 0);
    std::string out;
    // The bridge is killed outright; its output is ignored and the wait is bounded at 10 seconds.
    testing_support::RunCaptured(str::Format(L"Z:\\bin\\kill -9 %d", bridge), &out, nullptr, 10000);
    EXPECT_TRUE(WaitPixel(100, 100, RGB(255, 255, 255)));
    EXPECT_TRUE(PumpUntil([] { return Logged("page engine lost"); }, kWaitMs));

    // The next navigation must start a new bridge, so its pid differs.
    ASSERT_TRUE(Load(red, L"red.html"));
    EXPECT_TRUE(WaitPixel(100, 100, RGB(255, 0, 0)));
    EXPECT_NE(ChromiumEngine::Get().BridgePid(), bridge);
}

// The link's port and token reach the bridge in its environment, which only its own user may
// read; its command line, which every user may read, holds neither.
TEST_F(ChromiumCtrl, TheBridgesCommandLineHoldsNeitherTheLinksPortNorItsToken) {
    ASSERT_TRUE(Load(Page(L"red.html", "<html><body style='background:rgb(255,0,0)'></body></html>"), L"red.html"));
    int bridge = ChromiumEngine::Get().BridgePid();
    ASSERT_GT(bridge, 0);
    // The cmdline and environ files hold NUL-separated entries; "a\0b\0" gives {"a","b"}, as the
    // loop stops at the end rather than making an empty last part.
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
            end = text.find('\0', pos);
            if (end == std::string::npos) end = text.size();
            parts.push_back(text.substr(pos, end - pos));
        }
        return parts;
    };
    std::vector<std::string> argv = split(testing_support::ReadFileText(str::Format(L"Z:\\proc\\%d\\cmdline", bridge)));
    std::vector<std::string> env = split(testing_support::ReadFileText(str::Format(L"Z:\\proc\\%d\\environ", bridge)));
    // More than one argument makes sure real arguments are examined below.
    ASSERT_GT(argv.size(), 1u);
    std::string port, token;
    for (const std::string& e : env) {
        // 18 and 19 are the prefix lengths, so substr keeps only the values.
        if (e.rfind("MINIZUM_LINK_PORT=", 0) == 0) port = e.substr(18);
        if (e.rfind("MINIZUM_LINK_TOKEN=", 0) == 0) token = e.substr(19);
    }
    EXPECT_EQ(token.size(), 32u);
    EXPECT_GT(atoi(port.c_str()), 0);
    // No argument may contain the token, equal the port, or name either option.
    for (const std::string& arg : argv) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(arg.find(token), std::string::npos);
        EXPECT_NE(arg, port);
        EXPECT_EQ(arg.find("--token"), std::string::npos);
        EXPECT_EQ(arg.find("--link-port"), std::string::npos);
    }
}

TEST_F(ChromiumCtrl, WithoutNodeTheControlStaysEmptyAndSaysWhy) {
    // Logged is checked without pumping, so the failed start happens within Navigate2; only then
    // is the variable cleared so later starts find Node again.
    SetEnvironmentVariableW(L"MINIZUM_NODE", L"Z:\\nonexistent\\node");
    ctrl.Navigate2(Page(L"red.html", "<html><body style='background:rgb(255,0,0)'></body></html>"));
    SetEnvironmentVariableW(L"MINIZUM_NODE", nullptr);
    EXPECT_TRUE(Logged("cannot start Z:\\nonexistent\\node"));
    // The view stays white while the control still reports a browser.
    EXPECT_TRUE(Near(Pixel(100, 100), RGB(255, 255, 255)));
    EXPECT_TRUE(ctrl.HasBrowser());
    // Node is back: the next navigation starts the engine.
    ASSERT_TRUE(Load(Page(L"red.html", "<html><body style='background:rgb(255,0,0)'></body></html>"), L"red.html"));
    EXPECT_TRUE(WaitPixel(100, 100, RGB(255, 0, 0)));
}

}  // namespace
