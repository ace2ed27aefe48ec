// Download items: one app, game (an app with a data pack in a zip archive) or video that the user
// asked for. An item owns its transfer, keeps a record file beside the data so the list survives
// a restart, and gives the finished file its final name.
//
// The transfer always lands in the download folder as "<id>.part", becomes "<id>" when complete
// and is then moved to the final name, which the program makes: "<title>.apk" (an app; a bundle
// keeps ".apks", ".xapk" or ".apkm"), "<id>.zip" (a game), "<title>.<video extension>" (a video),
// the title made safe as one file name (see transfer/file_names.h). A file already at that name
// is never replaced: the download takes "<title> (2).apk" and so on, and the record keeps the
// name it took ("file=").
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ini_section.h"
#include "shell/notify_proxy.h"
#include "transfer/download_item_record.h"
#include "net/http_get_task.h"

// A stop that ran on a worker (CDownloadItem::StopLater), handed to the owner's thread when done.
struct ItemStop {
    std::wstring id;
    bool removed = false;                // the part file and the record went too
    std::unique_ptr<CHttpGetTask> task;  // the stopped transfer, with its final counts
};

class CDownloadItem : public IMsgReceiver {
  public:
    enum Kind { kApp = 0, kGame = 1, kVideo = 3 };

    ~CDownloadItem() override;
    CDownloadItem(const CDownloadItem&) = delete;
    CDownloadItem& operator=(const CDownloadItem&) = delete;

    // The transfer finished: move "<id>" to the first free name of the final name's numbered
    // series and mark the record "downloaded" with that name.
    // True when the file is ready at LocalPath(). When the move fails the file stays at "<id>"
    // and LocalPath() says so; false only when there is no downloaded file at all.
    virtual bool OnDownloaded();
    // Writes the record and starts (or resumes from the part file) the transfer.
    virtual void Start();
    // Stops the transfer; the part file and the record stay.
    virtual void Pause();
    // Stops the transfer and deletes the part file and the record. A finished file stays.
    virtual void Remove();
    // Pause or Remove without waiting for the transfer's worker: the item takes a fresh transfer
    // (set up, not running) at once and the old one is stopped on a thread of its own, after
    // any earlier stop of this item has ended (so the part file has one writer at a time). The
    // part file and the record go too when `remove` is set; the item may be destroyed at once.
    // When the stop has ended, `message` is posted to `notify` with a heap ItemStop that the
    // receiver frees (freed on the worker when it cannot be posted).
    void StopLater(HWND notify, UINT message, bool remove);
    // A stop posted by StopLater has reached the owner: its counts go to the record.
    void OnStopDone(const ItemStop& stop);
    // Stops of this item under way (StopLater posted nothing yet, or its message is unhandled).
    bool Stopping() const { return !stopping_.empty(); }
    // `task` (a notification's lParam) is this item's transfer, or one being stopped.
    bool OwnsTask(LPARAM task) const;
    // ITEM_TIMER: writes the counts to the record while the transfer is short of a known total.
    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;

    // For an item made from a "downloaded" record: finds the finished file, at "<id>" when an
    // earlier move failed, else at the recorded name, the final name, or the name a record
    // without "file=" was given. False when it is in none of these places.
    bool RestoreLocalPath();
    // The name a record says the finished file took; ignored (with a "refused:" line) unless it
    // is one plain file name.
    void SetRecordedFileName(const std::wstring& name);

    // A file the user dropped on our windows: installed or pushed from where it lies, with no
    // transfer and no record. Start, Pause and Remove then do nothing, and nothing of the file is
    // ever moved or deleted.
    void SetLocalFile(const std::wstring& path);
    bool IsLocal() const { return local_; }

    // How many numbered names ("Maps (2).apk" ...) a finished download tries.
    static constexpr int kMaxNumberedNames = 1000;

    const std::wstring& Url() const { return url_; }
    const std::wstring& Id() const { return id_; }
    const std::wstring& LocalPath() const { return localPath_; }
    const std::wstring& Folder() const { return folder_; }
    // The final file's full path, from the title as it is now.
    std::wstring FinalPath() const { return folder_ + FinalName(); }
    int Kind() const { return kind_; }
    int64_t StartTime() const { return startTime_; }
    CHttpGetTask* Task() const { return task_.get(); }
    HWND ProxyWindow() const { return proxy_.GetHwnd(); }

    virtual std::wstring Title() const { return std::wstring(); }
    virtual std::wstring Pn() const { return std::wstring(); }
    virtual std::wstring Icon() const { return std::wstring(); }
    virtual std::wstring CopyPath() const { return std::wstring(); }

  protected:
    // `controller` receives the transfer's notifications (WM_DOWNLOAD_EVENT) from this item's
    // proxy; `prepared` (items loaded from records) sets the transfer's target without starting
    // it. An empty `folder` means the configured download folder.
    CDownloadItem(IMsgReceiver* controller, const std::wstring& url, int kind, bool prepared, const std::wstring& folder);

    // The final file's name inside the folder.
    virtual std::wstring FinalName() const = 0;
    // What the final name was before names were numbered and extensions fixed by kind.
    virtual std::wstring EarlierFinalName() const = 0;
    // The record keys that depend on the kind: type, pn, title, icon, copy_path.
    virtual DownloadRecord RecordFields() const = 0;

  private:
    void NewTask(bool prepared);

    std::wstring url_;
    std::wstring localPath_;
    std::unique_ptr<CHttpGetTask> task_;
    std::vector<LPARAM> stopping_;  // transfers handed to StopLater, until their stop is handled
    HANDLE lastStop_ = nullptr;     // the thread of the latest StopLater
    CNotifyProxy proxy_;
    int kind_;
    std::wstring id_;
    int64_t startTime_ = 0;
    std::optional<IniSection> record_;
    std::wstring folder_;
    std::wstring fileName_;  // the name the finished file took, when known
    bool local_ = false;     // a dropped file: SetLocalFile
};

// An app: the final file is "<title>.apk".
class CApkDownloadItem : public CDownloadItem {
  public:
    CApkDownloadItem(IMsgReceiver* controller, const std::wstring& url, const std::wstring& pn,
                     const std::wstring& title, const std::wstring& icon, bool prepared,
                     const std::wstring& folder = std::wstring());

    std::wstring Title() const override { return title_; }
    std::wstring Pn() const override { return pn_; }
    std::wstring Icon() const override { return icon_; }

  protected:
    // For the game item, which shares this layout.
    CApkDownloadItem(IMsgReceiver* controller, const std::wstring& url, int kind, const std::wstring& pn,
                     const std::wstring& title, const std::wstring& icon, bool prepared, const std::wstring& folder);
    std::wstring FinalName() const override;
    std::wstring EarlierFinalName() const override;
    DownloadRecord RecordFields() const override;

  private:
    std::wstring title_, pn_, icon_;
};

// A game: an app with its data pack, downloaded as "<id>.zip". It shares the app's members but is
// not an app for kind tests: wnd::IsExactly<CApkDownloadItem> is false for it.
class CApkWithDataDownliadItem : public CApkDownloadItem {
  public:
    CApkWithDataDownliadItem(IMsgReceiver* controller, const std::wstring& url, const std::wstring& pn,
                             const std::wstring& title, const std::wstring& icon, const std::wstring& copyPath,
                             bool prepared, const std::wstring& folder = std::wstring());

    std::wstring CopyPath() const override { return copyPath_; }

  protected:
    std::wstring FinalName() const override;
    std::wstring EarlierFinalName() const override;
    DownloadRecord RecordFields() const override;

  private:
    std::wstring copyPath_;  // where the data pack goes on the phone
};

// A video: the final file is "<title>", the title carrying the extension.
class CVideoDownloadItem : public CDownloadItem {
  public:
    CVideoDownloadItem(IMsgReceiver* controller, const std::wstring& url, const std::wstring& title,
                       const std::wstring& icon, bool prepared, const std::wstring& folder = std::wstring());

    std::wstring Title() const override { return title_; }
    std::wstring Icon() const override { return icon_; }

  protected:
    std::wstring FinalName() const override;
    std::wstring EarlierFinalName() const override;
    DownloadRecord RecordFields() const override;

  private:
    std::wstring title_, icon_;
};

// A prepared item of the record's kind (its transfer's target set, not started), with the local
// path found when the record says "downloaded". Null for a record of an unknown type.
std::unique_ptr<CDownloadItem> CreateItemFromRecord(IMsgReceiver* controller, const DownloadRecord& r,
                                                    const std::wstring& folder = std::wstring());
