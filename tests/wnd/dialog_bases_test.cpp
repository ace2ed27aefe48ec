// The three dialog bases, the balloon tip and the skin engine's leave-alone list, on real windows.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "wnd/balloon_tip.h"
#include "wnd/general_skin_dialog.h"
#include "wnd/skin_list.h"
#include "wnd/standard_dialog.h"
#include "wnd/translucent_dialog.h"
#include "tests/support/ui_test_resources.h"

using testing_support::PumpUntil;
using testing_support::ScratchFolder;

namespace {

// The face picture's size. Every size and position check on the translucent window is measured
// against it.
constexpr int kFaceW = 40, kFaceH = 30;
// The colour key of the carried page. Its background brush must be this colour, so the layered
// window shows the carrier through it.
constexpr COLORREF kKey = RGB(0, 255, 0);

// Queries the encoder list size first, then fills a buffer of that size. It returns false when
// there are no encoders or the second call fails.
bool PngEncoder(CLSID* clsid) {
    UINT n = 0, bytes = 0;
    Gdiplus::GetImageEncodersSize(&n, &bytes);
    std::vector<BYTE> buf(bytes);
    auto* codecs = (Gdiplus::ImageCodecInfo*)buf.data();
    if (!bytes || Gdiplus::GetImageEncoders(n, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < n; i++) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) return *clsid = codecs[i].Clsid, true;
    }
    return false;
}

// The face: left half opaque red, top right half-transparent blue, bottom right transparent.
std::wstring WriteFacePng(const ScratchFolder& folder) {
    Gdiplus::Bitmap bmp(kFaceW, kFaceH, PixelFormat32bppARGB);
    for (int y = 0; y < kFaceH; y++) {
        for (int x = 0; x < kFaceW; x++) {
            // Worked example: (17,25) has x below 20 and is opaque red. (30,5) has y below 15 and
            // is blue at alpha 128. (30,25) is fully transparent.
            Gdiplus::Color c = x < 20 ? Gdiplus::Color(255, 255, 0, 0)
                               : y < 15 ? Gdiplus::Color(128, 0, 0, 255)
                                        : Gdiplus::Color(0, 0, 0, 0);
            bmp.SetPixel(x, y, c);
        }
    }
    CLSID png;
    std::wstring path = folder.Path() + L"face.png";
    // An empty path means the PNG could not be written. The fixture's SetUp fails on it.
    if (!PngEncoder(&png) || bmp.Save(path.c_str(), &png, nullptr) != Gdiplus::Ok) return L"";
    return path;
}

// A render child that fills one square and counts its RenderTo calls, so the tests can tell which
// children were drawn and how often.
class Square : public IRenderChild {
  public:
    Square(int x, int y, int size, Gdiplus::Color colour, bool visible)
        : x_(x), y_(y), size_(size), colour_(colour), visible_(visible) {}
    bool IsRenderVisible() const override { return visible_; }
    void RenderTo(Gdiplus::Graphics& g) override {
        renders++;
        Gdiplus::SolidBrush brush(colour_);
        g.FillRectangle(&brush, x_, y_, size_, size_);
    }
    int renders = 0;

  private:
    int x_, y_, size_;
    Gdiplus::Color colour_;
    bool visible_;
};

class PageDialog : public CStandardDialog {
  public:
    PageDialog() : CStandardDialog(IDD_TEST_CARRIED, kKey) {}
    // The page's own size, 120 by 90. The carrier must restore it even after the page is resized
    // directly.
    RECT SizeRect() const override { return RECT{0, 0, 120, 90}; }
    // The page's offset from the carrier. A carrier moved to (100,80) must place the page at
    // (110,97).
    POINT Offset() const override { return POINT{10, 17}; }
};

class Shell : public CTranslucentDialog {
  public:
    // With carry set to false, no page is made, so face and window tests run on the carrier alone.
    explicit Shell(const std::wstring& face, bool carry = true)
        : CTranslucentDialog(IDD_TEST_SHELL, face), carry_(carry) {}
    using CTranslucentDialog::DrawFace;
    int cancels = 0;

  protected:
    CStandardDialog* CreateCarriedDialog() override { return carry_ ? new PageDialog() : nullptr; }
    // Counts cancels before the base runs, so a test can wait for the close that the dialog posts.
    void OnCancel() override {
        cancels++;
        CTranslucentDialog::OnCancel();
    }

  private:
    bool carry_;
};

class DialogBases : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test writes a fresh face PNG into its own scratch folder.
        face = WriteFacePng(folder);
        ASSERT_FALSE(face.empty()) << "cannot write the PNG fixture";
    }
    ScratchFolder folder;
    std::wstring face;
};

// The result is in screen coordinates.
RECT WindowRect(HWND h) {
    RECT rc;
    GetWindowRect(h, &rc);
    return rc;
}

}  // namespace

TEST_F(DialogBases, FaceKeepsThePicturesAlphaAndDrawsVisibleChildrenInOrder) {
    Shell shell(face, false);
    Square first(0, 0, 10, Gdiplus::Color(255, 0, 255, 0), true);
    Square second(5, 5, 10, Gdiplus::Color(255, 255, 255, 255), true);
    // This child covers the whole face in opaque black, so any pixel still transparent shows it
    // was skipped.
    Square hidden(0, 0, kFaceW, Gdiplus::Color(255, 0, 0, 0), false);
    shell.AddRenderChild(&first);
    shell.AddRenderChild(&second);
    shell.AddRenderChild(&hidden);
    FaceBitmap bitmap(kFaceW, kFaceH);
    ASSERT_TRUE(bitmap.Valid());
    shell.DrawFace(bitmap);

    struct {
        int x, y;
        // The squares overlap from 5 to 10. (7,7) lies in both and must be white, the colour of
        // the later child. (12,12) lies only in the second.
        DWORD argb;  // premultiplied
    } pixels[] = {
        {2, 2, 0xFF00FF00},    // first child over the picture
        {7, 7, 0xFFFFFFFF},    // the second child drawn after the first
        {12, 12, 0xFFFFFFFF},
        {17, 25, 0xFFFF0000},  // the picture: opaque red
        {30, 25, 0x00000000},  // transparent; the hidden child drew nothing
    };
    for (auto& p : pixels) EXPECT_EQ(bitmap.Pixel(p.x, p.y), p.argb) << p.x << "," << p.y;
    DWORD half = bitmap.Pixel(30, 5);  // half-transparent blue, premultiplied
    // Premultiplied blue at alpha 128 gives 255 × 128 / 255 ≈ 128 in both the alpha and blue
    // bytes. The tolerance of 2 allows for rounding.
    EXPECT_NEAR((int)(half >> 24), 128, 2);
    EXPECT_NEAR((int)(half & 0xFF), 128, 2);
    // The red and green bytes must stay 0.
    EXPECT_EQ(half & 0x00FFFF00, 0u);
    EXPECT_EQ(hidden.renders, 0);
}

TEST_F(DialogBases, TranslucentWindowTakesThePicturesSizeCentredWithoutCaption) {
    Shell shell(face, false);
    ASSERT_TRUE(shell.Create(nullptr));
    HWND h = shell.GetHwnd();
    RECT rc = WindowRect(h), work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(rc.right - rc.left, kFaceW);
    EXPECT_EQ(rc.bottom - rc.top, kFaceH);
    // The window is centred in the work area. For a work area 1920 wide starting at 0, left is
    // (1920 − 40) / 2 = 940.
    EXPECT_EQ(rc.left, work.left + (work.right - work.left - kFaceW) / 2);
    EXPECT_EQ(rc.top, work.top + (work.bottom - work.top - kFaceH) / 2);
    LONG style = GetWindowLongW(h, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_NE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    // The erase message returns 1, reporting the background as handled.
    EXPECT_EQ(SendMessageW(h, WM_ERASEBKGND, (WPARAM)GetDC(h), 0), 1);

    Square child(0, 0, 4, Gdiplus::Color(255, 1, 2, 3), true);
    shell.AddRenderChild(&child);
    shell.OnRenderRequest();
    EXPECT_EQ(child.renders, 1);
    // While redraw is suspended, render requests draw nothing, and the count stays at 1 until it
    // is resumed.
    shell.SuspendRedraw(true);
    shell.OnRenderRequest();
    EXPECT_EQ(child.renders, 1);
    shell.SuspendRedraw(false);
    shell.OnRenderRequest();
    EXPECT_EQ(child.renders, 2);
}

TEST_F(DialogBases, CarriedDialogIsKeyedAndFollowsShowMoveAndSize) {
    Shell shell(face);
    ASSERT_TRUE(shell.Create(nullptr));
    CStandardDialog* page = shell.CarriedDialog();
    ASSERT_NE(page, nullptr);
    // The page window is created on the carrier's first show, not in Create.
    EXPECT_EQ(page->GetHwnd(), nullptr);  // made when first shown

    ShowWindow(shell.GetHwnd(), SW_SHOW);
    HWND p = page->GetHwnd();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsWindowVisible(p));
    EXPECT_EQ(GetWindow(p, GW_OWNER), shell.GetHwnd());
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(p, &key, &alpha, &flags));
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(flags & LWA_COLORKEY, (DWORD)LWA_COLORKEY);
    // The dialog background brush is the key colour, so the whole background is keyed out.
    HBRUSH bg = (HBRUSH)SendMessageW(p, WM_CTLCOLORDLG, (WPARAM)GetDC(p), (LPARAM)p);
    LOGBRUSH lb = {};
    ASSERT_TRUE(GetObjectW(bg, sizeof(lb), &lb));
    EXPECT_EQ(lb.lbColor, kKey);

    struct {
        int x, y;
    } moves[] = {{100, 80}, {-20, 300}, {3, 4}};
    for (auto& m : moves) {
        SetWindowPos(shell.GetHwnd(), nullptr, m.x, m.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rc = WindowRect(p);
        EXPECT_EQ(rc.left, m.x + 10);
        EXPECT_EQ(rc.top, m.y + 17);
        EXPECT_EQ(rc.right - rc.left, 120);
        EXPECT_EQ(rc.bottom - rc.top, 90);
    }
    // The page is shrunk directly, then the carrier is resized by one pixel so that its size
    // handling runs again.
    SetWindowPos(p, nullptr, 0, 0, 5, 5, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(shell.GetHwnd(), nullptr, 0, 0, kFaceW + 1, kFaceH, SWP_NOMOVE | SWP_NOZORDER);
    RECT rc = WindowRect(p);
    EXPECT_EQ(rc.right - rc.left, 120);  // sizing the carrier gives the page its own size again

    ShowWindow(shell.GetHwnd(), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(p));
    ShowWindow(shell.GetHwnd(), SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(p));

    // OK in the page closes the carrier first, then the page.
    SendMessageW(p, WM_COMMAND, IDOK, 0);
    // The cancel is posted, not sent, so the queue is pumped until it arrives or 3 seconds pass.
    EXPECT_TRUE(PumpUntil([&] { return shell.cancels == 1; }, 3000));  // the dialog posts its cancel
    EXPECT_EQ(page->GetHwnd(), nullptr);
}

namespace {

class SkinDialog : public CGeneralSkinDialog {
  public:
    SkinDialog() : CGeneralSkinDialog(IDD_TEST_SKIN) {}
    int cancels = 0;

  protected:
    void OnCancel() override {
        cancels++;
        CGeneralSkinDialog::OnCancel();
    }
};

}  // namespace

TEST(GeneralSkinDialog, PaintedCaptionWithACloseButtonThatClicks) {
    SkinDialog dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    HWND h = dlg.GetHwnd();
    EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & WS_CAPTION, 0);
    RECT wr = WindowRect(h);
    POINT origin = {0, 0};
    ClientToScreen(h, &origin);
    // With no system caption, the client area begins kCaptionHeight below the window top. That
    // strip is the caption the dialog paints itself.
    EXPECT_EQ(origin.y - wr.top, CGeneralSkinDialog::kCaptionHeight);

    ASSERT_EQ(dlg.Buttons().size(), 1u);
    const CaptionButton& close = dlg.Buttons()[0];
    ASSERT_TRUE(close.picture) << "imgs/close.png beside the program";
    EXPECT_EQ(close.command, kSkinCloseCommand);
    // The rectangle is relative to the window, given its width: 5 pixels in from the right edge
    // and 4 down from the top.
    RECT br = CaptionButtonRect(close, wr.right - wr.left);
    EXPECT_EQ(br.right, wr.right - wr.left - 5);
    EXPECT_EQ(br.top, 4);
    // The button picture holds three frames side by side, so one frame is a third of its width.
    // Frame 2 is the pressed one.
    EXPECT_EQ(br.right - br.left, (LONG)close.picture->GetWidth() / 3);

    POINT onButton = {wr.left + (br.left + br.right) / 2, wr.top + (br.top + br.bottom) / 2};
    POINT onCaption = {wr.left + 40, wr.top + 10};
    // WM_NCHITTEST takes screen coordinates, so both points are built from the window rectangle.
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(onButton.x, onButton.y)), HTOBJECT);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(onCaption.x, onCaption.y)), HTCAPTION);

    // Pressed: frame 2; released elsewhere: no click.
    SendMessageW(h, WM_NCLBUTTONDOWN, HTOBJECT, MAKELPARAM(onButton.x, onButton.y));
    EXPECT_EQ(dlg.Buttons()[0].frame, 2);
    // (5,5) is in client coordinates and lies off the button, so releasing there must not click.
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(dlg.Buttons()[0].frame, 0);
    // Everything already posted is processed, so a wrongly posted command would have shown up as a
    // cancel.
    ASSERT_TRUE(testing_support::PumpPostedSoFar());  // a click posts its command inside the call
    EXPECT_EQ(dlg.cancels, 0);

    // Pressed and released on the button: command 1224, which closes.
    SendMessageW(h, WM_NCLBUTTONDOWN, HTOBJECT, MAKELPARAM(onButton.x, onButton.y));
    POINT up = onButton;
    // WM_LBUTTONUP takes client coordinates, so the button's centre is converted before the
    // release.
    ScreenToClient(h, &up);
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    EXPECT_TRUE(PumpUntil([&] { return dlg.cancels == 1; }, 3000));
    EXPECT_EQ(dlg.GetHwnd(), nullptr);
}

TEST(GeneralSkinDialog, StaticAndDialogBackgroundsAreWhite) {
    SkinDialog dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    for (UINT msg : {WM_CTLCOLORSTATIC, WM_CTLCOLORDLG}) {
        HDC dc = GetDC(dlg.GetHwnd());
        HBRUSH b = (HBRUSH)SendMessageW(dlg.GetHwnd(), msg, (WPARAM)dc, (LPARAM)GetDlgItem(dlg.GetHwnd(), IDC_TEST_TEXT));
        ReleaseDC(dlg.GetHwnd(), dc);
        LOGBRUSH lb = {};
        // The message number goes into the failure output, so a failure shows which of the two
        // messages returned the wrong brush.
        ASSERT_TRUE(GetObjectW(b, sizeof(lb), &lb)) << msg;
        EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
    }
}

TEST(BalloonTip, OpensWithTitleReplacesAndClosesOnce) {
    SkinDialog owner;
    ASSERT_TRUE(owner.Create(nullptr));
    BalloonTip tip;
    // Closing when nothing is open must do nothing.
    tip.Close();  // none open: nothing happens
    EXPECT_FALSE(tip.IsOpen());

    ASSERT_TRUE(tip.Open(owner.GetHwnd(), POINT{200, 150}, L"请使用 USB 线连接手机 ", L" "));
    HWND first = tip.Window();
    ASSERT_TRUE(IsWindow(first));
    EXPECT_EQ(SendMessageW(first, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[64] = {};
    TOOLINFOW ti = {sizeof(ti)};
    ti.hwnd = owner.GetHwnd();
    // The tool is looked up by the owner window as both its window and its id, the only tool the
    // count above allows.
    ti.uId = (UINT_PTR)owner.GetHwnd();
    ti.lpszText = text;
    // The wParam is the buffer size in characters, matching the 64-element array.
    SendMessageW(first, TTM_GETTEXTW, 64, (LPARAM)&ti);
    EXPECT_STREQ(text, L" ");
    EXPECT_NE(GetWindowLongW(first, GWL_STYLE) & TTS_BALLOON, 0);

    ASSERT_TRUE(tip.Open(owner.GetHwnd(), POINT{10, 10}, L"second", L"text"));
    // A second Open destroys the first balloon before making the new one.
    EXPECT_FALSE(IsWindow(first));  // one balloon at a time
    HWND second = tip.Window();
    tip.Close();
    EXPECT_FALSE(tip.IsOpen());
    EXPECT_FALSE(IsWindow(second));
    // Closing twice must do nothing.
    tip.Close();
}

TEST(SkinList, RemembersLiveWindowsOnly) {
    SkinDialog a, b;
    ASSERT_TRUE(a.Create(nullptr));
    ASSERT_TRUE(b.Create(nullptr));
    skin::LeaveAlone(a.GetHwnd());
    // A null window is ignored, and the check below confirms it is never reported as left alone.
    skin::LeaveAlone(nullptr);
    EXPECT_TRUE(skin::IsLeftAlone(a.GetHwnd()));
    EXPECT_FALSE(skin::IsLeftAlone(b.GetHwnd()));
    EXPECT_FALSE(skin::IsLeftAlone(nullptr));
    HWND gone = a.GetHwnd();
    a.DestroyWindow();
    // A destroyed window drops out of the list, even though its handle value was once added.
    EXPECT_FALSE(skin::IsLeftAlone(gone));
}
