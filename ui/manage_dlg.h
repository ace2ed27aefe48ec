// CManageDlg: the inner manage dialog, owner of the manage page. The download controller fills
// the page through the operations below, each one script call into the page, and tells the
// float window what to show through PostFloatStatus. All page operations run on the UI thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "device/update_check.h"
#include "transfer/download_page.h"

class CDownloadWindowController;
class USBConnectionHelper;

// Where script texts go: the page's browser control, or a recorder in tests.
class IScriptSink {
  public:
    virtual ~IScriptSink() = default;
    // Runs the text in the page; a page that is not loaded ignores it.
    virtual void RunScript(const std::wstring& script) = 0;
};

class CManageDlg : public IDownloadPage {
  public:
    CManageDlg() = default;
    CManageDlg(const CManageDlg&) = delete;
    CManageDlg& operator=(const CManageDlg&) = delete;

    // The page that receives the script calls (not owned); without one the calls do nothing.
    void SetPage(IScriptSink* page) { page_ = page; }
    // The dialog's window: where uninstall results are posted. None until the window exists.
    void SetWindow(HWND hwnd) { hwnd_ = hwnd; }
    HWND GetHwnd() const override { return hwnd_; }
    // The float window that PostFloatStatus posts to; null means the program's float window.
    void SetFloatWindow(HWND hwnd) { floatWindow_ = hwnd; }
    // The connection monitor read by PostFloatStatus; null means the program's monitor.
    void SetConnectionHelper(USBConnectionHelper* monitor) { monitor_ = monitor; }
    USBConnectionHelper* ConnectionHelper() const override;
    void SetController(CDownloadWindowController* controller) { controller_ = controller; }
    CDownloadWindowController* Controller() const { return controller_; }

    // listState: kListNone, kListPaused or kListDownloaded.
    void AddDownloadItem(const std::wstring& name, const std::wstring& icon, const std::wstring& id, int progress,
                         uint64_t curBytes, uint64_t totalBytes, int listState) override;
    void UpdateDownloadInfo(int progress, const std::wstring& id, uint64_t curBytes, uint64_t totalBytes) override;
    void UpdateDownloadStatus(const std::wstring& status, const std::wstring& msg, const std::wstring& id) override;
    void AddApp(const InstalledApp& app) override;
    void AddUpdateApp(const InstalledApp& app);
    void RemoveUpdateAppByPn(const std::wstring& pn) override;

    // Transfer figures while something downloads, else the phone's state. Only posts and reads
    // the monitor under its lock, so any thread may call it.
    void PostFloatStatus(int percent, int speed) override;

  private:
    void Run(const std::wstring& script);

    IScriptSink* page_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND floatWindow_ = nullptr;
    USBConnectionHelper* monitor_ = nullptr;
    CDownloadWindowController* controller_ = nullptr;
};
