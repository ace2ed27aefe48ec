// The progress and finish pages: a window filling the installer window at 600 x 400, with the
// top picture (minimise and close on it) and a grey band below that holds the page's controls.
#pragma once
#include "setupwindow/installer_window.h"
#include "setupwindow/png_button.h"
#include "setupwindow/png_progress_bar.h"
#include "setupwindow/png_static.h"
#include "wnd/window.h"

namespace setupui {

class BandPage : public wnd::Window {
  public:
    ~BandPage() override;
    // Creates the page as a visible child of the installer window, named `name`.
    bool Create(const wchar_t* name, int id);

  protected:
    explicit BandPage(HWND installer) : installer_(installer) {}
    virtual void OnCreate() {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    HWND Band() const { return band_.GetHwnd(); }

    HWND installer_;

  private:
    PngStatic top_, band_;
    PngButton minimize_, close_;
    PageDrag drag_;
};

// InstallView: shows the installer's own progress (its bar read every 10 ms) on our bar.
class InstallView : public BandPage {
  public:
    explicit InstallView(HWND installer) : BandPage(installer) {}
    int Shown() const { return shown_; }

  protected:
    void OnCreate() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    enum { kPollTimer = 1 };
    void Poll();
    CPNGProgressBar bar_;
    HWND installerBar_ = nullptr;
    int shown_ = 0;
};

// FinishView: the finish button runs the installer's finish function and ends the page.
class FinishView : public BandPage {
  public:
    explicit FinishView(HWND installer) : BandPage(installer) {}

  protected:
    void OnCreate() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    PngButton finish_;
};

}  // namespace setupui
