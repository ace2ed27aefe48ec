// The main window's two page controls: the catalogue ("content") and the sidebar beside it.
// Both reach the main window through the shared cell that holds it.
#pragma once
#include "web/html_ctrl.h"

class CMinizumDlg;

// Catalogue links to apps, games and videos become downloads; the load progress shows as a line.
class CContentHtmlCtrl : public CHtmlCtrl {
  public:
    explicit CContentHtmlCtrl(CMinizumDlg** main) : main_(main) {}
    void OnProgressChange(long progress, long progressMax) override;
    // 100 when the maximum is 0 or less or the progress is complete, else progress x 100 / maximum
    // in 64-bit integers, cut to a whole number (kept within 0 to 100).
    static int Percent(long progress, long progressMax);

  protected:
    int FilterNavigation(const std::wstring& url, const NavigationStart& start) override;

  private:
    CMinizumDlg** main_;
};

// The sidebar's categories open in the content page; any navigation gives the content the focus.
class CSidebarHtmlCtrl : public CHtmlCtrl {
  public:
    explicit CSidebarHtmlCtrl(CMinizumDlg** main) : main_(main) {}

  protected:
    int FilterNavigation(const std::wstring& url, const NavigationStart& start) override;
    void OnAppRequest(const std::wstring& request) override;

  private:
    CMinizumDlg** main_;
};
