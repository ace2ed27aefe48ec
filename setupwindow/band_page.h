// The progress and finish pages: a window filling the installer window at 600 x 400, with the
// top picture (minimise and close on it) and a grey band below that holds the page's controls.
#pragma once
#include "setupwindow/installer_window.h"
#include "setupwindow/png_button.h"
#include "setupwindow/png_progress_bar.h"
#include "setupwindow/png_static.h"

namespace setupui {

class BandPage {
  public:
    virtual ~BandPage();
    BandPage(const BandPage&) = delete;
    BandPage& operator=(const BandPage&) = delete;
    // Creates the page as a visible child of the installer window, named `name`.
    bool Create(const wchar_t* name, int id);
    HWND Hwnd() const { return hwnd_; }

  protected:
    explicit BandPage(HWND installer) : installer_(installer) {}
    virtual void OnCreate() {}
    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    HWND Band() const { return band_.Hwnd(); }

    HWND hwnd_ = nullptr;
    HWND installer_;

  private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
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
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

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
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    PngButton finish_;
};

}  // namespace setupui
