// CPNGProgressBar: a progress bar drawn from six pictures, a track (left, middle, right) and
// a fill (left, middle, right).
#pragma once
#include "setupwindow/control_window.h"
#include "setupwindow/png_image.h"

namespace setupui {

// Pixels of fill for `pos` in [minimum, maximum] over `innerWidth`, clamped to 0..innerWidth.
// An empty range (maximum equal to minimum) fills nothing.
int FilledLength(int minimum, int maximum, int pos, int innerWidth);

class CPNGProgressBar : public ControlWindow {
  public:
    CPNGProgressBar();
    void SetImages(UINT trackLeft, UINT trackMiddle, UINT trackRight, UINT fillLeft, UINT fillMiddle, UINT fillRight);
    void SetImages(Image images[6]);
    void SetRange(int minimum, int maximum);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    // Redraws at once rather than when the message loop next gets to it.
    void RepaintNow();

    void PaintTrack(HDC dc);
    void PaintFill(HDC dc);

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    enum { kTrackLeft, kTrackMiddle, kTrackRight, kFillLeft, kFillMiddle, kFillRight };
    Image images_[6];
    int minimum_ = 0, maximum_ = 100, pos_ = 0;
};

}  // namespace setupui
