// An ordinary dialog with a painted caption band of our own: the title text and caption buttons
// drawn from PNG strips of equal frames (normal, hover, pressed), on white backgrounds.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "base/handles.h"
#include "wnd/dialog.h"

// The command of the caption's close button.
constexpr WORD kSkinCloseCommand = 1224;

struct CaptionButton {
    std::shared_ptr<Gdiplus::Image> picture;
    int frames = 1;
    int x = 0;  // below 1: counted from the right edge
    int y = 0;
    int frame = 0;
    WORD command = 0;
};

// The button's rectangle in window coordinates, for a window `windowWidth` wide.
RECT CaptionButtonRect(const CaptionButton& b, int windowWidth);

class CGeneralSkinDialog : public wnd::Dialog {
  public:
    static constexpr int kCaptionHeight = 32;  // the painted band above the client area
    static constexpr int kBorder = 1;

    explicit CGeneralSkinDialog(UINT templateId);

    const std::vector<CaptionButton>& Buttons() const { return buttons_; }

  protected:
    // The caption's title; the window text unless a subclass says otherwise.
    virtual std::wstring TitleText();
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;

  private:
    void PaintFrame();
    int ButtonAt(POINT screen) const;
    void SetFrame(int button, int frame);

    UniqueGdiObject captionFont_;
    UniqueGdiObject whiteBrush_;
    std::vector<CaptionButton> buttons_;
    int pressed_ = -1;
};
