// The main window's caption band: picture buttons drawn in the 40-pixel band above the client
// area. Each picture is a strip of equal frames side by side; the frame drawn is the state
// (0 normal, 1 hover, 3 selected).
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

constexpr int kBandHeight = 40;

struct ImageButton {
    std::unique_ptr<Gdiplus::Bitmap> picture;
    int frameWidth = 0, frameHeight = 0;
    int x = 0, y = 0;  // x > 0 from the client's left edge; x <= 0: right side at client width + x
    int frames = 1;
    int state = 0;
    int command = 0;
};

class CaptionBand {
  public:
    enum State { kNormal = 0, kHover = 1, kSelected = 3 };

    // Adds a button; a picture that cannot be loaded leaves the button out (false).
    bool Add(const std::wstring& picture, int frames, int x, int y, int state, int command);
    // The button of `command`, or null (left out, or no such command).
    const ImageButton* Find(int command) const;
    size_t Count() const { return buttons_.size(); }

    // The button's rectangle relative to the client area's top-left corner, before the band's
    // 40-pixel lift.
    RECT ClientRect(const ImageButton& b, int clientWidth) const;
    // The button's rectangle on the screen: client rectangle moved 40 pixels up, then converted.
    RECT ScreenRect(const ImageButton& b, HWND hwnd) const;
    // The commands of the buttons under `screenPt`, in band order.
    std::vector<int> CommandsAt(HWND hwnd, POINT screenPt) const;

    // Hover follows the cursor: normal under it goes to hover, hover away from it back to
    // normal; selected buttons stay. True when any state changed.
    bool TrackHover(HWND hwnd, POINT screenPt);
    // Every button of commands first..last to normal, `command` to selected.
    void Select(int command, int first, int last);

    // Draws the band, the buttons' current frames and the one-pixel side lines below the band
    // onto the window's frame. `background` is the window's picture (its top rows are the band,
    // its edge columns the side lines); may be null.
    void Paint(HWND hwnd, Gdiplus::Image* background) const;

  private:
    std::vector<ImageButton> buttons_;
};
