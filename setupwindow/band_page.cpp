/*
 * Builds the two pages shown over the setup program's own window. On creation a page centres the
 * installer window around the shared window centre, fills the installer's client area, and adds
 * the top picture with its minimise and close buttons plus the grey band, then calls the virtual
 * OnCreate so each view can put its controls into the band. InstallView mirrors the installer's
 * own progress bar on a 10 ms timer. FinishView turns button commands into the finish callback, a
 * minimise or the end of the page. Mouse dragging is tried before any other message on both pages.
 */
#include "setupwindow/band_page.h"

#include <commctrl.h>

#include "setupwindow/nsis_plugin.h"
#include "setupwindow/page_state.h"
#include "setupwindow/resource.h"
#include "setupwindow/welcome_layout.h"

namespace setupui {

namespace {
// Both views register and create their windows under this one class name.
const wchar_t kPageClass[] = L"ZUMSetupPage";
// The top picture and the band stack to the full page height: 322 + 78 = 400.
constexpr int kTopHeight = 322, kBandHeight = 78;
}  // namespace

// The page window goes before the controls it holds: its messages must not reach them half gone.
BandPage::~BandPage() { DetachAndDestroy(); }

bool BandPage::Create(const wchar_t* name, int id) {
    wnd::WindowClass cls;
    cls.name = kPageClass;
    cls.instance = ResourceModule();
    cls.cursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.background = (HBRUSH)GetStockObject(WHITE_BRUSH);
    RegisterWindowClass(cls);
    return CreateHwnd(0, kPageClass, name, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kPageWidth, kPageHeight,
                      installer_, (HMENU)(INT_PTR)id, ResourceModule());
}

LRESULT BandPage::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // A press, move or release the drag consumes returns 0 here, so it never reaches the switch or
    // DefaultProc.
    if (drag_.Handle(GetHwnd(), installer_, msg)) return 0;
    switch (msg) {
    case WM_CREATE: {
        // The installer is placed first so that GetClientRect reads its final client size, which
        // the page then fills exactly.
        PlaceCentred(installer_, PageCentre(), kPageWidth, kPageHeight);
        RECT rc;
        GetClientRect(installer_, &rc);
        MoveWindow(GetHwnd(), 0, 0, rc.right, rc.bottom, FALSE);
        top_.Create(GetHwnd(), IDC_TOP_PICTURE, 0, 0, kPageWidth, kTopHeight);
        top_.SetImage(IDP_PROGRESS_TOP);
        // The buttons are children of the top picture, 16 x 16 at x 559 and 578, near the right
        // edge of the 600-wide page.
        minimize_.Create(top_.GetHwnd(), IDC_MINIMIZE, 559, 6, 16, 16);
        minimize_.SetImages(IDP_MINIMIZE, 1, 0, -1, -1, -1);
        close_.Create(top_.GetHwnd(), IDC_CLOSE, 578, 6, 16, 16);
        close_.SetImages(IDP_CLOSE, 1, 0, -1, -1, -1);
        band_.Create(GetHwnd(), IDC_BOTTOM_PANEL, 0, kTopHeight, kPageWidth, kBandHeight);
        band_.SetBackgroundColor(RGB(242, 242, 242));
        // Runs last, so a view's OnCreate can rely on Band() already being a window.
        OnCreate();
        return 0;
    }
    }
    return DefaultProc(msg, wp, lp);
}

void InstallView::OnCreate() {
    // Our bar sits in the band at (100, 40), 400 x 14, with identifier -1.
    bar_.Create(Band(), -1, 100, 40, 400, 14);
    // 0..1000 matches the thousandths that ProgressPermille returns.
    bar_.SetRange(0, 1000);
    bar_.SetImages(IDP_TRACK_LEFT, IDP_TRACK_MIDDLE, IDP_TRACK_RIGHT, IDP_FILL_LEFT, IDP_FILL_MIDDLE, IDP_FILL_RIGHT);
    // May still be null if the installer's inner page is not there yet; Poll keeps looking.
    installerBar_ = FindInstallerProgressBar(installer_);
    SetTimer(GetHwnd(), kPollTimer, 10, nullptr);
}

void InstallView::Poll() {
    // Retried on every tick until the installer's bar is found; until then the tick does nothing.
    if (!installerBar_) installerBar_ = FindInstallerProgressBar(installer_);
    if (!installerBar_) return;
    PBRANGE range = {};
    SendMessageW(installerBar_, PBM_GETRANGE, FALSE, (LPARAM)&range);
    int pos = (int)SendMessageW(installerBar_, PBM_GETPOS, 0, 0);
    // For example a range of 0..30000 at position 7500 gives 250.
    int value = ProgressPermille(range.iLow, range.iHigh, pos);
    // An unchanged value skips the repaint, so most 10 ms ticks cost only two messages.
    if (value == shown_) return;
    shown_ = value;
    bar_.SetPos(value);
    bar_.RepaintNow();
}

LRESULT InstallView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The poll timer is handled before the base class sees the message.
    if (msg == WM_TIMER && wp == kPollTimer) {
        Poll();
        return 0;
    }
    // Minimise and close do nothing on this page: the installation is running.
    if (msg == WM_COMMAND) return 0;
    return BandPage::WindowProc(msg, wp, lp);
}

void FinishView::OnCreate() {
    finish_.Create(Band(), IDC_FINISH, 243, 21, 114, 36);
    finish_.SetImages(IDP_FINISH, 3, 0, 2, 1, -1);
    SetFocus(finish_.GetHwnd());
}

LRESULT FinishView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND) return BandPage::WindowProc(msg, wp, lp);
    PageState& state = GetPageState();
    switch (LOWORD(wp)) {
    case IDC_FINISH:
        // RunInstallerFunction ignores an address of 0 or less, so running is cleared even when no
        // finish function was set.
        nsis::RunInstallerFunction(state.finishCallback);
        state.running = false;
        break;
    case IDC_MINIMIZE:
        ShowWindow(installer_, SW_MINIMIZE);
        break;
    case IDC_CLOSE:
        // Close clears running without calling the finish function.
        state.running = false;
        break;
    }
    return 0;
}

}  // namespace setupui
