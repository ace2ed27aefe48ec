/*
 * Implements PngStatic, a panel that paints an optional solid colour, its picture at natural size
 * from the top-left corner, and one line of text at (1, 1). It forwards child notifications to its
 * own parent, so controls placed inside the panel still reach the page.
 */
#include "setupwindow/png_static.h"

namespace setupui {

namespace {
constexpr int kDefaultFontPixels = 12;
}

bool IsChildNotification(UINT msg) {
    // The two ranges are the owner-draw and item messages (WM_DRAWITEM to WM_CHARTOITEM) and all
    // the WM_CTLCOLOR messages.
    return msg == WM_COMMAND || msg == WM_NOTIFY || (msg >= WM_DRAWITEM && msg <= WM_CHARTOITEM) ||
           msg == WM_COMPAREITEM || msg == WM_HSCROLL || msg == WM_VSCROLL ||
           (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_PARENTNOTIFY;
}

PngStatic::PngStatic() : ControlWindow(L"WTL_CPNGStatic", L"STATIC") { font_ = MakeFont(kDefaultFontPixels); }

void PngStatic::SetImage(UINT resourceId) { SetImage(LoadPng(resourceId)); }

void PngStatic::SetImage(Image image) {
    image_ = std::move(image);
    if (GetHwnd()) Repaint();
}

void PngStatic::SetBackgroundColor(COLORREF color) {
    hasBackground_ = true;
    background_ = color;
}

// The font becomes null when neither family is installed, and Paint then skips the text.
void PngStatic::SetFontSize(int pixels) { font_ = MakeFont(pixels); }
// There is no repaint here; the colour takes effect at the next paint.
void PngStatic::SetTextColor(COLORREF color) { textColor_ = color; }

void PngStatic::SetText(const std::wstring& text) {
    text_ = text;
    if (GetHwnd()) Repaint();
}

void PngStatic::Paint(HDC dc) {
    // The layers are painted in order: background, then picture, then text on top.
    Gdiplus::Graphics g(dc);
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    if (hasBackground_) {
        Gdiplus::SolidBrush brush(Opaque(background_));
        g.FillRectangle(&brush, 0, 0, rc.right, rc.bottom);
    }
    DrawNatural(g, image_.get(), 0, 0);
    if (!text_.empty() && font_) {
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        Gdiplus::SolidBrush brush(Opaque(textColor_));
        g.DrawString(text_.c_str(), -1, font_.get(), Gdiplus::PointF(1, 1), &brush);
    }
}

LRESULT PngStatic::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Checked before painting and default handling, and the parent's result is returned unchanged.
    // A WM_CTLCOLOR brush or a WM_NOTIFY reply therefore comes from the page, not from the panel.
    if (IsChildNotification(msg)) return SendMessageW(GetParent(GetHwnd()), msg, wp, lp);
    LRESULT result;
    if (PaintMessage(msg, wp, PaintTarget::kBuffered, [&](HDC dc) { Paint(dc); }, &result)) return result;
    return DefaultProc(msg, wp, lp);
}

}  // namespace setupui
