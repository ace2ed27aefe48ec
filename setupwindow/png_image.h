// PNG pictures from the plug-in's resources and the pages' text font, for GDI+ drawing.
#pragma once
#include <windows.h>
// GDI+ headers need min/max and the COM basics.
#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace setupui {

using Image = std::unique_ptr<Gdiplus::Bitmap>;

// The module whose "PNG" resources the controls load: the plug-in itself.
void SetResourceModule(HMODULE module);
HMODULE ResourceModule();

// The PNG resource `id` of type "PNG", or null when it is missing or unreadable.
Image LoadPng(UINT id);

// "微软雅黑" at `pixels`, else "宋体"; null when neither family exists.
std::unique_ptr<Gdiplus::Font> MakeFont(int pixels);

// `c` as a GDI+ colour without transparency.
inline Gdiplus::Color Opaque(COLORREF c) { return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)); }

// Draws `image` (when present) at (x, y) in its natural size, or stretched to w x h.
void DrawNatural(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, int x, int y);
void DrawStretched(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, int x, int y, int w, int h);

// Paints `paint` into a memory bitmap the size of `rect`, then copies it to `dc`: no flicker.
template <typename F>
void PaintBuffered(HDC dc, const RECT& rect, F paint) {
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);  // keep what is behind
    paint(mem);
    BitBlt(dc, rect.left, rect.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

}  // namespace setupui
