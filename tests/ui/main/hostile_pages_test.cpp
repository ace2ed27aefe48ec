// Pages that try to start a catalogue download with nobody's click, on the real page engine:
// the catalogue's page control runs on real Node and Chromium and reports to the real main
// window, whose manage window (on a recording engine) would start the download. The pages are
// the hostile_pages folder, served over HTTP by the fixture's server; clicks are window messages
// to the control, which the engine passes to Chromium as input events, as a user's would be.
#include <gtest/gtest.h>

#include <string>

#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "tests/ui/recording_engine.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "transfer/download_window_controller.h"
#include "web/chromium_backend.h"
#include "ui/main/main_dlg.h"
#include "ui/manage/manage_dlg_shell.h"
#include "tests/ui/window_test_support.h"

using testing_support::LogHasLine;
using testing_support::PumpUntil;

namespace {

constexpr DWORD kWaitMs = 60000;  // the first navigation starts Node and Chromium

// The catalogue's page control, recording the pages it finished loading.
class ContentCtrl : public CContentHtmlCtrl {
  public:
    using CContentHtmlCtrl::CContentHtmlCtrl;
    std::vector<std::wstring> completed, frames;
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override {
        (topLevel ? completed : frames).push_back(url);
        CContentHtmlCtrl::OnDocumentComplete(url, topLevel);
    }
};

class HostilePages : public ::testing::Test {
  protected:
    void SetUp() override {
        port = testservers::Port(HOSTILE_PAGES_STATE, "pages");
        ASSERT_GT(port, 0) << "the hostile pages' server is not running";
        ASSERT_TRUE(dlg.Create(nullptr));
        manage.ManageDlg()->SetFloatWindow(floatWindow.hwnd);
        ASSERT_TRUE(manage.Create(nullptr));
        dlg.SetManageWindow(&manage);
        // Only this control is on Chromium; the windows' own pages stay on the recording engine.
        CHtmlCtrl::SetBackendFactory(ChromiumBackend::Make);
        window = CreateWindowExW(0, L"STATIC", L"hostile pages", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 500,
                                 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(content.Create(RECT{0, 0, 400, 300}, window, 7));
        CHtmlCtrl::SetBackendFactory(nullptr);
        view = FindWindowExW(content.GetHwnd(), nullptr, ChromiumBackend::kViewClass, nullptr);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    std::wstring Page(const wchar_t* name) { return L"http://127.0.0.1:" + std::to_wstring(port) + L"/" + name; }
    bool Load(const wchar_t* name) {
        size_t before = content.completed.size();
        content.Navigate2(Page(name));
        return PumpUntil([&] {
            return content.completed.size() > before && content.completed.back().find(name) != std::wstring::npos;
        }, kWaitMs);
    }
    void Click(int x, int y) {
        PostMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    static bool Refused(const std::string& name) {
        return LogHasLine("refused: catalogue download", "name=" + name + "&") &&
               LogHasLine("name=" + name + "&", "not user initiated");
    }

    RecordingEngines engines;
    EventLog events;
    testing_support::ScratchFolder downloads;
    StandInWindow floatWindow{RECT{600, 500, 700, 560}};
    USBConnectionHelper monitor;  // this test's own, with no phone
    CManageDlgShell manage{&monitor, downloads.Path()};
    CMinizumDlg* cell = &dlg;
    CMinizumDlg dlg{&cell, &monitor};
    ContentCtrl content{&cell};
    HWND window = nullptr;
    HWND view = nullptr;
    int port = 0;
};

TEST_F(HostilePages, DownloadsNobodyClickedAreRefusedAndLoggedAndARealClickStillDownloads) {
    struct Case {
        const wchar_t* page;
        const char* name;  // the case's download link names it so
        const wchar_t* frame;  // a frame to wait for before the click; null: none
        POINT click;       // a real click at this point after the load; x < 0: none
        bool download;
    } cases[] = {
        {L"script.html", "by-script", nullptr, {-1, -1}, false},
        {L"timer.html", "by-timer", nullptr, {-1, -1}, false},
        {L"timer_after_click.html", "by-timer-after-click", nullptr, {50, 15}, false},
        {L"cross_origin_top.html", "from-cross-origin-frame", L"cross_origin_frame.html", {100, 50}, false},
        {L"click.html", "clicked", nullptr, {50, 15}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t items = manage.Controller()->ItemCount();
        if (c.click.x >= 0) {
            ASSERT_TRUE(Load(c.page));  // what is clicked is there
        } else {
            content.Navigate2(Page(c.page));  // it leaves (or tries to) while it loads
        }
        if (c.frame) {
            ASSERT_TRUE(PumpUntil([&] {
                return !content.frames.empty() && content.frames.back().find(c.frame) != std::wstring::npos;
            }, kWaitMs));
        }
        if (c.click.x >= 0) Click(c.click.x, c.click.y);
        if (c.download) {
            ASSERT_TRUE(PumpUntil([&] { return manage.Controller()->ItemCount() > items; }, kWaitMs));
            EXPECT_FALSE(Refused(c.name));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return Refused(c.name); }, kWaitMs)) << "no refusal logged";
            EXPECT_EQ(manage.Controller()->ItemCount(), items) << "a download started";
        }
    }

    // A script call of the program's own that clicks the link is nobody's click either.
    size_t items = manage.Controller()->ItemCount();
    ASSERT_TRUE(Load(L"click.html"));
    content.RunScript(L"var a = document.getElementById('dl'); a.href = a.href.replace('name=clicked', "
                      L"'name=by-program-script'); a.click();");
    ASSERT_TRUE(PumpUntil([&] { return Refused("by-program-script"); }, kWaitMs)) << "no refusal logged";
    EXPECT_EQ(manage.Controller()->ItemCount(), items);
}

}  // namespace
