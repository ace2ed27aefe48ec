/*
 * Keeps the caption band's picture buttons in the order they were added, and places each one in
 * the band and on the screen. ClientRect places a button against the client area, and ScreenRect
 * lifts it into the band and converts it to screen points. CommandsAt and TrackHover test the
 * cursor against those screen rectangles. TrackHover and Select set the states, and Paint draws
 * each button's frame for its state into the window's frame.
 */
#include "wnd/caption_band.h"

#include <algorithm>

#include "base/log.h"
#include "base/strings.h"
#include "wnd/gdiplus_session.h"

bool CaptionBand::Add(const std::wstring& picture, int frames, int x, int y, int state, int command) {
    EnsureGdiplus();
    std::unique_ptr<Gdiplus::Bitmap> bmp(Gdiplus::Bitmap::FromFile(picture.c_str()));
    // The frame count is checked here because it divides the width below.
    if (!bmp || bmp->GetLastStatus() != Gdiplus::Ok || frames < 1 || bmp->GetWidth() == 0) {
        zlog::Warn(str::Format(L"caption button %d left out: cannot load %s", command, picture.c_str()));
        return false;
    }
    ImageButton b;
    // Integer division drops the leftover columns: a 122-pixel strip of 4 frames gives frames 30
    // wide, and the last two columns are never drawn.
    b.frameWidth = (int)bmp->GetWidth() / frames;
    b.frameHeight = (int)bmp->GetHeight();
    b.picture = std::move(bmp);
    b.x = x;
    b.y = y;
    b.frames = frames;
    b.state = state;
    b.command = command;
    buttons_.push_back(std::move(b));
    return true;
}

const ImageButton* CaptionBand::Find(int command) const {
    for (const ImageButton& b : buttons_)
        if (b.command == command) return &b;
    return nullptr;
}

RECT CaptionBand::ClientRect(const ImageButton& b, int clientWidth) const {
    // With clientWidth 800, x -5 and frameWidth 30, left is 765 and right is 795, five pixels in
    // from the right edge; an x of 0 sits flush right.
    int left = b.x > 0 ? b.x : clientWidth + b.x - b.frameWidth;
    return RECT{left, b.y, left + b.frameWidth, b.y + b.frameHeight};
}

RECT CaptionBand::ScreenRect(const ImageButton& b, HWND hwnd) const {
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r = ClientRect(b, client.right);
    // Moving the rectangle up by the band's height puts it in the band above the client origin;
    // both corners are then mapped from client to screen.
    OffsetRect(&r, 0, -kBandHeight);
    MapWindowPoints(hwnd, nullptr, (POINT*)&r, 2);
    return r;
}

std::vector<int> CaptionBand::CommandsAt(HWND hwnd, POINT pt) const {
    std::vector<int> out;
    for (const ImageButton& b : buttons_) {
        RECT r = ScreenRect(b, hwnd);
        if (PtInRect(&r, pt)) out.push_back(b.command);
    }
    return out;
}

bool CaptionBand::TrackHover(HWND hwnd, POINT pt) {
    bool changed = false;
    for (ImageButton& b : buttons_) {
        RECT r = ScreenRect(b, hwnd);
        bool under = PtInRect(&r, pt) != FALSE;
        if (b.state == kNormal && under) {
            b.state = kHover;
            changed = true;
        } else if (b.state == kHover && !under) {
            b.state = kNormal;
            changed = true;
        }
    }
    return changed;
}

void CaptionBand::Select(int command, int first, int last) {
    for (ImageButton& b : buttons_) {
        if (b.command < first || b.command > last) continue;
        // Buttons outside first..last keep their state; a command outside the range leaves every
        // button in the range normal.
        b.state = b.command == command ? kSelected : kNormal;
    }
}

void CaptionBand::Paint(HWND hwnd, Gdiplus::Image* background) const {
    RECT win, client;
    GetWindowRect(hwnd, &win);
    GetClientRect(hwnd, &client);
    POINT origin = {0, 0};  // the client area's corner in window coordinates
    MapWindowPoints(hwnd, nullptr, &origin, 1);
    // With the window at screen (100,100) and the client corner at (108,140), origin is (8,40).
    origin.x -= win.left;
    origin.y -= win.top;
    int width = win.right - win.left, height = win.bottom - win.top;
    if (width <= 0 || height <= 0) return;

    // Drawn off screen first, then copied in one go: no flicker while hovering.
    HDC windowDc = GetWindowDC(hwnd);
    HDC mem = CreateCompatibleDC(windowDc);
    HBITMAP bmp = CreateCompatibleBitmap(windowDc, width, height);
    HGDIOBJ old = SelectObject(mem, bmp);
    {
        Gdiplus::Graphics g(mem);
        g.Clear(Gdiplus::Color(255, 255, 255, 255));
        if (background) {
            int bw = (int)background->GetWidth(), bh = (int)background->GetHeight();
            // The source is cut to the picture's size, so a picture smaller than the strip above
            // the client area is stretched to fill it.
            g.DrawImage(background, Gdiplus::Rect(0, 0, width, origin.y), 0, 0, std::min(bw, width),
                        std::min(bh, (int)origin.y), Gdiplus::UnitPixel);
            // The side lines below the band come from the picture's edge columns.
            int below = std::max(bh - kBandHeight, 1);
            // Column 0 from row 40 down fills the left strip, and column bw-1 the right; below is
            // at least 1, so a picture no taller than the band still gives one row.
            g.DrawImage(background, Gdiplus::Rect(0, origin.y, origin.x, height - origin.y), 0, kBandHeight, 1, below,
                        Gdiplus::UnitPixel);
            g.DrawImage(background, Gdiplus::Rect(origin.x + client.right, origin.y, width - origin.x - client.right,
                                                  height - origin.y),
                        bw - 1, kBandHeight, 1, below, Gdiplus::UnitPixel);
        }
        for (const ImageButton& b : buttons_) {
            RECT r = ClientRect(b, client.right);
            int x = origin.x + r.left, y = origin.y - kBandHeight + r.top;
            // y counts from 40 pixels above the client corner, and the source x picks frame number
            // state from the strip.
            g.DrawImage(b.picture.get(), Gdiplus::Rect(x, y, b.frameWidth, b.frameHeight), b.frameWidth * b.state, 0,
                        b.frameWidth, b.frameHeight, Gdiplus::UnitPixel);
        }
    }
    // Only the frame: the client area belongs to the page controls.
    ExcludeClipRect(windowDc, origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
    BitBlt(windowDc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, windowDc);
}
