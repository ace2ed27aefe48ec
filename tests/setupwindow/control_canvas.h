// Test helpers for the drawn controls: a parent window that records commands, pictures made in
// memory, and a bitmap that a control renders itself into.
#pragma once
#include <windows.h>

#include <vector>

#include "setupwindow/png_image.h"

namespace control_canvas {

// A top-level window that records the WM_COMMANDs it receives.
class RecordingParent {
  public:
    RecordingParent();
    ~RecordingParent();
    HWND Hwnd() const { return hwnd_; }
    struct Command {
        int id;
        HWND from;
        bool checkedAtCommand;  // BM_GETCHECK of the sender while the command is handled
    };
    std::vector<Command> commands;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

// A picture of `colours.size()` frames side by side, each `frameWidth` x `height` in one colour.
setupui::Image Strip(const std::vector<COLORREF>& colours, int frameWidth, int height);

// What `control` draws of itself (WM_PRINTCLIENT) onto a `w` x `h` bitmap filled with `ground`.
class Rendering {
  public:
    Rendering(HWND control, int w, int h, COLORREF ground, UINT message = WM_PRINTCLIENT);
    COLORREF At(int x, int y) const;

  private:
    int w_, h_;
    std::vector<DWORD> pixels_;
};

}  // namespace control_canvas
