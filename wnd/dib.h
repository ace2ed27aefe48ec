// Device-independent bitmaps for drawing in memory and reading the pixels back.
#pragma once
#include <windows.h>

// A 32-bit top-down DIB section of width x height with every pixel zero; *bits receives its
// first row (pixels 0xAARRGGBB, row after row). Null when GDI refuses.
inline HBITMAP CreateDib32(int width, int height, void** bits) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}
