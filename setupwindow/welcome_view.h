// WelcomeView: the first page, with the install folder, the three boxes, the agreement area
// that slides open under the top picture, and the install and close buttons.
#pragma once
#include "setupwindow/html_container.h"
#include "setupwindow/installer_window.h"
#include "setupwindow/png_button.h"
#include "setupwindow/png_static.h"
#include "wnd/dialog.h"

namespace setupui {

class WelcomeView : public wnd::Dialog {
  public:
    explicit WelcomeView(HWND installer);
    // Creates the page over the installer window (template 101 of the plug-in).
    bool Create();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    enum { kOpeningTimer = 1, kExpandTimer = 2 };
    void BuildTopPicture();
    void BuildPanel();
    void OnOpeningTick();
    void OnExpandTick();
    void ApplyExpansion(double t);
    void Install();
    void Browse();

    HWND installer_;
    HWND edit_ = nullptr;
    HFONT editFont_ = nullptr;
    PngStatic top_, panel_, label_;
    PngButton minimize_, close_, browse_, install_, link_;
    CPngCheckButton agree_, autorun_, openApk_;
    CQDHtmlContainerWindow agreement_;
    PageDrag drag_;
    DWORD animationStart_ = 0;
    bool expanded_ = false, animating_ = false;
    double t_ = 0;
};

}  // namespace setupui
