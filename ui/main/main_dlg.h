// The main window: the catalogue browser. A fixed-size window with a sidebar page, the catalogue
// page and a caption band of picture buttons (tabs, back, forward, refresh, close) drawn above
// its client area. Catalogue links to apps, games and videos become downloads in the manage
// window. Runs as the modal dialog of the start-up thread and stays hidden until shown; its close
// button only hides it, the float window's exit ends it.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <memory>
#include <string>

#include "wnd/caption_band.h"
#include "ui/main/main_page_ctrls.h"
#include "ui/manage/manage_html_ctrl.h"
#include "wnd/dialog.h"

class CManageDlgShell;
class USBConnectionHelper;

// Posted to the main window by other threads: show it (as ShowMainWindow does).
constexpr UINT WM_MAIN_SHOW = WM_APP + 0x3d8;
// Posted to the main window by other threads: end its modal loop, and with it the program.
constexpr UINT WM_MAIN_END = WM_APP + 0x3d9;

// The band's command ids.
enum MainCommand {
    kCmdClose = 103,
    kCmdTabApps = 104,
    kCmdTabVideo = 106,
    kCmdBack = 107,
    kCmdForward = 108,
    kCmdRefresh = 109,
};

constexpr int kMainWidth = 870, kMainHeight = 597;

class CMinizumDlg : public wnd::Dialog, public IMainWindowLink {
  public:
    // `link` is the shared cell through which the page controls reach this window; null gives
    // the window a cell of its own. `monitor` tells whether a phone is connected (none: never).
    CMinizumDlg(CMinizumDlg** link, USBConnectionHelper* monitor);
    ~CMinizumDlg() override;

    // Hidden or minimised: restores the window, brings it to the top and reports "show". Already
    // shown: only brings it to the top. This window's thread.
    void ShowMainWindow();
    void HideMainWindow();
    // The apps tab looks selected (the pages stay as they are).
    void SelectAppsTab() override;
    // Shows the window at the catalogue page of app `pn`.
    void ShowAppPage(const std::wstring& pn) override;
    // Ends the modal loop (and with it the program); may be called from any thread, at any
    // moment: a request made before the window exists ends it as soon as it is made.
    void RequestEnd();
    // Asks this window's thread to show the window (ShowMainWindow); any thread. A request made
    // before the window exists shows it once it is made.
    void RequestShow();
    void NavigateContent(const std::wstring& url);

    // From the page controls.
    void ShowProgress(int percent);
    // True (cancel) when `url` is a download or the survey address, which it acts on. A download
    // that no user started (`start`) is refused, logged and not started.
    bool FilterContentLink(const std::wstring& url, const NavigationStart& start);
    void FocusContentPage();
    void OnSidebarRequest(const std::wstring& request);

    // Where downloads go (on this window's thread); none until set.
    void SetManageWindow(CManageDlgShell* shell) { manage_ = shell; }

    // What the window shows, for its owner and tests.
    const CaptionBand& Band() const { return band_; }
    CHtmlCtrl& Content() { return content_; }
    CHtmlCtrl& Sidebar() { return sidebar_; }
    HWND ProgressBar() const { return progress_; }
    bool ShowingVideo() const { return video_; }

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;
    void OnOK() override {}
    void OnCancel() override { HideMainWindow(); }

  private:
    void BuildBand();
    void PaintBand();
    void OnButton(int command);
    void ShowTab(bool video);
    void ReportWindow(const wchar_t* action);
    bool Result(LRESULT value);
    LRESULT HitTest(POINT screenPt);

    CMinizumDlg* ownCell_ = nullptr;
    CMinizumDlg** link_;
    CaptionBand band_;
    CContentHtmlCtrl content_;
    CSidebarHtmlCtrl sidebar_;
    HWND progress_ = nullptr;
    HBRUSH whiteBrush_ = nullptr;
    std::unique_ptr<Gdiplus::Image> background_;
    CManageDlgShell* manage_ = nullptr;
    // Posts `message` to this window from any thread, or keeps it in `pending` for the window to
    // post to itself once it exists.
    void PostFromAnyThread(UINT message, std::atomic<bool>& pending);
    void PostPendingRequests();

    USBConnectionHelper* monitor_;
    // The window as other threads see it: set when it is made, cleared when it goes.
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> endPending_{false};
    std::atomic<bool> showPending_{false};
    bool allowShow_ = false;  // this window's thread only
    bool video_ = false;  // which catalogue the sidebar belongs to
};

