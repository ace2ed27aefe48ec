/*
 * Gives a dialog a hand-painted caption band in place of the system's. OnInitDialog adds a close
 * button and removes the system caption and thick frame. WM_NCCALCSIZE then reserves the 32-pixel
 * band and the 1-pixel borders, and PaintFrame fills them with the buttons' current frames and the
 * title. Hit testing reports buttons with a code the system ignores and the rest of the band as
 * caption, so dragging the band moves the window. pressed_ holds the press in progress while
 * capture lasts; a release over the same button posts its command, and the close button's command
 * ends the dialog through OnCancel.
 */
#include "wnd/general_skin_dialog.h"

#include <windowsx.h>

#include <algorithm>

#include "wnd/gdiplus_session.h"

namespace {

constexpr COLORREF kCaptionColour = RGB(0x3C, 0xA5, 0x2E);  // the program icon's green
constexpr COLORREF kTitleColour = RGB(0xFF, 0xFF, 0xFF);
constexpr LRESULT kHitCaptionButton = HTOBJECT;  // a hit code the system does nothing with

// The width is zero with no picture or no frames, which gives the button an empty rectangle that
// no point hits.
int FrameWidth(const CaptionButton& b) {
    return b.picture && b.frames > 0 ? (int)b.picture->GetWidth() / b.frames : 0;
}

}  // namespace

RECT CaptionButtonRect(const CaptionButton& b, int windowWidth) {
    int w = FrameWidth(b), h = b.picture ? (int)b.picture->GetHeight() : 0;
    // With windowWidth 400, x -5 and a 20-pixel frame, left is 375 and right is 395, in window
    // coordinates.
    int left = b.x < 1 ? windowWidth + b.x - w : b.x;
    return RECT{left, b.y, left + w, b.y + h};
}

CGeneralSkinDialog::CGeneralSkinDialog(UINT templateId) : wnd::Dialog(templateId) {
    EnsureGdiplus();
    LOGFONTW lf = {};
    lf.lfHeight = 12;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"宋体");
    captionFont_.Reset(CreateFontIndirectW(&lf));
    whiteBrush_.Reset(CreateSolidBrush(RGB(255, 255, 255)));
}

std::wstring CGeneralSkinDialog::TitleText() {
    wchar_t buf[256] = {};
    // Text past 255 characters is cut, and the zeroed buffer gives an empty title on failure.
    GetWindowTextW(GetHwnd(), buf, 256);
    return buf;
}

BOOL CGeneralSkinDialog::OnInitDialog() {
    BOOL r = wnd::Dialog::OnInitDialog();
    CaptionButton close;
    close.picture.reset(Gdiplus::Image::FromFile(L"./imgs/close.png"));
    // A picture that failed to load is dropped, so PaintFrame skips the button and its empty
    // rectangle is never hit.
    if (close.picture && close.picture->GetLastStatus() != Gdiplus::Ok) close.picture.reset();
    close.frames = 3;
    close.x = -5;
    close.y = 4;
    close.command = kSkinCloseCommand;
    buttons_.push_back(close);
    // Our own caption band replaces the system's: the look is the same on every system.
    HWND h = GetHwnd();
    SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME));
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the new band and borders take
    // effect at once.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return r;
}

void CGeneralSkinDialog::PaintFrame() {
    HWND h = GetHwnd();
    RECT wr;
    GetWindowRect(h, &wr);
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    // Band and border in one colour, leaving the client area alone.
    HBRUSH band = CreateSolidBrush(kCaptionColour);
    // Window-DC coordinates start at the window's top-left corner: the full-width band, the left
    // and right one-pixel columns, and the bottom row.
    RECT parts[] = {{0, 0, width, kCaptionHeight},
                    {0, kCaptionHeight, kBorder, height},
                    {width - kBorder, kCaptionHeight, width, height},
                    {0, height - kBorder, width, height}};
    for (RECT& r : parts) FillRect(dc, &r, band);
    DeleteObject(band);
    {
        Gdiplus::Graphics g(dc);
        for (const CaptionButton& b : buttons_) {
            if (!b.picture) continue;
            RECT r = CaptionButtonRect(b, width);
            int fw = FrameWidth(b);
            g.DrawImage(b.picture.get(), Gdiplus::Rect(r.left, r.top, fw, r.bottom - r.top), b.frame * fw, 0, fw,
                        r.bottom - r.top, Gdiplus::UnitPixel);
        }
    }
    std::wstring title = TitleText();
    RECT titleRect = {10, 13, 160, 28};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTitleColour);
    HGDIOBJ oldFont = SelectObject(dc, captionFont_.Get());
    DrawTextW(dc, title.c_str(), (int)title.size(), &titleRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    ReleaseDC(h, dc);
}

int CGeneralSkinDialog::ButtonAt(POINT screen) const {
    RECT wr;
    GetWindowRect(GetHwnd(), &wr);
    POINT p = {screen.x - wr.left, screen.y - wr.top};
    // Returns the first button hit, or -1 when there is none.
    for (size_t i = 0; i < buttons_.size(); i++) {
        RECT r = CaptionButtonRect(buttons_[i], wr.right - wr.left);
        if (PtInRect(&r, p)) return (int)i;
    }
    return -1;
}

void CGeneralSkinDialog::SetFrame(int button, int frame) {
    for (int i = 0; i < (int)buttons_.size(); i++) {
        // The frame is clamped to the strip, so frame 2 on a 2-frame strip becomes 1; every other
        // button goes to 0, and button -1 resets them all.
        int want = i == button ? std::min(frame, buttons_[i].frames - 1) : 0;
        if (buttons_[i].frame != want) {
            buttons_[i].frame = want;
            // Repaints only on a change, so repeated moves over one button draw nothing.
            PaintFrame();
        }
    }
}

BOOL CGeneralSkinDialog::OnCommand(WORD id, WORD code, HWND ctrl) {
    if (id == kSkinCloseCommand) {
        OnCancel();
        return TRUE;
    }
    return wnd::Dialog::OnCommand(id, code, ctrl);
}

INT_PTR CGeneralSkinDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    HWND h = GetHwnd();
    auto answer = [h](LRESULT r) {
        // Results go in DWLP_MSGRESULT, where the base class reads them back for these messages.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
        return TRUE;
    };
    switch (msg) {
    case WM_NCCALCSIZE: {
        // When wp is TRUE, the first rectangle of NCCALCSIZE_PARAMS holds the proposed window
        // rectangle; shrinking it leaves the client area.
        RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
        r->left += kBorder;
        r->right -= kBorder;
        r->top += kCaptionHeight;
        r->bottom -= kBorder;
        return answer(0);
    }
    case WM_NCPAINT:
        PaintFrame();
        return answer(0);
    case WM_NCACTIVATE:  // the system would draw its own caption here
        PaintFrame();
        // Answering TRUE lets the activation change go ahead without the default caption drawing.
        return answer(TRUE);
    case WM_NCHITTEST: {
        POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // Buttons are tested before the band, so clicking one does not start a drag; other points
        // get the default answer.
        if (ButtonAt(p) >= 0) return answer(kHitCaptionButton);
        RECT wr;
        GetWindowRect(h, &wr);
        if (p.y >= wr.top && p.y < wr.top + kCaptionHeight) return answer(HTCAPTION);
        return FALSE;
    }
    case WM_NCMOUSEMOVE: {
        POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (pressed_ < 0) SetFrame(ButtonAt(p), 1);
        // Leave tracking is requested on every move so that WM_NCMOUSELEAVE comes and clears the
        // hover frame.
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_NONCLIENT, h, 0};
        TrackMouseEvent(&tme);
        return FALSE;
    }
    case WM_NCMOUSELEAVE:
        if (pressed_ < 0) SetFrame(-1, 0);
        return FALSE;
    case WM_NCLBUTTONDOWN:
        if (wp == (WPARAM)kHitCaptionButton) {
            pressed_ = ButtonAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            SetFrame(pressed_, 2);
            // Capture makes later moves and the release arrive as client messages in client
            // coordinates, hence ClientToScreen below.
            SetCapture(h);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEMOVE:
        if (pressed_ >= 0) {
            POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &p);
            SetFrame(pressed_, ButtonAt(p) == pressed_ ? 2 : 0);
        }
        return FALSE;
    case WM_LBUTTONUP:
        if (pressed_ >= 0) {
            POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &p);
            int button = pressed_;
            // pressed_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it sends finds
            // no press to abandon.
            pressed_ = -1;
            ReleaseCapture();
            SetFrame(-1, 0);
            // Released over the button it was pressed on: that is a click.
            if (ButtonAt(p) == button) PostMessageW(h, WM_COMMAND, buttons_[button].command, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CAPTURECHANGED:
        // lp is the window taking capture; any other window taking it abandons the press.
        if (pressed_ >= 0 && (HWND)lp != h) {
            pressed_ = -1;
            SetFrame(-1, 0);
        }
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
        // The brush handle itself is returned, because the base class passes the procedure's own
        // value through for colour messages.
        return (INT_PTR)whiteBrush_.Get();
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
