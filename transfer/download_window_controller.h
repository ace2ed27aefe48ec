// CDownloadWindowController: the list of downloads. It adds, pauses, resumes and deletes items
// on request of the manage page, refills the page's list from the record files, follows every
// transfer once a second, and turns a finished transfer into an install (apps, games) or a copy
// (videos) on the phone. Every step goes to the manage page (through IDownloadPage), to the float
// window and to the statistics service. Everything here runs on the UI thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/notify_proxy.h"
#include "transfer/drop_plan.h"
#include "transfer/install_queue.h"

class USBConnectionHelper;

class CDownloadItem;
struct ItemStop;
struct BackupProgress;
class IDownloadPage;
class UsageEvent;

class CDownloadWindowController : public IMsgReceiver {
  public:
    enum Type { kTypeApp = 0, kTypeGame = 1, kTypeVideo = 3 };

    // Where new downloads, their records and game work folders go: asked at each use, so a
    // changed setting takes effect at once. Items already listed keep the folder they were made in.
    using FolderSource = std::function<std::wstring()>;

    // `dlg` gets every page call (not owned; null: no page and no uninstall). `folder` is where
    // downloads and their records live; empty means the configured download folder, read afresh
    // at each use.
    explicit CDownloadWindowController(IDownloadPage* dlg, std::wstring folder = std::wstring());
    CDownloadWindowController(IDownloadPage* dlg, FolderSource folder);
    ~CDownloadWindowController() override;
    CDownloadWindowController(const CDownloadWindowController&) = delete;
    CDownloadWindowController& operator=(const CDownloadWindowController&) = delete;

    // A new download; an address (without its fragment) already listed is not added twice. An
    // app or game whose package name breaks Android's rule is refused (a "refused:" line, no row).
    void AddItem(const std::wstring& url, const std::wstring& pn, int type, const std::wstring& title,
                 const std::wstring& icon, const std::wstring& copyPath);
    // A file the user dropped on our windows (and confirmed): a row of its own with no download
    // step, installed or pushed from where it lies, in turn with every other install. Nothing is
    // recorded: the row lasts until the program ends.
    void AddDroppedFile(const drop::File& file);
    // Act on every item whose id equals `id` exactly. Pause and delete return at once: the
    // transfer is stopped on a thread of its own and a paused row gets its final figures and
    // "pause" when that has ended; a resume asked for meanwhile starts then.
    void PauseItem(const std::wstring& id);
    void ResumeItem(const std::wstring& id);
    void DeleteItem(const std::wstring& id);
    CDownloadItem* FindItem(const std::wstring& id) const;
    // Installs an app or game on the phone, or copies a video to it: at once when nothing else
    // runs on that phone, else after the ones asked for before it (the row says "waiting").
    void StartInstall(CDownloadItem* item);
    // Puts the recorded downloads into a freshly loaded page ("onload").
    void LoadItems();
    // Backs an app on the phone up into the backup folder ("backuppath") as a row of its own
    // (id "backup_<n>"): byte progress each second, the float window's speed, stopped and
    // dropped by the row's delete. `label` names the file (the package name when empty). A
    // package name that breaks Android's rule does nothing but leave a "refused:" line.
    void StartBackup(const std::wstring& pn, const std::wstring& label);
    // Restores a backup through the bundle install, as a row of its own ("restore_<n>").
    // `fileName` must be one of the backups the folder lists now; anything else is refused.
    void StartRestore(const std::wstring& fileName);
    // Sends the backup folder's .xapk files to the page.
    void ListBackups();
    // Where backups go, asked at each use (tests hand in their own).
    void SetBackupFolder(FolderSource folder) { backupFolder_ = std::move(folder); }
    // Removes an app from the phone; the result goes to the manage dialog's window. A package
    // name that breaks Android's rule does nothing but leave a "refused:" line.
    void StartUninstall(const std::wstring& pn);

    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    // The once-a-second update of the page and the float window.
    void Tick();

    HWND ProxyWindow() const { return proxy_.GetHwnd(); }
    // The download folder as it is now, with a backslash.
    std::wstring Folder() const;
    // The phone monitor the installs ask: the one handed in, else the page's; null without both.
    USBConnectionHelper* Monitor() const;
    void SetMonitor(USBConnectionHelper* monitor) { monitor_ = monitor; }
    size_t ItemCount() const { return items_.size(); }
    CDownloadItem* ItemAt(size_t i) const { return items_[i].item.get(); }

    // Sees every event just before it is sent, on the UI thread, in the order of sending
    // (uploads run on threads of their own and may reach the server in another order).
    using EventHook = std::function<void(const UsageEvent&)>;
    void SetEventHook(EventHook hook) { eventHook_ = std::move(hook); }

  private:
    USBConnectionHelper* monitor_ = nullptr;
    struct Entry {
        std::unique_ptr<CDownloadItem> item;
        ULONGLONG runStartMs = 0;     // when the current run began
        uint64_t bytesAtRunStart = 0;  // what the part file held then
        bool startWanted = false;      // start once the stops of its address have ended
    };

    void StartEntry(Entry& entry);
    void ListItem(const Entry& entry, bool paused);
    void LoadRecord(const std::wstring& path, const std::wstring& folder);
    void FailMissingFile(CDownloadItem* item);
    void RunInstall(CDownloadItem* item);
    void FailToStart(const std::wstring& id, const std::wstring& pn);
    // The phone work of `id` ended: the next one waiting for that phone starts.
    void StartNext(const std::wstring& id);
    void OnDownloadComplete(LPARAM task);
    void OnInstallDone(WPARAM id, LPARAM result);
    void OnVideoCopyDone(WPARAM id, LPARAM result);
    void OnBackupDone(WPARAM id, LPARAM result);
    bool StopBackupRow(const std::wstring& id);
    Entry* FindEntry(const std::wstring& id);
    bool Busy(const Entry& entry) const;  // a stop of its address is under way
    void OnItemStopped(ItemStop* stop);
    void Send(UsageEvent* event);

    CNotifyProxy proxy_;
    std::vector<Entry> items_;
    IDownloadPage* dlg_;
    FolderSource folder_;
    EventHook eventHook_;
    std::map<std::wstring, int> removing_;  // deleted items' ids whose files are still being deleted
    InstallQueue queue_;                    // installs and pushes, one at a time per phone
    unsigned droppedCount_ = 0;             // numbers the dropped files' rows
    // Backups under way, by row id; their tasks own themselves and share the figures.
    struct BackupRow {
        std::shared_ptr<BackupProgress> progress;
        ULONGLONG startMs = 0;
    };
    std::map<std::wstring, BackupRow> backups_;
    std::map<std::wstring, bool> restores_;  // restore rows' ids, until their result
    unsigned rowCounter_ = 0;
    FolderSource backupFolder_;
};
