/*
 * Implements owner-drawn image buttons. PngButton keeps its look flags (pressed, mouse-over,
 * focused, disabled) current from mouse, keyboard and focus messages. It uses ChooseFrame to pick
 * one frame of a horizontal strip and paints that frame and its text through a memory buffer. In
 * hover mode it sends BN_CLICKED to the parent when a press is released over it. CPngCheckButton
 * reuses that input handling, switches between two whole images, and flips its checked flag just
 * before the click notification goes out.
 */
#include "setupwindow/png_button.h"

#include <windowsx.h>

namespace setupui {

namespace {

constexpr int kDefaultFontPixels = 12;
const wchar_t kButtonClass[] = L"WTL_CPNGButton";


}  // namespace

// The flags are checked in priority order: disabled, pressed, hover, normal. Hover follows
// mouseOver in hover mode and keyboard focus otherwise. Example: frames {0, 1, -1, 3} with the
// mouse over gives hover -1, which falls back to normal 0; pressed gives 1.
int ChooseFrame(const ButtonFrames& f, const ButtonLook& look, DWORD exStyle) {
    int index;
    if (look.disabled) index = f.disabled;
    else if (look.pressed) index = f.pressed;
    else if ((exStyle & kHoverMode) ? look.mouseOver : look.focused) index = f.hover;
    else index = f.normal;
    return index == -1 ? f.normal : index;
}

PngButton::PngButton() : PngButton(kButtonClass) {}

// Owner-drawn, so the standard button never paints over our frames.
PngButton::PngButton(const wchar_t* className) : ControlWindow(className, L"BUTTON", BS_OWNERDRAW) {
    // The font may be null when neither family is installed; PaintText then draws no text.
    font_ = MakeFont(kDefaultFontPixels);
}

void PngButton::SetImages(UINT resourceId, int frameCount, int normal, int pressed, int hover, int disabled) {
    SetImages(LoadPng(resourceId), frameCount, normal, pressed, hover, disabled);
}

void PngButton::SetImages(Image strip, int frameCount, int normal, int pressed, int hover, int disabled) {
    image_ = std::move(strip);
    // Raised to at least 1 so that the width division below never divides by zero. Example: a
    // 200-pixel strip of 4 frames gives 50-pixel frames.
    frameCount_ = frameCount > 0 ? frameCount : 1;
    if (normal != -1) frames_.normal = normal;
    if (pressed != -1) frames_.pressed = pressed;
    if (hover != -1) frames_.hover = hover;
    if (disabled != -1) frames_.disabled = disabled;
    // A resize needs a window, a loaded image and kSizeToImage. The width is rounded down by
    // integer division.
    if (image_ && GetHwnd() && (exStyle_ & kSizeToImage)) {
        SetWindowPos(GetHwnd(), nullptr, 0, 0, image_->GetWidth() / frameCount_, image_->GetHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (GetHwnd()) Repaint();
}

void PngButton::SetText(const std::wstring& text) {
    text_ = text;
    if (GetHwnd()) Repaint();
}

void PngButton::SetTextColor(COLORREF color) {
    // The flag separates an explicit colour from the default, because any COLORREF, black
    // included, is a valid choice.
    hasTextColor_ = true;
    textColor_ = color;
}

void PngButton::SetBackgroundColor(COLORREF color) {
    hasBackground_ = true;
    background_ = color;
}

// Only a WTL_CPNGStatic parent is asked to paint. The viewport is shifted by the button's position
// in the parent, so the parent's own coordinates land on this buffer. Example: a button at (30,
// 40) moves the origin to (-30, -40). With any other parent the buffer keeps the screen pixels
// PaintBuffered copied in.
void PngButton::PaintParentBackground(HDC dc) {
    // Without a colour of our own, what shows around a transparent frame is the panel behind us.
    HWND parent = GetParent(GetHwnd());
    wchar_t cls[64] = L"";
    GetClassNameW(parent, cls, 64);
    if (lstrcmpW(cls, L"WTL_CPNGStatic") != 0) return;
    POINT origin = {0, 0};
    MapWindowPoints(GetHwnd(), parent, &origin, 1);
    POINT old;
    OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageW(parent, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void PngButton::Paint(HDC dc) {
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    PaintBuffered(dc, rc, [&](HDC mem) {
        // The background goes into the buffer first, so the face's transparent pixels show it.
        if (!hasBackground_) PaintParentBackground(mem);
        Gdiplus::Graphics g(mem);
        if (hasBackground_) {
            Gdiplus::SolidBrush brush(Opaque(background_));
            g.FillRectangle(&brush, 0, 0, rc.right, rc.bottom);
        }
        PaintFace(g);
    });
}

void PngButton::PaintFace(Gdiplus::Graphics& g) {
    // Read from the window at every paint rather than tracked, so WM_ENABLE only has to repaint.
    look_.disabled = !IsWindowEnabled(GetHwnd());
    if (image_) {
        int frameWidth = image_->GetWidth() / frameCount_;
        int index = ChooseFrame(frames_, look_, exStyle_);
        g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        // The source starts at index times the frame width (frame 2 of 50-pixel frames starts at x
        // = 100). The frame is drawn at its own size, not stretched to the client area.
        g.DrawImage(image_.get(), Gdiplus::Rect(0, 0, frameWidth, image_->GetHeight()), index * frameWidth, 0,
                    frameWidth, image_->GetHeight(), Gdiplus::UnitPixel);
    }
    PaintText(g, 1, 1, RGB(0, 0, 0));
}

void PngButton::PaintText(Gdiplus::Graphics& g, int x, int y, COLORREF fallback) {
    if (text_.empty() || !font_) return;
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::SolidBrush brush(Opaque(hasTextColor_ ? textColor_ : fallback));
    g.DrawString(text_.c_str(), -1, font_.get(), Gdiplus::PointF((Gdiplus::REAL)x, (Gdiplus::REAL)y), &brush);
}

// Sets pressed so that OnButtonUp treats this as a finished press, exactly like a mouse release
// over the button.
void PngButton::Click() {
    if (!IsWindowEnabled(GetHwnd())) return;
    look_.pressed = true;
    OnButtonUp();
}

void PngButton::OnButtonUp() {
    // Decided before pressed is cleared. Under capture, pressed is true only while the pointer is
    // inside, so a release outside sends nothing.
    bool fire = (exStyle_ & kHoverMode) && look_.pressed;
    look_.pressed = false;
    // captured_ is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this window.
    if (captured_) {
        captured_ = false;
        ReleaseCapture();
    }
    Repaint();
    if (fire) {
        // Sent synchronously after the repaint, so the parent's handler has run by the time this
        // returns. The parameters match a standard button's BN_CLICKED.
        SendMessageW(GetParent(GetHwnd()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(GetHwnd()), BN_CLICKED), (LPARAM)GetHwnd());
    }
}

LRESULT PngButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result;  // Paint buffers by itself
    if (PaintMessage(msg, wp, PaintTarget::kDirect, [&](HDC dc) { Paint(dc); }, &result)) return result;
    switch (msg) {
    case WM_SETCURSOR:
        // Returning TRUE stops default handling from setting the arrow cursor back.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE: {
        // While captured, pressed follows the pointer: dragging off shows the unpressed frame, and
        // dragging back shows the pressed one again.
        if (captured_) {
            RECT rc;
            GetClientRect(GetHwnd(), &rc);
            POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            bool inside = PtInRect(&rc, pt) != FALSE;
            if (inside != look_.pressed) {
                look_.pressed = inside;
                Repaint();
            }
        } else if ((exStyle_ & kHoverMode) && !look_.mouseOver) {
            // Leave tracking is asked for once per entry; WM_MOUSELEAVE clears mouseOver, so the
            // next move asks again.
            look_.mouseOver = true;
            Repaint();
            TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, GetHwnd(), 0};
            TrackMouseEvent(&tme);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        look_.mouseOver = false;
        Repaint();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Capture makes WM_LBUTTONUP arrive even when the button is released outside. A
        // double-click counts as a second press.
        SetCapture(GetHwnd());
        captured_ = true;
        look_.pressed = true;
        SetFocus(GetHwnd());
        Repaint();
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp();
        return 0;
    case WM_CAPTURECHANGED:
        captured_ = false;
        return 0;
    case BM_CLICK:  // what the keyboard and other programs use to press us
        Click();
        return 0;
    case WM_KEYUP:
        // Enter posts BM_CLICK, so the click happens when that message is handled. Releasing Space
        // only clears the pressed look.
        if (wp == VK_RETURN) PostMessageW(GetHwnd(), BM_CLICK, 0, 0);
        if (wp == VK_SPACE) {
            look_.pressed = false;
            Repaint();
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Focus changes the frame only outside hover mode (see ChooseFrame).
        look_.focused = msg == WM_SETFOCUS;
        Repaint();
        return 0;
    case WM_ENABLE:
        Repaint();
        return 0;
    // Ignored, so only this window's own handlers set the pressed look.
    case BM_SETSTATE:
        return 0;
    }
    return DefaultProc(msg, wp, lp);
}

CPngCheckButton::CPngCheckButton() : PngButton(kButtonClass) {}

void CPngCheckButton::SetImages(UINT uncheckedId, UINT checkedId) {
    SetImages(LoadPng(uncheckedId), LoadPng(checkedId));
}

void CPngCheckButton::SetImages(Image unchecked, Image checked) {
    image_ = std::move(unchecked);
    checkedImage_ = std::move(checked);
    // Each image is one whole picture, not a strip.
    frameCount_ = 1;
    if (GetHwnd()) Repaint();
}

void CPngCheckButton::SetCheck(bool checked) {
    checked_ = checked;
    // Without a window only the flag is stored. With one, the BM_SETCHECK handler stores it again
    // and repaints.
    if (GetHwnd()) SendMessageW(GetHwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CPngCheckButton::OnButtonUp() {
    // Flip first, so the parent's command handler already reads the new state.
    if (look_.pressed) {
        // Flipped only for a press completed over the control, which is the same condition under
        // which the base sends BN_CLICKED.
        checked_ = !checked_;
    }
    PngButton::OnButtonUp();
}

void CPngCheckButton::PaintFace(Gdiplus::Graphics& g) {
    Gdiplus::Bitmap* image = checked_ ? checkedImage_.get() : image_.get();
    if (image) {
        RECT rc;
        GetClientRect(GetHwnd(), &rc);
        // Centred vertically: a 14-pixel image in a 20-pixel-high client area is drawn at y = 3.
        DrawNatural(g, image, 0, (rc.bottom - (int)image->GetHeight()) / 2);
    }
    // The text starts at x = 20, to the right of the box.
    PaintText(g, 20, 0, RGB(0, 0, 0));
}

LRESULT CPngCheckButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case BM_SETCHECK:
        // Any value other than BST_CHECKED, including BST_INDETERMINATE, unchecks the box.
        checked_ = wp == BST_CHECKED;
        Repaint();
        return 0;
    case BM_GETCHECK:
        return checked_ ? BST_CHECKED : BST_UNCHECKED;
    }
    return PngButton::WindowProc(msg, wp, lp);
}

}  // namespace setupui
