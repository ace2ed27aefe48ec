// Dragging a page moves the installer window, and the next page opens around the new centre.
#include <gtest/gtest.h>

#include "setupwindow/band_page.h"
#include "setupwindow/page_state.h"
#include "tests/setupwindow/control_canvas.h"
#include "wnd/gdiplus_session.h"

namespace {

// The window starts at (100,100), 600x400, and the drag begins with the cursor at (200,200).
// Moving to (260,230) shifts the window by (60,30) to (160,130). The stored centre is then
// (160+300, 130+200) = (460,330).
TEST(PageDrag, DraggingMovesTheWindowAndTheNextPageFollows) {
    EnsureGdiplus();
    control_canvas::RecordingParent installer;
    HWND window = installer.Hwnd();
    SetWindowPos(window, nullptr, 100, 100, 600, 400, SWP_NOZORDER);
    HWND view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, window, nullptr, nullptr,
                                nullptr);
    SetCursorPos(200, 200);
    POINT at;
    GetCursorPos(&at);
    // The test is skipped when the cursor does not land where it was put, since the drag depends
    // on real cursor positions.
    if (at.x != 200 || at.y != 200) GTEST_SKIP() << "the cursor cannot be placed on this display";

    setupui::PageDrag drag;
    EXPECT_TRUE(drag.Handle(view, window, WM_LBUTTONDOWN));
    SetCursorPos(260, 230);
    EXPECT_TRUE(drag.Handle(view, window, WM_MOUSEMOVE));
    EXPECT_TRUE(drag.Handle(view, window, WM_LBUTTONUP));
    EXPECT_FALSE(drag.Handle(view, window, WM_MOUSEMOVE)) << "released: moving no longer drags";
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 130);
    POINT centre = GetPageState().windowCentre;
    EXPECT_EQ(centre.x, 460);
    EXPECT_EQ(centre.y, 330);

    // The progress page places the window from scratch, around that centre.
    SetWindowPos(window, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
    setupui::InstallView page(window);
    ASSERT_TRUE(page.Create(L"InstallView", 1));
    GetWindowRect(window, &r);
    EXPECT_EQ((r.left + r.right) / 2, 460);
    EXPECT_EQ((r.top + r.bottom) / 2, 330);
    EXPECT_EQ(r.right - r.left, 600);
}

}  // namespace
