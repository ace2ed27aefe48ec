// A balloon tip with a title and a text, pointing at a screen point; opened by one call, closed
// by another. Closing when none is open does nothing.
#pragma once
#include <windows.h>

#include <string>

class BalloonTip {
  public:
    BalloonTip() = default;
    ~BalloonTip() { Close(); }
    BalloonTip(const BalloonTip&) = delete;
    BalloonTip& operator=(const BalloonTip&) = delete;

    // Opens the balloon (replacing one that is open) for window `owner`, its stem at `screenPoint`.
    bool Open(HWND owner, POINT screenPoint, const std::wstring& title, const std::wstring& text);
    void Close();
    bool IsOpen() const { return tip_ != nullptr; }
    HWND Window() const { return tip_; }

  private:
    HWND tip_ = nullptr;
};
