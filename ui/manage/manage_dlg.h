// CManageDlg: the inner manage dialog, colour-keyed and carried by the manage window's shell,
// owner of the manage page. The download controller fills the page through the operations
// below, each one script call into the page, and tells the float window what to show through
// PostFloatStatus. The phone monitor, the update check and the uninstall task post their news
// to this dialog's window (messages 1034 to 1038 and the phone's permission state).
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/update_check.h"
#include "transfer/download_page.h"
#include "ui/manage/manage_html_ctrl.h"
#include "wnd/standard_dialog.h"

class CDownloadWindowController;
class USBConnectionHelper;

// Where script texts go: the page's browser control, or a recorder in tests.
class IScriptSink {
  public:
    virtual ~IScriptSink() = default;
    // Runs the text in the page; a page that is not loaded ignores it.
    virtual void RunScript(const std::wstring& script) = 0;
};

// To the manage dialog: files dropped on the float window, to be offered for install. lParam a
// heap std::vector<std::wstring> of paths; the dialog frees it.
constexpr UINT WM_MANAGE_DROPPED_FILES = WM_APP + 0x3d4;

// The see-through colour of the page dialog: no pixel of the page may have it.
constexpr COLORREF kManageKeyColour = RGB(0, 255, 0);

class CManageDlg : public CStandardDialog, public IDownloadPage {
  public:
    CManageDlg();
    ~CManageDlg() override;

    // The page area: 300 x 430 pixels, 10 right and 17 down from the shell's corner.
    RECT SizeRect() const override { return RECT{0, 0, 300, 430}; }
    POINT Offset() const override { return POINT{10, 17}; }

    // A recorder in place of the page control (not owned); null restores the control.
    void SetPage(IScriptSink* page) { page_ = page; }
    // Another window to hear uninstall results in place of this dialog's (tests).
    void SetWindow(HWND hwnd) { resultWindow_ = hwnd; }
    HWND GetHwnd() const override;
    // The float window: PostFloatStatus posts to it and the shell is placed beside it. Any
    // thread may set it (the float window's, once its window exists); none until then.
    void SetFloatWindow(HWND hwnd) { floatWindow_ = hwnd; }
    HWND FloatWindow() const { return floatWindow_; }
    // The connection monitor (none: no phone).
    void SetConnectionHelper(USBConnectionHelper* monitor) { monitor_ = monitor; }
    USBConnectionHelper* ConnectionHelper() const override;
    void SetController(CDownloadWindowController* controller);
    CDownloadWindowController* Controller() const { return controller_; }
    CManageHtmlCtrl& Page() { return html_; }

    // listState: kListNone, kListPaused or kListDownloaded.
    void AddDownloadItem(const std::wstring& name, const std::wstring& icon, const std::wstring& id, int progress,
                         uint64_t curBytes, uint64_t totalBytes, int listState) override;
    void UpdateDownloadInfo(int progress, const std::wstring& id, uint64_t curBytes, uint64_t totalBytes) override;
    void UpdateDownloadStatus(const std::wstring& status, const std::wstring& msg, const std::wstring& id) override;
    void AddApp(const InstalledApp& app) override;
    void AddUpdateApp(const InstalledApp& app);
    void RemoveUpdateAppByPn(const std::wstring& pn) override;
    void SetBackupList(const std::vector<BackupFile>& files) override;

    // Transfer figures while something downloads, else the phone's state. Only posts and reads
    // the monitor under its lock, so any thread may call it.
    void PostFloatStatus(int percent, int speed) override;

  protected:
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // Enter does nothing; Escape closes (hides) the shell. The page dialog itself stays: the
    // monitor and the update check post to it for the life of the program.
    void OnOK() override {}
    void OnCancel() override;

  private:
    void Run(const std::wstring& script);
    void OnPageLoaded();
    void OnDeviceReady(unsigned serial);
    void StartUpdateCheck(unsigned serial);
    void OnAppList(InstalledAppList* list);
    void OnUninstallDone(WPARAM removed, std::string* pn);
    void OnSelectTab(WPARAM tab);
    // Files dropped here or on the float window: asked about once, then queued as rows.
    void OnFilesDropped(const std::vector<std::wstring>& paths);

    IScriptSink* page_ = nullptr;
    HWND resultWindow_ = nullptr;
    std::atomic<HWND> floatWindow_{nullptr};
    USBConnectionHelper* monitor_ = nullptr;
    CDownloadWindowController* controller_ = nullptr;
    CManageHtmlCtrl html_;
    bool pageLoaded_ = false;     // the page has said "onload" at least once
    unsigned checkedSerial_ = 0;  // the ready phone whose apps the page was last checked for
};
