// PngStatic: a picture or colour panel with an optional text. It also holds other controls and
// passes their notifications up to its own parent, so a page hears controls moved into a panel.
#pragma once
#include "setupwindow/control_window.h"
#include "setupwindow/png_image.h"

#include <string>

namespace setupui {

// True for the messages a panel forwards to its parent unchanged.
bool IsChildNotification(UINT msg);

class PngStatic : public ControlWindow {
  public:
    PngStatic();
    void SetImage(UINT resourceId);
    void SetImage(Image image);
    void SetBackgroundColor(COLORREF color);
    void SetFontSize(int pixels);
    void SetTextColor(COLORREF color);
    void SetText(const std::wstring& text);
    void Paint(HDC dc);

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    Image image_;
    bool hasBackground_ = false;
    COLORREF background_ = RGB(255, 255, 255);
    std::unique_ptr<Gdiplus::Font> font_;
    COLORREF textColor_ = RGB(0, 0, 0);
    std::wstring text_;
};

}  // namespace setupui
