// What the download controller needs of the page that lists the downloads: one call per change
// of a row, the apps and updates it touches, and the float window's figures. The manage window
// implements it; tests put a recorder in its place.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/update_check.h"

class USBConnectionHelper;

// How a download row enters the page: plain, paused (a resume button) or downloaded (install).
enum DownloadListState { kListNone = 0, kListPaused = 2, kListDownloaded = 3 };

// One backup in the backup folder, for the page's backups list.
struct BackupFile {
    std::wstring name;  // file name inside the backup folder
    uint64_t size = 0;
};

class IDownloadPage {
  public:
    virtual ~IDownloadPage() = default;
    virtual void AddDownloadItem(const std::wstring& name, const std::wstring& icon, const std::wstring& id,
                                 int progress, uint64_t curBytes, uint64_t totalBytes, int listState) = 0;
    virtual void UpdateDownloadInfo(int progress, const std::wstring& id, uint64_t curBytes, uint64_t totalBytes) = 0;
    virtual void UpdateDownloadStatus(const std::wstring& status, const std::wstring& msg, const std::wstring& id) = 0;
    virtual void AddApp(const InstalledApp& app) = 0;
    virtual void RemoveUpdateAppByPn(const std::wstring& pn) = 0;
    // Transfer figures while something downloads, else the phone's state; any thread.
    virtual void PostFloatStatus(int percent, int speed) = 0;
    // The window that hears uninstall results; null while there is none.
    virtual HWND GetHwnd() const = 0;
    // The connection monitor the page's phone work goes through.
    virtual USBConnectionHelper* ConnectionHelper() const = 0;
    // The backup folder's backups, for the "恢复" list (a page without one ignores it).
    virtual void SetBackupList(const std::vector<BackupFile>& files) { (void)files; }
};
