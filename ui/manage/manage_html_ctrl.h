// The manage page's control: its requests ("app:" addresses) become operations of the download
// controller, the uninstall task and the main window.
#pragma once
#include <functional>

#include "web/html_ctrl.h"

class CDownloadWindowController;

// What the manage page asks of the main window. The program hands in its main window, which
// lives on the same thread as the manage window; tests hand in a recorder.
class IMainWindowLink {
  public:
    virtual ~IMainWindowLink() = default;
    // The main window's apps tab looks selected.
    virtual void SelectAppsTab() = 0;
    // Shows the main window at the catalogue page of app `pn` (the page's "show:" request).
    virtual void ShowAppPage(const std::wstring& pn) = 0;
};

class CManageHtmlCtrl : public CHtmlCtrl {
  public:
    // Set once, right after the controller is made; requests before that are ignored.
    void SetController(CDownloadWindowController* controller) { controller_ = controller; }
    // The window that "show:" opens; nothing opens until it is set.
    void SetMainWindow(IMainWindowLink* main) { main_ = main; }
    // Called after the page's "onload" request has refilled the download list.
    void SetOnLoaded(std::function<void()> onLoaded) { onLoaded_ = std::move(onLoaded); }
    // No 3-D border and no scroll bars: the page fits the window.
    DWORD HostFlags() const override;

  protected:
    void OnAppRequest(const std::wstring& request) override;

  private:
    void ShowApp(const std::wstring& pn);
    void AddUpdate(const std::wstring& address);

    CDownloadWindowController* controller_ = nullptr;
    IMainWindowLink* main_ = nullptr;
    std::function<void()> onLoaded_;
};
