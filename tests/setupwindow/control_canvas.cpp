/*
 * Supplies the fixtures the control tests run against. A parent window whose procedure stores its
 * RecordingParent at creation and appends each WM_COMMAND to that object's list. A GDI+ picture of
 * solid-colour frames laid side by side. A capture that asks a control to paint into a 32-bit DIB
 * and copies out the pixels. The copy is taken before the DIB is freed, so At reads only that
 * vector.
 */
#include "tests/setupwindow/control_canvas.h"

#include "wnd/dib.h"

namespace control_canvas {

// Passing `this` as the creation parameter is what lets Proc find this object. Registering the
// class again for a second parent fails only because it already exists, so later parents still get
// a window.
RecordingParent::RecordingParent() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZumRecordingParent";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 700, 500, nullptr,
                            nullptr, wc.hInstance, this);
}

RecordingParent::~RecordingParent() { DestroyWindow(hwnd_); }

LRESULT CALLBACK RecordingParent::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE is the first message that carries the creation parameters. Earlier messages find
    // no pointer, skip recording and go to DefWindowProcW.
    if (msg == WM_NCCREATE) SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTW*)lp)->lpCreateParams);
    auto* self = (RecordingParent*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (msg == WM_COMMAND && self) {
        HWND from = (HWND)lp;
        // The check state is read while the sender is still inside its notification, which shows
        // whether a check box flipped before or after telling its parent.
        self->commands.push_back({LOWORD(wp), from, SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The strip is frameWidth times the colour count wide. Four colours at 100 px make a 400x20
// bitmap, with frame i covering x from 100*i to 100*i+99.
setupui::Image Strip(const std::vector<COLORREF>& colours, int frameWidth, int height) {
    auto image = std::make_unique<Gdiplus::Bitmap>(frameWidth * (int)colours.size(), height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(image.get());
    for (size_t i = 0; i < colours.size(); ++i) {
        Gdiplus::SolidBrush brush(setupui::Opaque(colours[i]));
        g.FillRectangle(&brush, (int)i * frameWidth, 0, frameWidth, height);
    }
    return image;
}

// The ground fill comes first, so pixels the control leaves alone keep that colour. Passing
// WM_ERASEBKGND instead captures only what the control paints as background.
Rendering::Rendering(HWND control, int w, int h, COLORREF ground, UINT message) : w_(w), h_(h) {
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDib32(w, h, &bits);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all = {0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(ground);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SendMessageW(control, message, (WPARAM)dc, PRF_CLIENT);
    // Flushes GDI's batched drawing so the bits hold the finished picture before they are copied.
    GdiFlush();
    pixels_.assign((DWORD*)bits, (DWORD*)bits + w * h);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

COLORREF Rendering::At(int x, int y) const {
    // `at` throws on an index past the end instead of reading outside the copy. The shifts reorder
    // the pixel into COLORREF's red-low layout.
    DWORD p = pixels_.at(y * w_ + x);  // 0x00RRGGBB
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace control_canvas
