/*
 * Loads "PNG" resources into GDI+ bitmaps from the module given to SetResourceModule, builds the
 * pages' font from the first of two installed families, and draws bitmaps with nearest-neighbour
 * sampling at natural or stretched size. The resource module is a file-level global read on every
 * load, so SetResourceModule must come before the loads it should affect.
 */
#include "setupwindow/png_image.h"

namespace setupui {

namespace {
HMODULE g_resources = nullptr;
}

void SetResourceModule(HMODULE module) { g_resources = module; }
// Outside the plug-in (tests) the running program holds the classes.
HMODULE ResourceModule() { return g_resources ? g_resources : GetModuleHandleW(nullptr); }

Image LoadPng(UINT id) {
    HMODULE module = ResourceModule();
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!res) return nullptr;
    DWORD size = SizeofResource(module, res);
    HGLOBAL data = LoadResource(module, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    // An empty resource is treated the same as a missing one.
    if (!bytes || !size) return nullptr;
    // The stream owns the movable copy and frees it with itself.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // On failure the stream never took ownership of the block, so it is freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return nullptr;
    }
    Image image(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    // A bitmap that failed to decode still exists as an object; it reports the failure through
    // GetLastStatus and is turned into null here.
    if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
    return image;
}

std::unique_ptr<Gdiplus::Font> MakeFont(int pixels) {
    for (const wchar_t* face : {L"微软雅黑", L"宋体"}) {
        Gdiplus::FontFamily family(face);
        // A family that is missing or not installed is skipped, so the second face is used only
        // when the first cannot be built.
        if (family.GetLastStatus() != Gdiplus::Ok || !family.IsAvailable()) continue;
        auto font = std::make_unique<Gdiplus::Font>(&family, (Gdiplus::REAL)pixels, Gdiplus::FontStyleRegular,
                                                    Gdiplus::UnitPixel);
        if (font->GetLastStatus() == Gdiplus::Ok) return font;
    }
    return nullptr;
}

void DrawStretched(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, int x, int y, int w, int h) {
    if (!image || w <= 0 || h <= 0) return;
    // Pixel for pixel: no smoothing that would blend edges with the transparency around them.
    g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::ImageAttributes clamp;
    // Mirrored wrapping makes samples past the edge repeat the image itself rather than
    // transparency, so stretched borders do not fade.
    clamp.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    g.DrawImage(image, Gdiplus::Rect(x, y, w, h), 0, 0, image->GetWidth(), image->GetHeight(), Gdiplus::UnitPixel,
                &clamp);
}

void DrawNatural(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, int x, int y) {
    if (image) DrawStretched(g, image, x, y, image->GetWidth(), image->GetHeight());
}

}  // namespace setupui
