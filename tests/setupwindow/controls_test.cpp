// The drawn controls through their window messages: frames, clicks, check boxes, panels, bars.
#include <gtest/gtest.h>

#include "setupwindow/installer_window.h"
#include "setupwindow/png_button.h"
#include "setupwindow/png_progress_bar.h"
#include "setupwindow/png_static.h"
#include "tests/setupwindow/control_canvas.h"
#include "wnd/gdiplus_session.h"

namespace {

using control_canvas::Rendering;
using control_canvas::Strip;

// Pure, distinct colours let every frame or region be identified by exact comparison of one
// sampled pixel.
const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// The parent is built as a member before SetUp runs, so SetUp only has to start GDI+ and confirm
// the window exists.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGdiplus();
        ASSERT_NE(parent_.Hwnd(), nullptr);
    }
    control_canvas::RecordingParent parent_;
};

// The 30x30 size given to Create is replaced by one frame of the strip: 400 px over 4 frames gives
// 100x20.
TEST_F(Controls, FourFrameStripMakesAHundredPixelButton) {
    setupui::PngButton button;
    ASSERT_TRUE(button.Create(parent_.Hwnd(), 203, 10, 10, 30, 30));
    // The arguments after the frame count choose the frames for normal, pressed, hover and
    // disabled.
    button.SetImages(Strip({kRed, kGreen, kBlue, kYellow}, 100, 20), 4, 1, 3, 2, 0);
    RECT rc;
    GetClientRect(button.GetHwnd(), &rc);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(rc.bottom, 20);
}

TEST_F(Controls, ButtonShowsTheFrameOfItsState) {
    // normal 1 (green), pressed 3 (yellow), hover -1 (falls back to normal), disabled 0 (red)
    setupui::PngButton button;
    ASSERT_TRUE(button.Create(parent_.Hwnd(), 203, 10, 10, 100, 20));
    button.SetImages(Strip({kRed, kGreen, kBlue, kYellow}, 100, 20), 4, 1, 3, -1, 0);
    HWND h = button.GetHwnd();
    // Samples the middle of the control over a black ground, so an undrawn button would read
    // black, not a frame colour.
    EXPECT_EQ(Rendering(h, 100, 20, kBlack).At(50, 10), kGreen) << "normal";
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Rendering(h, 100, 20, kBlack).At(50, 10), kGreen) << "hover index -1 shows the normal frame";
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(Rendering(h, 100, 20, kBlack).At(50, 10), kYellow) << "pressed";
    // With the button still held, moving to x=500 leaves the control, and it shows its normal
    // frame instead of the pressed one.
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 5));
    EXPECT_EQ(Rendering(h, 100, 20, kBlack).At(50, 10), kGreen) << "dragged off while pressed";
    // The release happens away from the button, ending the press before it is disabled.
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    EnableWindow(h, FALSE);
    EXPECT_EQ(Rendering(h, 100, 20, kBlack).At(50, 10), kRed) << "disabled";
}

TEST_F(Controls, HoverFrameUnderTheMouse) {
    setupui::PngButton button;
    ASSERT_TRUE(button.Create(parent_.Hwnd(), 232, 10, 10, 100, 20));
    // Here normal is red (0), pressed blue (2), hover green (1), and there is no disabled frame
    // (-1).
    button.SetImages(Strip({kRed, kGreen, kBlue}, 100, 20), 3, 0, 2, 1, -1);
    SendMessageW(button.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Rendering(button.GetHwnd(), 100, 20, kBlack).At(50, 10), kGreen);
    // Leaving ends the hover, and the normal red frame returns.
    SendMessageW(button.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Rendering(button.GetHwnd(), 100, 20, kBlack).At(50, 10), kRed);
}

// No images are set, so this tests only the click logic: one command carrying id 207 and the
// button's own window.
TEST_F(Controls, ReleaseOverTheButtonTellsTheParentOnce) {
    setupui::PngButton button;
    ASSERT_TRUE(button.Create(parent_.Hwnd(), 207, 10, 10, 20, 20));
    HWND h = button.GetHwnd();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(parent_.commands.size(), 1u);
    EXPECT_EQ(parent_.commands[0].id, 207);
    EXPECT_EQ(parent_.commands[0].from, h);

    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(parent_.commands.size(), 1u) << "released outside: no command";

    // BM_CLICK counts as a full click on an enabled button.
    SendMessageW(h, BM_CLICK, 0, 0);
    EXPECT_EQ(parent_.commands.size(), 2u);
    EnableWindow(h, FALSE);
    SendMessageW(h, BM_CLICK, 0, 0);
    EXPECT_EQ(parent_.commands.size(), 2u) << "a disabled button does nothing";
}

// The first image is the unchecked glyph (red) and the second the checked one (green). The point
// (7,8) lies inside the 14x14 glyph.
TEST_F(Controls, CheckBoxFlipsBeforeTheParentHears) {
    setupui::CPngCheckButton box;
    ASSERT_TRUE(box.Create(parent_.Hwnd(), 205, 10, 10, 95, 16));
    box.SetImages(Strip({kRed}, 14, 14), Strip({kGreen}, 14, 14));
    box.SetCheck(true);
    EXPECT_EQ(SendMessageW(box.GetHwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Rendering(box.GetHwnd(), 95, 16, kBlack).At(7, 8), kGreen);

    // The check goes from on to off before WM_COMMAND is sent, so the parent reads unchecked while
    // handling it.
    SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0);
    ASSERT_EQ(parent_.commands.size(), 1u);
    EXPECT_FALSE(parent_.commands[0].checkedAtCommand);
    EXPECT_FALSE(box.GetCheck());
    EXPECT_EQ(Rendering(box.GetHwnd(), 95, 16, kBlack).At(7, 8), kRed);

    // A real press and release flips the box back to checked, also before the parent hears.
    SendMessageW(box.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(box.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_EQ(parent_.commands.size(), 2u);
    EXPECT_TRUE(parent_.commands[1].checkedAtCommand);
}

// The button's parent is the panel, yet the command reaches the top window, so the panel forwards
// its children's WM_COMMAND. The panel also paints its own grey over the black capture ground.
TEST_F(Controls, PanelPassesItsChildrensCommandsUp) {
    setupui::PngStatic panel;
    ASSERT_TRUE(panel.Create(parent_.Hwnd(), 210, 0, 100, 600, 150));
    panel.SetBackgroundColor(RGB(242, 242, 242));
    setupui::PngButton button;
    ASSERT_TRUE(button.Create(panel.GetHwnd(), 203, 416, 36, 20, 20));
    SendMessageW(button.GetHwnd(), BM_CLICK, 0, 0);
    ASSERT_EQ(parent_.commands.size(), 1u);
    EXPECT_EQ(parent_.commands[0].id, 203);
    EXPECT_EQ(Rendering(panel.GetHwnd(), 600, 150, kBlack).At(5, 5), RGB(242, 242, 242));
}

// Where the button's picture is transparent, the panel's blue shows through, not the capture's
// black ground.
TEST_F(Controls, ButtonWithoutColourShowsThePanelBehindIt) {
    setupui::PngStatic panel;
    ASSERT_TRUE(panel.Create(parent_.Hwnd(), 204, 0, 0, 200, 100));
    panel.SetBackgroundColor(kBlue);
    setupui::PngButton close;
    ASSERT_TRUE(close.Create(panel.GetHwnd(), 215, 10, 10, 16, 16));
    // A transparent frame with one opaque pixel column.
    auto image = std::make_unique<Gdiplus::Bitmap>(16, 16, PixelFormat32bppARGB);
    image->SetPixel(8, 8, Gdiplus::Color(255, 255, 255, 255));
    close.SetImages(std::move(image), 1, 0, -1, -1, -1);
    Rendering r(close.GetHwnd(), 16, 16, kBlack);
    EXPECT_EQ(r.At(2, 2), kBlue);
    EXPECT_EQ(r.At(8, 8), kWhite);
}

// Images are given as track left, middle and right, then fill left, middle and right. With 7 px
// caps on a 400 px bar, the inner width is 400-7-7 = 386.
class ProgressBar : public Controls {
  protected:
    // Fill: left 7 px red, middle green, right 7 px blue; track right 7 px: inner width 386.
    void Build(int pos, int minimum = 0, int maximum = 1000) {
        ASSERT_TRUE(bar_.Create(parent_.Hwnd(), 1, 100, 40, 400, 14));
        setupui::Image images[6] = {Strip({kYellow}, 7, 14), Strip({kYellow}, 1, 14), Strip({kYellow}, 7, 14),
                                    Strip({kRed}, 7, 14),    Strip({kGreen}, 1, 14),  Strip({kBlue}, 7, 14)};
        bar_.SetImages(images);
        bar_.SetRange(minimum, maximum);
        bar_.SetPos(pos);
    }
    // The first x of the right fill cap, or -1.
    int RightCapStart() {
        Rendering r(bar_.GetHwnd(), 400, 14, kWhite);
        for (int x = 0; x < 400; ++x)
            if (r.At(x, 7) == kBlue) return x;
        return -1;
    }
    setupui::CPNGProgressBar bar_;
};

TEST_F(ProgressBar, HalfwayFillsHalfTheInnerWidth) {
    Build(500);
    // Position 500 of 0..1000 fills 386/2 = 193 px after the 7 px left cap, so the right cap
    // starts at x=200.
    EXPECT_EQ(RightCapStart(), 7 + 193);
    Rendering r(bar_.GetHwnd(), 400, 14, kWhite);
    EXPECT_EQ(r.At(3, 7), kRed);
    EXPECT_EQ(r.At(150, 7), kGreen);
    // The white ground shows there because a WM_PRINTCLIENT capture draws no track.
    EXPECT_EQ(r.At(250, 7), kWhite) << "past the fill the track shows (here: nothing drawn)";
}

TEST_F(ProgressBar, BeyondTheRangeFillsAllOfIt) {
    Build(1200);
    // 1200 is past the maximum and is treated as full: 7+386 puts the right cap at x=393, ending
    // exactly at x=399.
    EXPECT_EQ(RightCapStart(), 7 + 386);
}

TEST_F(ProgressBar, EmptyRangeFillsNothing) {
    Build(5, 5, 5);
    // With minimum equal to maximum there is no span to divide, so the fill is empty and the right
    // cap sits right after the left one.
    EXPECT_EQ(RightCapStart(), 7);
}

TEST_F(ProgressBar, TrackIsTheBackground) {
    Build(0);
    // Capturing WM_ERASEBKGND draws only the track, so yellow appears in the left cap, the middle
    // and the right cap alike.
    Rendering r(bar_.GetHwnd(), 400, 14, kWhite, WM_ERASEBKGND);
    EXPECT_EQ(r.At(3, 7), kYellow);
    EXPECT_EQ(r.At(200, 7), kYellow);
    EXPECT_EQ(r.At(396, 7), kYellow);
}

// Each position is scaled to thousandths of its range. For 0..30000 at 7500: 7500*1000/30000 =
// 250. A position at the low end gives 0, and an empty range such as 7..7 or 0..0 gives 0.
TEST(InstallerProgress, MapsTheInstallersRangeToThousandths) {
    struct Case {
        int low, high, pos, shown;
    } cases[] = {{0, 100, 50, 500}, {0, 30000, 30000, 1000}, {0, 30000, 7500, 250}, {100, 200, 100, 0},
                 {7, 7, 7, 0},      {0, 0, 12, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(setupui::ProgressPermille(c.low, c.high, c.pos), c.shown) << c.low << ".." << c.high << "@" << c.pos;
    }
}

TEST(InstallerWindow, PreparationDropsTheCaptionKeepsTheRest) {
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME. Only the WS_DLGFRAME half is removed, so
    // the thin border stays, and the clipping, system menu and box styles are added.
    DWORD prepared = setupui::PreparedStyle(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EXPECT_FALSE(prepared & WS_DLGFRAME);
    DWORD wanted = WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU |
                   WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    EXPECT_EQ(prepared, wanted);
    // Running the style through a second time must return it unchanged.
    EXPECT_EQ(setupui::PreparedStyle(prepared), prepared) << "a second preparation changes nothing";
}

}  // namespace
