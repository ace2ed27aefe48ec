/*
 * Runs one download item from first request to finished file: the item owns a CHttpGetTask whose
 * notifications reach the controller through the item's notify proxy, keeps an IniSection record
 * beside the data, and renames the finished "<id>" to a numbered final name. Subclasses supply
 * only the final name, the earlier final name and the record keys for their kind. StopLater swaps
 * in a fresh transfer and stops the old one on a worker thread, chaining each stop after the
 * previous one. The posted ItemStop must come back through OnStopDone so that `stopping_` forgets
 * the old transfer. CreateItemFromRecord rebuilds items after a restart.
 */
#include "transfer/download_item.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/threads.h"
#include "shell/settings.h"
#include "shell/messages.h"
#include "transfer/download_item_id.h"
#include "transfer/file_names.h"

namespace {

// A directory at the path counts as no file, so a folder named like a download is never taken for
// one.
bool IsFile(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The folder always ends with a backslash because every path below is built as folder_ + name.
// Without a proxy window or a controller nothing is registered, so no notifications arrive and the
// timer never writes progress.
CDownloadItem::CDownloadItem(IMsgReceiver* controller, const std::wstring& url, int kind, bool prepared,
                             const std::wstring& folder)
    : kind_(kind), folder_(folders::WithBackslash(folder.empty() ? folders::DownloadFolder() : folder)) {
    if (proxy_.Create() && controller) {
        proxy_.Register(WM_DOWNLOAD_EVENT, controller);
        proxy_.RegisterTimer(ITEM_TIMER, ITEM_TIMER_MS, this);
    }
    // The fragment is dropped before the id is made, so URLs that differ only after "#" share one
    // id and one part file.
    url_ = DropFragment(url);
    id_ = DownloadItemId(url_);
    NewTask(prepared);
}

CDownloadItem::~CDownloadItem() {
    task_.reset();  // stops the transfer before its notify window goes
    record_.reset();
    proxy_.Destroy();
    // Closing only drops the item's reference to the latest stop thread; that thread still runs to
    // its end.
    if (lastStop_) CloseHandle(lastStop_);
}

void CDownloadItem::NewTask(bool prepared) {
    task_.reset(new CHttpGetTask);
    task_->Open(proxy_.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2");
    // Items from records get their target without starting, so the transfer can resume from the
    // part file later.
    if (prepared && !id_.empty()) task_->SetTarget(url_, folder_, id_, false);
}

void CDownloadItem::SetLocalFile(const std::wstring& path) {
    local_ = true;
    localPath_ = path;
}

void CDownloadItem::Start() {
    // Without an id the part and record files would have no name of their own.
    if (id_.empty() || local_) return;
    // Seconds since the epoch; it also becomes the record's createTime.
    startTime_ = (int64_t)_time64(nullptr);
    // The transfer starts first; the record is written meanwhile. The task's news comes as posted
    // messages, handled on this thread only after the record is complete.
    task_->SetTarget(url_, folder_, id_, true);
    record_.emplace(record::Open(record::PathFor(folder_, id_)));
    DownloadRecord r = RecordFields();
    r.url = url_;
    r.id = id_;
    r.createTime = startTime_;
    record::WriteStart(*record_, r);
}

void CDownloadItem::Pause() { task_->Stop(); }

void CDownloadItem::Remove() {
    if (local_) return;  // the user's own file, and no part file or record of ours
    task_->Stop();
    // Resetting the record first makes OnMessage write nothing more before the record file is
    // deleted.
    record_.reset();
    task_->DeletePartFile();
    if (id_.empty()) return;
    std::wstring recordPath = record::PathFor(folder_, id_);
    // A record that was never written is no error: "not found" for the file or its folder passes
    // silently.
    if (!DeleteFileW(recordPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
        zlog::Error(str::Format(L"record %ls cannot be deleted: %hs", recordPath.c_str(),
                                zlog::ErrorText(GetLastError()).c_str()));
}

// Deletes a file of ours that may be there; a failure other than "not there" leaves a line.
static void DeleteIfThere(const std::wstring& path, const wchar_t* what) {
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
        return;
    zlog::Error(str::Format(L"%ls %ls cannot be deleted: %hs", what, path.c_str(), zlog::ErrorText(GetLastError()).c_str()));
}

// How long a stop waits for the one before it: that one's own waits are bounded (CHttpGetTask::Stop).
static constexpr DWORD kEarlierStopWaitMs = 10000;

void CDownloadItem::StopLater(HWND notify, UINT message, bool remove) {
    // The item keeps working at once with a new prepared transfer; `old` now belongs to the
    // worker, or to this method if no thread starts.
    CHttpGetTask* old = task_.release();
    NewTask(true);
    // Kept so OwnsTask still accepts notifications the old transfer posted, until OnStopDone
    // erases it.
    stopping_.push_back((LPARAM)old);
    if (remove) record_.reset();
    HANDLE earlier = nullptr;
    // A duplicate of its own lets the worker wait on the previous stop even after `lastStop_` is
    // closed or replaced below.
    if (lastStop_) DuplicateHandle(GetCurrentProcess(), lastStop_, GetCurrentProcess(), &earlier, SYNCHRONIZE, FALSE, 0);
    // Paths are worked out here because the item may be gone when the worker runs. For folder
    // "C:\D\" and id "abc" the part is "C:\D\abc.part"; a local or id-less item gets empty paths
    // and nothing is deleted.
    std::wstring part = id_.empty() || local_ ? std::wstring() : folder_ + id_ + L".part";
    std::wstring recordPath = id_.empty() || local_ ? std::wstring() : record::PathFor(folder_, id_);
    std::wstring id = id_;
    WorkerThread worker;
    bool started = worker.Start([old, earlier, part, recordPath, id, remove, notify, message]() -> DWORD {
        if (earlier) {
            // The wait is bounded; on timeout this stop goes ahead and both may be at work at
            // once.
            if (WaitForSingleObject(earlier, kEarlierStopWaitMs) == WAIT_TIMEOUT)
                zlog::Warn(str::Format(L"download %ls: an earlier stop is still under way; this one goes on", id.c_str()));
            CloseHandle(earlier);
        }
        old->Stop();
        if (remove && !part.empty()) {
            DeleteIfThere(part, L"part file");
            DeleteIfThere(recordPath, L"record");
        }
        zlog::Info(str::Format(L"download %ls %ls", id.c_str(), remove ? L"stopped and deleted" : L"paused"));
        // The task goes with the news, whole: until the owner has handled it, notifications the
        // task posted before it stopped still name an item's transfer.
        auto* done = new ItemStop{id, remove, std::unique_ptr<CHttpGetTask>(old)};
        // Deleting `done` also deletes the task it owns, so an unposted stop leaks nothing.
        if (!notify || !PostMessageW(notify, message, (WPARAM)done, 0)) delete done;
        return 0;
    });
    // No thread: the same steps run here, blocking, and the pointer leaves `stopping_` because no
    // message will come back.
    if (!started) {
        zlog::Error(str::Format(L"download %ls: no thread to stop it on: %hs; stopped here", id_.c_str(),
                                zlog::ErrorText(GetLastError()).c_str()));
        if (earlier) CloseHandle(earlier);
        old->Stop();
        delete old;
        if (remove && !part.empty()) {
            DeleteIfThere(part, L"part file");
            DeleteIfThere(recordPath, L"record");
        }
        stopping_.pop_back();
        return;
    }
    if (lastStop_) CloseHandle(lastStop_);
    lastStop_ = nullptr;
    // Kept with SYNCHRONIZE only, for the next StopLater to wait on.
    DuplicateHandle(GetCurrentProcess(), worker.Handle(), GetCurrentProcess(), &lastStop_, SYNCHRONIZE, FALSE, 0);
}

bool CDownloadItem::OnDownloaded() {
    std::wstring downloaded = folder_ + id_;
    if (id_.empty() || !IsFile(downloaded)) return false;
    // Never over a file that is there already (the user's own, or an earlier download): the
    // first free name of "Maps.apk", "Maps (2).apk", ... A move that fails for another reason
    // (the file is open elsewhere) leaves the data usable where it is.
    const std::wstring name = FinalName();
    const std::wstring title = Title();
    if (kind_ != kGame && !title.empty() && SafeFileName(title) != title)
        zlog::Refused(str::Format(L"title \"%ls\" as a file name: it holds characters or a name Windows keeps "
                                  L"for itself; the file is named \"%ls\"", title.c_str(), name.c_str()));
    // Set before any move so that a failed move still leaves LocalPath() at the data.
    localPath_ = downloaded;
    int n = 1;
    // With "Maps.apk" and "Maps (2).apk" both taken, n=1 and n=2 fail as existing and n=3 moves
    // the file to "Maps (3).apk". MoveFileExW with no flags never replaces a file; any other error
    // ends the loop at once.
    for (; n <= kMaxNumberedNames; n++) {
        std::wstring candidate = NumberedName(name, n);
        if (MoveFileExW(downloaded.c_str(), (folder_ + candidate).c_str(), 0)) {
            localPath_ = folder_ + candidate;
            fileName_ = candidate;
            break;
        }
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        zlog::Warn(str::Format(L"%ls cannot become %ls: %hs; the file stays where it is", downloaded.c_str(),
                               (folder_ + candidate).c_str(), zlog::ErrorText(error).c_str()));
        break;
    }
    if (!fileName_.empty() && fileName_ != name)
        zlog::Refused(str::Format(L"replacing %ls: a file of that name is there already; the download is %ls",
                                  (folder_ + name).c_str(), fileName_.c_str()));
    // Reached only when every one of the kMaxNumberedNames names was taken.
    if (n > kMaxNumberedNames)
        zlog::Warn(str::Format(L"%ls keeps its name: no free name like %ls", downloaded.c_str(), name.c_str()));
    // An item built from a record and never started has no open record yet.
    if (!record_) record_.emplace(record::Open(record::PathFor(folder_, id_)));
    if (!fileName_.empty()) record::WriteFileName(*record_, fileName_);
    record::WriteStatus(*record_, record::kDownloaded);
    return true;
}

void CDownloadItem::SetRecordedFileName(const std::wstring& name) {
    // A record file is input like any other: only a plain name inside the folder counts.
    if (!name.empty() && SafeFileName(name) == name) fileName_ = name;
    else if (!name.empty()) zlog::Refused(str::Format(L"file name \"%ls\" in the record of %ls: not a plain file name",
                                                      name.c_str(), id_.c_str()));
}

void CDownloadItem::OnStopDone(const ItemStop& stop) {
    // The ItemStop's task pointer is the same value StopLater pushed.
    auto it = std::find(stopping_.begin(), stopping_.end(), (LPARAM)stop.task.get());
    if (it != stopping_.end()) stopping_.erase(it);
    // After a removing stop the record is reset, so nothing is written back.
    if (!stop.task || !record_) return;
    int64_t downloaded = stop.task->GetDownloaded(), total = stop.task->GetTotal();
    // Only an unfinished transfer writes counts: 500 of 1000 is recorded, 1000 of 1000 is not.
    if (downloaded < total) record::WriteProgress(*record_, downloaded, total);
}

bool CDownloadItem::OwnsTask(LPARAM task) const {
    // A zero lParam never matches, not even an item with no transfer.
    return task && ((LPARAM)task_.get() == task || std::find(stopping_.begin(), stopping_.end(), task) != stopping_.end());
}

bool CDownloadItem::RestoreLocalPath() {
    if (local_) return IsFile(localPath_);
    // Cleared first so a false result leaves LocalPath() empty.
    localPath_.clear();
    if (id_.empty()) return false;
    // "<id>" is tried first: it holds the data when an earlier move failed.
    std::vector<std::wstring> places = {folder_ + id_};
    if (!fileName_.empty()) places.push_back(folder_ + fileName_);
    places.push_back(FinalPath());
    places.push_back(folder_ + EarlierFinalName());  // records written before names were numbered
    for (const std::wstring& path : places) {
        if (IsFile(path)) {
            localPath_ = path;
            return true;
        }
    }
    return false;
}

void CDownloadItem::OnMessage(unsigned message, WPARAM, LPARAM) {
    if (message != ITEM_TIMER || !record_) return;
    // The same write as OnStopDone, taken from the running transfer on each timer tick.
    int64_t downloaded = task_->GetDownloaded(), total = task_->GetTotal();
    if (downloaded < total) record::WriteProgress(*record_, downloaded, total);
}

// --- apps

CApkDownloadItem::CApkDownloadItem(IMsgReceiver* controller, const std::wstring& url, const std::wstring& pn,
                                   const std::wstring& title, const std::wstring& icon, bool prepared,
                                   const std::wstring& folder)
    : CApkDownloadItem(controller, url, kApp, pn, title, icon, prepared, folder) {}

CApkDownloadItem::CApkDownloadItem(IMsgReceiver* controller, const std::wstring& url, int kind, const std::wstring& pn,
                                   const std::wstring& title, const std::wstring& icon, bool prepared,
                                   const std::wstring& folder)
    : CDownloadItem(controller, url, kind, prepared, folder), title_(title), pn_(pn), icon_(icon) {}

std::wstring CApkDownloadItem::FinalName() const {
    // The extension depends on the kind, the title and the URL; the id is passed for a title that
    // yields no usable name.
    return DownloadFileName(title_, DownloadExtension(DownloadKind::App, title_, Url()), Id());
}

std::wstring CApkDownloadItem::EarlierFinalName() const {
    // The earlier rule: title made safe, or the id when nothing of it is left, always with ".apk".
    std::wstring name = SafeFileName(title_);
    return (name.empty() ? Id() : name) + L".apk";
}

DownloadRecord CApkDownloadItem::RecordFields() const {
    DownloadRecord r;
    r.type = L"apk";
    r.pn = pn_;
    r.title = title_;
    r.icon = icon_;
    return r;
}

// --- games

CApkWithDataDownliadItem::CApkWithDataDownliadItem(IMsgReceiver* controller, const std::wstring& url,
                                                   const std::wstring& pn, const std::wstring& title,
                                                   const std::wstring& icon, const std::wstring& copyPath,
                                                   bool prepared, const std::wstring& folder)
    : CApkDownloadItem(controller, url, kGame, pn, title, icon, prepared, folder), copyPath_(copyPath) {}

// The game's name depends on the id alone; the title plays no part.
std::wstring CApkWithDataDownliadItem::FinalName() const { return Id() + DownloadExtension(DownloadKind::Game, L"", L""); }

std::wstring CApkWithDataDownliadItem::EarlierFinalName() const { return FinalName(); }

DownloadRecord CApkWithDataDownliadItem::RecordFields() const {
    DownloadRecord r = CApkDownloadItem::RecordFields();
    r.copyPath = copyPath_;
    return r;
}

// --- videos

CVideoDownloadItem::CVideoDownloadItem(IMsgReceiver* controller, const std::wstring& url, const std::wstring& title,
                                       const std::wstring& icon, bool prepared, const std::wstring& folder)
    : CDownloadItem(controller, url, kVideo, prepared, folder), title_(title), icon_(icon) {}

std::wstring CVideoDownloadItem::FinalName() const {
    return DownloadFileName(title_, DownloadExtension(DownloadKind::Video, title_, Url()), Id());
}

std::wstring CVideoDownloadItem::EarlierFinalName() const {
    // Unlike the app's earlier name, no extension is added.
    std::wstring name = SafeFileName(title_);
    return name.empty() ? Id() : name;
}

DownloadRecord CVideoDownloadItem::RecordFields() const {
    DownloadRecord r;
    r.type = L"video";
    r.title = title_;
    r.icon = icon_;
    return r;
}

// --- items from records

std::unique_ptr<CDownloadItem> CreateItemFromRecord(IMsgReceiver* controller, const DownloadRecord& r,
                                                    const std::wstring& folder) {
    std::unique_ptr<CDownloadItem> item;
    // Games are tested first because they also carry type "apk"; in the other order every game
    // would come back as a plain app.
    if (r.type == L"apk" && r.IsGame()) {
        item.reset(new CApkWithDataDownliadItem(controller, r.url, r.pn, r.title, r.icon, r.copyPath, true, folder));
    } else if (r.type == L"apk") {
        item.reset(new CApkDownloadItem(controller, r.url, r.pn, r.title, r.icon, true, folder));
    } else if (r.type == L"video") {
        item.reset(new CVideoDownloadItem(controller, r.url, r.title, r.icon, true, folder));
    }
    // The recorded name is checked before the search uses it. The search result is ignored, so an
    // item whose file has gone still comes back, with an empty LocalPath().
    if (item && r.IsDownloaded()) {
        item->SetRecordedFileName(r.file);
        item->RestoreLocalPath();
    }
    return item;
}
