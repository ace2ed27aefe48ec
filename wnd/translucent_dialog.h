// A borderless window whose whole face is a PNG picture with per-pixel alpha, pushed with
// UpdateLayeredWindow. It can carry a colour-keyed dialog glued on top of itself (moved by its
// offset, sized by its size rectangle, shown and hidden with it), draw extra content and let
// child picture controls draw themselves onto the face.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "base/handles.h"
#include "wnd/standard_dialog.h"
#include "wnd/dialog.h"

// Children ask their translucent window to draw the face again.
class IRenderListener {
  public:
    virtual ~IRenderListener() = default;
    virtual void OnRenderRequest() = 0;
};

// A picture control that draws itself onto a translucent window's face.
class IRenderChild {
  public:
    virtual ~IRenderChild() = default;
    virtual bool IsRenderVisible() const = 0;
    virtual void RenderTo(Gdiplus::Graphics& g) = 0;
};

// A top-down 32-bit premultiplied-alpha bitmap, cleared to transparent, with a GDI+ surface
// (anti-aliased) drawing straight into its bits.
class FaceBitmap {
  public:
    FaceBitmap(int width, int height);
    ~FaceBitmap();
    FaceBitmap(const FaceBitmap&) = delete;
    FaceBitmap& operator=(const FaceBitmap&) = delete;
    bool Valid() const { return graphics_ != nullptr; }
    Gdiplus::Graphics& Graphics() { return *graphics_; }
    // Pixel (x, y) as 0xAARRGGBB, premultiplied; finishes pending drawing first.
    DWORD Pixel(int x, int y);
    HBITMAP Handle() const { return dib_.Get() ? (HBITMAP)dib_.Get() : nullptr; }
    SIZE Size() const { return SIZE{width_, height_}; }
    void Flush();

  private:
    int width_, height_;
    UniqueGdiObject dib_;
    DWORD* bits_ = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> surface_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
};

class CTranslucentDialog : public wnd::Dialog, public IRenderListener {
  public:
    // `background`: the face picture's file; the window takes its size.
    CTranslucentDialog(UINT templateId, const std::wstring& background);
    ~CTranslucentDialog() override;

    // Draws the face and pushes it to the window (a subclass may replace the drawing).
    virtual void Render();
    void OnRenderRequest() override;

    // While suspended, children's redraw requests are ignored.
    void SuspendRedraw(bool suspend) { redrawSuspended_ = suspend; }
    void AddRenderChild(IRenderChild* child) { renderChildren_.push_back(child); }
    CStandardDialog* CarriedDialog() const { return carried_.get(); }
    SIZE FaceSize() const;

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnInitDialog() override;

    // The dialog to carry, made once when the window is created; this window deletes it.
    virtual CStandardDialog* CreateCarriedDialog() { return nullptr; }
    virtual void OnInitLayeredWindow() {}
    virtual void OnWindowMoved(int x, int y);
    virtual void OnWindowSized(int width, int height);
    // Drawn over the background and under the render children.
    virtual void DrawExtra(Gdiplus::Graphics&) {}

    // Background, extra content, then each visible child in list order.
    void DrawFace(FaceBitmap& face);
    // UpdateLayeredWindow (looked up at run time) at the window's screen position.
    void PushFace(FaceBitmap& face);

    std::unique_ptr<Gdiplus::Image> background_;
    BLENDFUNCTION blend_ = {};
    bool centreOnCreate_ = true;
    bool redrawSuspended_ = false;
    bool draggable_ = true;
    std::vector<IRenderChild*> renderChildren_;

  private:
    void OnCreateWindow();
    void ShowCarried(bool show);
    void KeepCarriedAbove();

    std::unique_ptr<CStandardDialog> carried_;
};
