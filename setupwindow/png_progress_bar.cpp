/*
 * Draws a progress bar from six pictures. PaintTrack puts the track's end pieces at the control's
 * edges and stretches its middle between them. PaintFill places the fill's left cap, a middle
 * stretched to FilledLength pixels, and the right cap just after it. SetRange and SetPos only
 * store values, so a caller must repaint, for example with RepaintNow, to show a change.
 */
#include "setupwindow/png_progress_bar.h"

namespace setupui {

int FilledLength(int minimum, int maximum, int pos, int innerWidth) {
    if (innerWidth <= 0 || maximum == minimum) return 0;
    // The product is computed in 64 bits so it cannot overflow. Example: range 0..100, pos 37,
    // inner 300 gives 37 * 300 / 100 = 111. A position below the range gives 0; one above it gives
    // innerWidth.
    long long f = (long long)(pos - minimum) * innerWidth / (maximum - minimum);
    return (int)std::max(0LL, std::min<long long>(f, innerWidth));
}

CPNGProgressBar::CPNGProgressBar() : ControlWindow(L"WTL_CPNGProgressBar", L"STATIC", 0xB) {}

void CPNGProgressBar::SetImages(UINT tl, UINT tm, UINT tr, UINT fl, UINT fm, UINT fr) {
    // A missing resource becomes null. The track tolerates missing pieces, but the fill needs all
    // three.
    Image images[6] = {LoadPng(tl), LoadPng(tm), LoadPng(tr), LoadPng(fl), LoadPng(fm), LoadPng(fr)};
    SetImages(images);
}

void CPNGProgressBar::SetImages(Image images[6]) {
    for (int i = 0; i < 6; ++i) images_[i] = std::move(images[i]);
    if (GetHwnd()) Repaint();
}

void CPNGProgressBar::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

void CPNGProgressBar::SetPos(int pos) { pos_ = pos; }

void CPNGProgressBar::RepaintNow() {
    InvalidateRect(GetHwnd(), nullptr, TRUE);
    UpdateWindow(GetHwnd());
}

void CPNGProgressBar::PaintTrack(HDC dc) {
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    Gdiplus::Graphics g(dc);
    Gdiplus::Bitmap* left = images_[kTrackLeft].get();
    Gdiplus::Bitmap* right = images_[kTrackRight].get();
    // A missing end piece counts as 0 pixels wide.
    int lw = left ? left->GetWidth() : 0, rw = right ? right->GetWidth() : 0;
    DrawNatural(g, left, 0, 0);
    DrawNatural(g, right, rc.right - rw, 0);
    Gdiplus::Bitmap* middle = images_[kTrackMiddle].get();
    int gap = rc.right - lw - rw;
    // The middle is drawn only when there is room between the ends, and at its own height.
    if (middle && gap > 0) DrawStretched(g, middle, lw, 0, gap, middle->GetHeight());
}

void CPNGProgressBar::PaintFill(HDC dc) {
    Gdiplus::Bitmap* left = images_[kFillLeft].get();
    Gdiplus::Bitmap* middle = images_[kFillMiddle].get();
    Gdiplus::Bitmap* right = images_[kFillRight].get();
    if (!left || !middle || !right) return;
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    // The room the fill middle may grow into. Example: a 300-pixel client with a 6-pixel fill cap
    // and a 6-pixel track end gives 288; at 50% the fill is 144 pixels and the right cap starts at
    // x = 150.
    int inner = rc.right - (int)left->GetWidth() - (images_[kTrackRight] ? (int)images_[kTrackRight]->GetWidth() : 0);
    if (inner <= 0) return;
    int f = FilledLength(minimum_, maximum_, pos_, inner);
    Gdiplus::Graphics g(dc);
    int lw = left->GetWidth();
    DrawNatural(g, left, 0, 0);
    DrawNatural(g, right, lw + f, 0);
    // At zero fill DrawStretched draws nothing, and the two caps meet.
    DrawStretched(g, middle, lw, 0, f, middle->GetHeight());
}

LRESULT CPNGProgressBar::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        // The track is drawn straight onto the given DC, and 1 marks the background as erased.
        PaintTrack((HDC)wp);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(GetHwnd(), &ps);
        RECT rc;
        GetClientRect(GetHwnd(), &rc);
        // Track and fill go into one buffer, so the screen never shows a track without its fill.
        PaintBuffered(dc, rc, [&](HDC mem) {
            PaintTrack(mem);
            PaintFill(mem);
        });
        EndPaint(GetHwnd(), &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        // Only the fill is drawn here, onto whatever the caller's DC already holds.
        PaintFill((HDC)wp);
        return 0;
    }
    return DefaultProc(msg, wp, lp);
}

}  // namespace setupui
