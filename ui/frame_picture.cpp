/*
 * Turns base64 picture text into bytes, then turns the bytes into an HBITMAP and its size through
 * a GDI+ bitmap read from a memory stream.
 */
#include "ui/frame_picture.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include "wnd/gdiplus_session.h"

std::string DecodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        // Any character outside the alphabet, padding included, ends the decoding, and the rest of
        // the text is dropped.
        if (v < 0) break;
        bits = (bits << 6) | (unsigned)v;
        count += 6;
        // Each character adds six bits, and every full eight leave as a byte: four characters give
        // three bytes, and leftover bits under eight are dropped.
        if (count >= 8) {
            count -= 8;
            out += (char)((bits >> count) & 0xff);
        }
    }
    return out;
}

HBITMAP DecodePicture(const std::string& base64, SIZE* size) {
    std::string bytes = DecodeBase64(base64);
    if (bytes.empty()) return nullptr;
    EnsureGdiplus();
    IStream* stream = SHCreateMemStream((const BYTE*)bytes.data(), (UINT)bytes.size());
    if (!stream) return nullptr;
    HBITMAP bitmap = nullptr;
    {
        // The inner block destroys the GDI+ bitmap before the stream it reads from is released.
        Gdiplus::Bitmap picture(stream);
        if (picture.GetLastStatus() == Gdiplus::Ok &&
            picture.GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) == Gdiplus::Ok) {
            size->cx = (LONG)picture.GetWidth();
            size->cy = (LONG)picture.GetHeight();
        }
    }
    stream->Release();
    return bitmap;
}
