/*
 * Helpers for the float window tests. World tallies the calls that RecordingPeers logs.
 * PictureFixture writes, through GDI+, one solid PNG per shipped picture name into a scratch
 * folder, each in a colour derived from its position.
 */
#include "float_fixture.h"

#include <gdiplus.h>

#include <algorithm>

#include "base/strings.h"
#include "wnd/gdiplus_session.h"

namespace float_testing {

int World::Count(const std::wstring& call) const { return (int)std::count(calls.begin(), calls.end(), call); }

bool World::Reported(const std::wstring& action) const {
    return std::find(reports.begin(), reports.end(), action) != reports.end();
}

// First asks for the encoder count and buffer size, then fills that buffer; with no encoders or a
// failed fill, no PNG CLSID is found.
static bool PngEncoder(CLSID* clsid) {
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

bool WriteSolidPng(const std::wstring& path, int w, int h, DWORD argb) {
    EnsureGdiplus();
    Gdiplus::Bitmap bmp(w, h, PixelFormat32bppARGB);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) bmp.SetPixel(x, y, Gdiplus::Color(argb));
    CLSID png;
    return PngEncoder(&png) && bmp.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

PictureFixture::PictureFixture() {
    struct Kind {
        std::wstring name;
        int w, h;
    };
    std::vector<Kind> kinds = {{L"bg.png", 70, 70},       {L"usb.png", 70, 70}, {L"dot.png", 3, 12},
                               {L"text-charging.png", 22, 12}, {L"kb.png", 18, 8}, {L"mb.png", 18, 8},
                               {L"percent.png", 8, 12}};
    for (int d = 0; d <= 9; d++) kinds.push_back({str::Format(L"n%d.png", d), 7, 12});
    for (int p = 5; p <= 100; p += 5) kinds.push_back({str::Format(L"%d.png", p), 62, 62});
    for (int b = 0; b <= 100; b += 20) kinds.push_back({str::Format(L"battery%d.png", b), 7, 11});
    int i = 0;
    for (const Kind& k : kinds) {
        i++;
        // Worked example: for i = 1 the colour is red 47, green 119, blue 5, giving 0xFF2F7705.
        // With 43 pictures, blue reaches at most 215, so no channel spills into the next.
        DWORD colour = 0xFF000000 | (DWORD)((i * 47) % 256) << 16 | (DWORD)((i * 89 + 30) % 256) << 8 | (DWORD)(i * 5);
        colours_[k.name] = colour;
        // Once a write fails, ok_ stays false and the && skips writing the remaining files.
        ok_ = ok_ && WriteSolidPng(Folder() + k.name, k.w, k.h, colour);
    }
}

}  // namespace float_testing
