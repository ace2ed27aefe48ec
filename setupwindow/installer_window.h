// The setup program's own window as the pages use it: its preparation, placement around the
// shared window centre, dragging, and its progress bar.
#pragma once
#include <windows.h>

namespace setupui {

// The style after preparation: no caption bar, a thin border, clipping and the system boxes.
DWORD PreparedStyle(DWORD style);
// Takes the caption off, moves every window inside it off the screen (3000, 3000; 100 x 100)
// without destroying anything, and shows it.
void PrepareInstallerWindow(HWND installer);

// The rectangle of a `w` x `h` window centred on `centre`.
RECT CentredRect(POINT centre, int w, int h);
POINT MonitorCentreUnderCursor();
// The shared window centre; the monitor under the cursor when no page has set it yet.
POINT PageCentre();
void PlaceCentred(HWND window, POINT centre, int w, int h);

// Position within [low, high] as thousandths; an empty range shows 0.
int ProgressPermille(int low, int high, int pos);
// The installer's own progress bar: control 1004 of its inner page (the child with identifier 0).
HWND FindInstallerProgressBar(HWND installer);

// Pressing the left button on a page and moving drags the installer window; the window centre
// follows. Handles WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP and WM_CAPTURECHANGED.
class PageDrag {
  public:
    bool Handle(HWND view, HWND installer, UINT msg);

  private:
    bool dragging_ = false;
    POINT grab_ = {};
    RECT start_ = {};
};

}  // namespace setupui
