#include "setupwindow/png_image.h"

#include "setupwindow/page_state.h"

namespace setupui {

namespace {
HMODULE g_resources = nullptr;
}

void SetResourceModule(HMODULE module) { g_resources = module; }
HMODULE ResourceModule() { return g_resources; }

Image LoadPng(UINT id) {
    HRSRC res = FindResourceW(g_resources, MAKEINTRESOURCEW(id), L"PNG");
    if (!res) return nullptr;
    DWORD size = SizeofResource(g_resources, res);
    HGLOBAL data = LoadResource(g_resources, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes || !size) return nullptr;
    // The stream owns the movable copy and frees it with itself.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return nullptr;
    }
    Image image(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
    return image;
}

std::unique_ptr<Gdiplus::Font> MakeFont(int pixels) {
    for (const wchar_t* face : {L"微软雅黑", L"宋体"}) {
        Gdiplus::FontFamily family(face);
        if (family.GetLastStatus() != Gdiplus::Ok || !family.IsAvailable()) continue;
        auto font = std::make_unique<Gdiplus::Font>(&family, (Gdiplus::REAL)pixels, Gdiplus::FontStyleRegular,
                                                    Gdiplus::UnitPixel);
        if (font->GetLastStatus() == Gdiplus::Ok) return font;
    }
    return nullptr;
}

void StartGdiplus() {
    PageState& state = GetPageState();
    if (state.gdiplusToken) return;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&state.gdiplusToken, &input, nullptr);
}

void DrawNatural(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, int x, int y) {
    if (!image) return;
    g.DrawImage(image, Gdiplus::Rect(x, y, image->GetWidth(), image->GetHeight()), 0, 0, image->GetWidth(),
                image->GetHeight(), Gdiplus::UnitPixel);
}

}  // namespace setupui
