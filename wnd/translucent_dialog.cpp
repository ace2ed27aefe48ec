#include "wnd/translucent_dialog.h"

#include "wnd/dib.h"
#include "wnd/gdiplus_session.h"

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

constexpr WPARAM kSysCommandDragMove = 0xF012;  // SC_MOVE with the caption hit code: a mouse move

FaceBitmap::FaceBitmap(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    void* bits = nullptr;
    dib_.Reset(CreateDib32(width, height, &bits));  // zeroed: transparent
    if (!dib_) return;
    bits_ = (DWORD*)bits;
    // GDI+ draws premultiplied pixels straight into the section, which is what the layered
    // window wants.
    surface_ = std::make_unique<Gdiplus::Bitmap>(width, height, width * 4, PixelFormat32bppPARGB, (BYTE*)bits);
    if (surface_->GetLastStatus() != Gdiplus::Ok) return;
    graphics_ = std::make_unique<Gdiplus::Graphics>(surface_.get());
    graphics_->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
}

FaceBitmap::~FaceBitmap() {
    graphics_.reset();
    surface_.reset();
}

void FaceBitmap::Flush() {
    if (graphics_) graphics_->Flush(Gdiplus::FlushIntentionSync);
}

DWORD FaceBitmap::Pixel(int x, int y) {
    Flush();
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return bits_[y * width_ + x];
}

CTranslucentDialog::CTranslucentDialog(UINT templateId, const std::wstring& background) : wnd::Dialog(templateId) {
    EnsureGdiplus();
    background_.reset(Gdiplus::Image::FromFile(background.c_str()));
    if (background_ && background_->GetLastStatus() != Gdiplus::Ok) background_.reset();
}

CTranslucentDialog::~CTranslucentDialog() {
    if (carried_) carried_->DestroyWindow();
}

SIZE CTranslucentDialog::FaceSize() const {
    if (!background_) return SIZE{0, 0};
    return SIZE{(LONG)background_->GetWidth(), (LONG)background_->GetHeight()};
}

// The framework made the window: it becomes a caption-less popup of the picture's size,
// centred in the work area unless told otherwise, carrying its dialog.
void CTranslucentDialog::OnCreateWindow() {
    HWND h = GetHwnd();
    SIZE size = FaceSize();
    RECT rc;
    GetWindowRect(h, &rc);
    POINT pos = {rc.left, rc.top};
    if (centreOnCreate_) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        pos.x = work.left + (work.right - work.left - size.cx) / 2;
        pos.y = work.top + (work.bottom - work.top - size.cy) / 2;
    }
    if (!carried_) carried_.reset(CreateCarriedDialog());
    LONG style = GetWindowLongW(h, GWL_STYLE);
    SetWindowLongW(h, GWL_STYLE, (style & ~WS_CAPTION) | WS_POPUP);
    SetWindowPos(h, nullptr, pos.x, pos.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

BOOL CTranslucentDialog::OnInitDialog() {
    BOOL r = wnd::Dialog::OnInitDialog();
    blend_.BlendOp = AC_SRC_OVER;
    blend_.BlendFlags = 0;
    blend_.SourceConstantAlpha = 255;
    blend_.AlphaFormat = AC_SRC_ALPHA;
    OnInitLayeredWindow();
    Render();
    return r;
}

void CTranslucentDialog::OnRenderRequest() {
    if (!redrawSuspended_) Render();
}

void CTranslucentDialog::Render() {
    SIZE size = FaceSize();
    FaceBitmap face(size.cx, size.cy);
    if (!face.Valid()) return;
    DrawFace(face);
    PushFace(face);
}

void CTranslucentDialog::DrawFace(FaceBitmap& face) {
    Gdiplus::Graphics& g = face.Graphics();
    if (background_) g.DrawImage(background_.get(), 0, 0, background_->GetWidth(), background_->GetHeight());
    DrawExtra(g);
    for (IRenderChild* child : renderChildren_) {
        if (child->IsRenderVisible()) child->RenderTo(g);
    }
    face.Flush();
}

void CTranslucentDialog::PushFace(FaceBitmap& face) {
    HWND h = GetHwnd();
    if (!h || !face.Valid()) return;
    LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) SetWindowLongW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    auto update = (UpdateLayeredWindowFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "UpdateLayeredWindow");
    if (!update) return;
    face.Flush();
    RECT rc;
    GetWindowRect(h, &rc);
    POINT dst = {rc.left, rc.top}, src = {0, 0};
    SIZE size = face.Size();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, face.Handle());
    update(h, screen, &dst, &size, mem, &src, 0, &blend_, ULW_ALPHA);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

void CTranslucentDialog::OnWindowMoved(int x, int y) {
    if (!carried_ || !carried_->GetHwnd()) return;
    POINT off = carried_->Offset();
    SetWindowPos(carried_->GetHwnd(), nullptr, x + off.x, y + off.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTranslucentDialog::OnWindowSized(int, int) {
    if (!carried_ || !carried_->GetHwnd()) return;
    RECT r = carried_->SizeRect();
    SetWindowPos(carried_->GetHwnd(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTranslucentDialog::ShowCarried(bool show) {
    if (!carried_) return;
    if (!show) {
        if (carried_->GetHwnd()) ShowWindow(carried_->GetHwnd(), SW_HIDE);
        return;
    }
    if (!carried_->GetHwnd() && !carried_->Create(GetHwnd())) return;
    RECT rc;  // a freshly made dialog has not heard of our moves and sizes yet
    GetWindowRect(GetHwnd(), &rc);
    OnWindowSized(rc.right - rc.left, rc.bottom - rc.top);
    OnWindowMoved(rc.left, rc.top);
    ShowWindow(carried_->GetHwnd(), SW_SHOWNA);
}

// The carried dialog lies on the face: whenever the face is shown or restacked, the carried dialog
// goes right above it again, topmost exactly when the face is. Without a window manager the
// face, mapped after the carried dialog, would otherwise cover it.
void CTranslucentDialog::KeepCarriedAbove() {
    if (!carried_ || !carried_->GetHwnd() || !IsWindowVisible(carried_->GetHwnd())) return;
    HWND page = carried_->GetHwnd();
    auto topmost = [](HWND h) { return (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    bool faceTopmost = topmost(GetHwnd());
    // Leaving the topmost band takes a step of its own: HWND_NOTOPMOST does not move a window
    // that is already out of it.
    if (!faceTopmost && topmost(page)) SetWindowPos(page, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(page, faceTopmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, flags);
}

INT_PTR CTranslucentDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        if ((pos->flags & SWP_SHOWWINDOW) || !(pos->flags & SWP_NOZORDER)) KeepCarriedAbove();
        break;  // the default handling sends WM_MOVE and WM_SIZE
    }
    case WM_INITDIALOG:
        OnCreateWindow();
        break;  // then the framework's initialisation, which calls OnInitDialog
    case WM_ERASEBKGND:
        SetWindowLongPtrW(GetHwnd(), DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_MOVE: {
        RECT rc;  // the window's own corner: there is no frame, but ask rather than assume
        GetWindowRect(GetHwnd(), &rc);
        OnWindowMoved(rc.left, rc.top);
        return TRUE;
    }
    case WM_SIZE:
        OnWindowSized(LOWORD(lp), HIWORD(lp));
        return TRUE;
    case WM_SHOWWINDOW:
        ShowCarried(wp != FALSE);
        return FALSE;
    case WM_LBUTTONDOWN:
        if (draggable_) SendMessageW(GetHwnd(), WM_SYSCOMMAND, kSysCommandDragMove, 0);
        return TRUE;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
