// PngButton: a button drawn from a strip of frames side by side (normal, pressed, hover,
// disabled), with an optional text. CPngCheckButton: an image check box with a text.
#pragma once
#include "setupwindow/control_window.h"
#include "setupwindow/png_image.h"

#include <string>

namespace setupui {

enum ButtonExStyle : DWORD { kHoverMode = 1, kSizeToImage = 8 };

// The frame a button shows; -1 indexes fall back to the normal frame.
struct ButtonFrames {
    int normal = 0, pressed = -1, hover = -1, disabled = -1;
};
struct ButtonLook {
    bool disabled = false, pressed = false, mouseOver = false, focused = false;
};
int ChooseFrame(const ButtonFrames& frames, const ButtonLook& look, DWORD exStyle);

class PngButton : public ControlWindow {
  public:
    PngButton();

    // Loads the strip `resourceId` of `frameCount` frames; -1 leaves an index as it was.
    // With size-to-image the control becomes one frame wide and the image high.
    void SetImages(UINT resourceId, int frameCount, int normal, int pressed, int hover, int disabled);
    void SetImages(Image strip, int frameCount, int normal, int pressed, int hover, int disabled);
    void SetText(const std::wstring& text);
    void SetTextColor(COLORREF color);
    void SetBackgroundColor(COLORREF color);

    // Draws the control as it looks now into `dc` (also used by WM_PAINT and WM_PRINTCLIENT).
    void Paint(HDC dc);

  protected:
    PngButton(const wchar_t* className);
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    virtual void PaintFace(Gdiplus::Graphics& g);
    void PaintText(Gdiplus::Graphics& g, int x, int y, COLORREF fallback);
    void PaintParentBackground(HDC dc);
    // Left button released: tells the parent when the press ends over the button.
    virtual void OnButtonUp();
    void Click();

    DWORD exStyle_ = kHoverMode | kSizeToImage;
    ButtonFrames frames_;
    ButtonLook look_;
    bool captured_ = false;
    Image image_;
    int frameCount_ = 1;
    std::wstring text_;
    std::unique_ptr<Gdiplus::Font> font_;
    bool hasTextColor_ = false;
    COLORREF textColor_ = RGB(0, 0, 0);
    bool hasBackground_ = false;
    COLORREF background_ = RGB(255, 255, 255);
};

class CPngCheckButton : public PngButton {
  public:
    CPngCheckButton();
    void SetImages(UINT uncheckedId, UINT checkedId);
    void SetImages(Image unchecked, Image checked);
    // Stores the flag and tells the window (BM_SETCHECK), so other processes read it too.
    void SetCheck(bool checked);
    bool GetCheck() const { return checked_; }

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void PaintFace(Gdiplus::Graphics& g) override;
    void OnButtonUp() override;

  private:
    Image checkedImage_;
    bool checked_ = false;
};

}  // namespace setupui
