/*
 * Drives the download page: it turns added addresses, dropped files and saved record files into
 * entries, and each entry pairs an item with the figures of its current run. Messages posted by
 * worker threads reach OnMessage through a proxy window: completions, stops, install and copy
 * results, and backup results. A timer on the same proxy feeds the page's progress figures and the
 * float window's totals. Installs for the phone are queued, so only one runs at a time; StartNext
 * hands the phone to the next queued item when a result arrives. Backup and restore rows live
 * outside items_, under ids such as "backup_3" and "restore_4".
 */
#include "transfer/download_window_controller.h"

#include <algorithm>

#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "base/folders.h"
#include "shell/settings.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "device/usb_connection_helper.h"
#include "transfer/app_backup.h"
#include "transfer/app_install_task.h"
#include "transfer/bundle_archive.h"
#include "transfer/bundle_install_task.h"
#include "transfer/app_uninstall_task.h"
#include "transfer/download_item.h"
#include "transfer/download_item_id.h"
#include "transfer/download_item_record.h"
#include "transfer/game_install_task.h"
#include "transfer/install_reason.h"
#include "transfer/transfer_tick.h"
#include "transfer/video_install_task.h"
#include "transfer/download_page.h"
#include "wnd/kind.h"

namespace {

// Usage event names. Action fills in the "action" field of each event, and every event goes out
// through Send.
constexpr wchar_t kDownloadEvent[] = L"minizum2.download.action";
constexpr wchar_t kInstallEvent[] = L"minizum2.install.action";
constexpr wchar_t kUninstallEvent[] = L"minizum2.uninstall.action";

UsageEvent* Action(const wchar_t* name, const wchar_t* action) {
    UsageEvent* event = UsageEvent::Create(name);
    event->set(L"action", action);
    return event;
}

// What the part file holds now: where a run that starts now resumes from.
uint64_t PartFileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing part file counts as 0 bytes, so a fresh download's run starts from zero.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // Joins the two 32-bit halves: high 1 and low 16 give 4294967312.
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// On failure the task is deleted here, so a caller that gets false must not touch the pointer
// again.
bool StartTask(GeneralThreadBase* task) {
    if (GeneralThreadBase::Start(task)) return true;
    zlog::Error(str::FormatA("a phone task cannot start its thread: %s", zlog::ErrorText(GetLastError()).c_str()));
    delete task;
    return false;
}

// Where a dropped game's data pack goes: the phone's folder of app data packs, as the
// catalogue's games have it.
constexpr wchar_t kDroppedGameDataPath[] = L"/sdcard/Android/obb";

// 0 when the file cannot be read.
uint64_t FileSize(const std::wstring& path) { return PartFileSize(path); }

}  // namespace

// With no folder given, the configured download folder is asked for again on every call. A given
// folder is fixed once, with its trailing backslash.
static CDownloadWindowController::FolderSource FixedOrConfigured(std::wstring folder) {
    if (folder.empty()) return [] { return folders::DownloadFolder(); };
    return [fixed = folders::WithBackslash(std::move(folder))] { return fixed; };
}

CDownloadWindowController::CDownloadWindowController(IDownloadPage* dlg, std::wstring folder)
    : CDownloadWindowController(dlg, FixedOrConfigured(std::move(folder))) {}

CDownloadWindowController::CDownloadWindowController(IDownloadPage* dlg, FolderSource folder)
    : dlg_(dlg), folder_(std::move(folder)), backupFolder_([] { return folders::BackupFolder(); }) {
    // The registrations and the timer depend on the proxy window existing; without it the
    // controller hears no worker messages and no ticks.
    if (proxy_.Create()) {
        proxy_.Register(WM_DOWNLOAD_EVENT, this);
        proxy_.Register(WM_INSTALL_DONE, this);
        proxy_.Register(WM_VIDEO_COPY_DONE, this);
        proxy_.Register(WM_DOWNLOAD_STOPPED, this);
        proxy_.Register(WM_BACKUP_DONE, this);
        proxy_.RegisterTimer(CONTROLLER_TIMER, CONTROLLER_TIMER_MS, this);
    }
}

CDownloadWindowController::~CDownloadWindowController() {
    // Items first: their proxies tell this controller (still whole) that they go.
    items_.clear();
    proxy_.Destroy();
}

// Always ends in a backslash, because item files and record paths are built as folder + id.
std::wstring CDownloadWindowController::Folder() const { return folders::WithBackslash(folder_()); }

USBConnectionHelper* CDownloadWindowController::Monitor() const {
    // A monitor set on the controller takes precedence over the page's own.
    if (monitor_) return monitor_;
    return dlg_ ? dlg_->ConnectionHelper() : nullptr;
}

void CDownloadWindowController::Send(UsageEvent* event) {
    // The hook sees each event before it is sent.
    if (eventHook_) eventHook_(*event);
    UsageEvent::send(event);
}

void CDownloadWindowController::AddItem(const std::wstring& url, const std::wstring& pn, int type,
                                        const std::wstring& title, const std::wstring& icon,
                                        const std::wstring& copyPath) {
    // The event goes out before validation, so refused adds are counted too.
    UsageEvent* event = Action(kDownloadEvent, L"add_downloaditem");
    event->set(L"start_now", 1);
    event->set(L"url", url);
    event->set(L"type", type);
    Send(event);

    // Any other type is ignored. Only apps and games carry a package name that must be valid.
    if (type != kTypeApp && type != kTypeGame && type != kTypeVideo) return;
    if (type != kTypeVideo && !pkg::IsValidPackageName(pn)) {
        zlog::Refused(str::Format(L"download of %ls: package name \"%ls\" is not an Android package name", url.c_str(),
                                  pn.c_str()));
        return;
    }
    // Two addresses that differ only after "#" (for example "a.apk#x" and "a.apk#y") are one
    // address here, so the second add stops at the loop.
    std::wstring address = DropFragment(url);
    for (const Entry& e : items_)
        if (e.item->Url() == address) return;  // an address is downloaded once

    Entry entry;
    std::wstring folder = Folder();
    if (type == kTypeApp)
        entry.item = std::make_unique<CApkDownloadItem>(this, address, pn, title, icon, false, folder);
    else if (type == kTypeGame)
        entry.item = std::make_unique<CApkWithDataDownliadItem>(this, address, pn, title, icon, copyPath, false, folder);
    else
        entry.item = std::make_unique<CVideoDownloadItem>(this, address, title, icon, false, folder);
    // The id is derived from the address alone. A delete of the same address whose stop thread is
    // still removing files therefore holds back the start, and OnItemStopped starts the entry once
    // the deletion ends.
    if (removing_.count(entry.item->Id()))
        entry.startWanted = true;  // its files of before are still being deleted
    else
        StartEntry(entry);
    items_.push_back(std::move(entry));
    // The new row starts at 0% in the plain state.
    if (dlg_) dlg_->AddDownloadItem(title, icon, items_.back().item->Id(), 0, 0, 0, kListNone);
}

void CDownloadWindowController::AddDroppedFile(const drop::File& file) {
    // The title is the last path component, splitting on either kind of slash.
    size_t slash = file.path.find_last_of(L"\\/");
    std::wstring title = slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
    // An address of its own for each drop, so the same file dropped twice is two rows.
    std::wstring address = str::Format(L"dropped:%llu:%u:", (unsigned long long)GetTickCount64(), ++droppedCount_) + file.path;
    std::wstring folder = Folder();
    Entry entry;
    // Plain APKs and bundles both become app items; RunInstall tells a bundle apart by the file's
    // content. Dropped games get the fixed data path.
    switch (file.kind) {
        case drop::Kind::Apk:
        case drop::Kind::Bundle:
            entry.item = std::make_unique<CApkDownloadItem>(this, address, L"", title, L"", false, folder);
            break;
        case drop::Kind::Game:
            entry.item = std::make_unique<CApkWithDataDownliadItem>(this, address, L"", title, L"", kDroppedGameDataPath,
                                                                    false, folder);
            break;
        case drop::Kind::Video:
            entry.item = std::make_unique<CVideoDownloadItem>(this, address, title, L"", false, folder);
            break;
    }
    // The dropped file itself is the item's file, so no transfer takes place and the row enters as
    // already downloaded.
    entry.item->SetLocalFile(file.path);
    zlog::Info(str::Format(L"dropped file %ls queued as row %ls", file.path.c_str(), entry.item->Id().c_str()));
    items_.push_back(std::move(entry));
    CDownloadItem* item = items_.back().item.get();
    uint64_t size = FileSize(file.path);
    // The file's size fills both the received and the total figure, at 100%.
    if (dlg_) dlg_->AddDownloadItem(title, L"", item->Id(), 100, size, size, kListDownloaded);
    StartInstall(item);
}

// Starts (or resumes) the transfer and notes where this run begins, so the speed counts only
// the bytes of this run.
void CDownloadWindowController::StartEntry(Entry& entry) {
    CDownloadItem* item = entry.item.get();
    CHttpGetTask* task = item->Task();
    // Resume point: a transfer that is still running reports its own count; otherwise the part
    // file's size is used. For example, with 4 MB in the part file and 8 MB after 10 s, the run
    // has moved 4 MB in 10 s.
    uint64_t atStart = task && task->IsRunning() ? (uint64_t)task->GetDownloaded()
                                                 : PartFileSize(item->Folder() + item->Id() + L".part");
    item->Start();
    entry.runStartMs = GetTickCount64();
    entry.bytesAtRunStart = atStart;
}

// Pause and delete never wait for a transfer's worker here: the row changes at once (the page
// does that itself) and the worker is stopped on a thread of its own; the page gets the final
// state when that ends (WM_DOWNLOAD_STOPPED). A resume asked for meanwhile waits for it.
void CDownloadWindowController::PauseItem(const std::wstring& id) {
    // A backup row's pause stops the backup instead.
    if (StopBackupRow(id)) return;
    for (Entry& e : items_) {
        if (e.item->Id() != id) continue;
        // Clears a resume that was waiting on an earlier stop, so this pause is not undone when
        // that stop ends.
        e.startWanted = false;
        e.item->StopLater(proxy_.GetHwnd(), WM_DOWNLOAD_STOPPED, false);
    }
}

// True while the item's worker is being stopped or while a delete of the same id is still removing
// files.
bool CDownloadWindowController::Busy(const Entry& entry) const {
    return entry.item->Stopping() || removing_.count(entry.item->Id()) != 0;
}

void CDownloadWindowController::ResumeItem(const std::wstring& id) {
    for (Entry& e : items_) {
        if (e.item->Id() != id) continue;
        zlog::Info(str::Format(L"download %ls resumed%ls", id.c_str(), Busy(e) ? L" once its stop has ended" : L""));
        // The start is deferred; OnItemStopped runs it when the last stop for this id has ended.
        if (Busy(e)) {
            e.startWanted = true;
            continue;
        }
        StartEntry(e);
        // The row's "pause" may still be on its way to the page, behind the click that resumed
        // it: this state follows it there, so the row does not stay paused while it downloads.
        if (dlg_) dlg_->UpdateDownloadStatus(L"downloading", L"", e.item->Id());
    }
}

void CDownloadWindowController::DeleteItem(const std::wstring& id) {
    // A restore row is only forgotten here: its install task keeps running.
    if (StopBackupRow(id) || restores_.erase(id)) return;
    const std::wstring wanted = id;  // `id` may be a listed item's own, which goes below
    // The item also leaves the install queue, whether it was waiting or was the running head.
    queue_.Drop(wanted);
    for (Entry& e : items_) {
        if (e.item->Id() != wanted) continue;
        e.item->StopLater(proxy_.GetHwnd(), WM_DOWNLOAD_STOPPED, true);
        // Counted per id, because the same address can be added and deleted again before earlier
        // stops end.
        removing_[wanted]++;  // its files go on that thread: the same address added again waits
    }
    // The entries go now; each stop thread still reports through WM_DOWNLOAD_STOPPED.
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Entry& e) { return e.item->Id() == wanted; }),
                 items_.end());
}

// A stop begun by pause or delete has ended; `stop` carries the stopped transfer.
void CDownloadWindowController::OnItemStopped(ItemStop* stop) {
    // Takes ownership of the stop record the stop thread posted.
    std::unique_ptr<ItemStop> owned(stop);
    if (!owned) return;
    if (owned->removed) {
        auto it = removing_.find(owned->id);
        // The count is erased at zero, which clears Busy for any entry with this id.
        if (it != removing_.end() && --it->second == 0) removing_.erase(it);
    }
    Entry* e = nullptr;
    // Matches by the stopped task, or, for a removal, by id: a same-address entry added again
    // after the delete is the one waiting on it.
    for (Entry& candidate : items_)
        if (candidate.item->OwnsTask((LPARAM)owned->task.get()) || (owned->removed && candidate.item->Id() == owned->id))
            e = &candidate;
    if (!e) return;
    CDownloadItem* item = e->item.get();
    // It finished just before it was stopped: that news has been handled already.
    bool finished = !item->LocalPath().empty();
    // Only a pause hands the stop back to the item; a removed item's entry is already gone.
    if (!owned->removed) {
        item->OnStopDone(*owned);
        // The figures the transfer stopped at (one that never ran here, paused twice, has none).
        int64_t downloaded = owned->task->GetDownloaded(), total = owned->task->GetTotal();
        if (dlg_ && !finished && (downloaded > 0 || total > 0))
            dlg_->UpdateDownloadInfo(total > 0 ? (int)(downloaded * 100 / total) : 0, item->Id(), (uint64_t)downloaded,
                                     (uint64_t)total);
    }
    if (Busy(*e)) return;  // another stop of the same address follows
    if (finished) {
        e->startWanted = false;
        return;
    }
    // A resume that arrived during the stop starts now.
    if (e->startWanted) {
        e->startWanted = false;
        StartEntry(*e);
        return;
    }
    // A removed row is no longer on the page, so only a pause reports "pause".
    if (!owned->removed && dlg_) dlg_->UpdateDownloadStatus(L"pause", L"", item->Id());
}

// Linear search; the first entry with this id wins.
CDownloadWindowController::Entry* CDownloadWindowController::FindEntry(const std::wstring& id) {
    for (Entry& e : items_)
        if (e.item->Id() == id) return &e;
    return nullptr;
}

CDownloadItem* CDownloadWindowController::FindItem(const std::wstring& id) const {
    for (const Entry& e : items_)
        if (e.item->Id() == id) return e.item.get();
    return nullptr;
}

void CDownloadWindowController::LoadItems() {
    std::wstring folder = Folder();
    // Every .ini file in the download folder is taken as a record.
    for (const std::wstring& path : folders::ListEntries(folder, L"*.ini", folders::ListKind::FilesOnly))
        LoadRecord(path, folder);
}

// One record file:
//   [Download]
//   url=http://host/maps.apk    type=apk    title=Maps    status=downloading
//   downloaded=5000    total=10000    ...
// A second "onload" finds records of items already listed: those rows are sent again from the
// listed item (a reloaded page starts empty) and no twin item is made.
void CDownloadWindowController::LoadRecord(const std::wstring& path, const std::wstring& folder) {
    DownloadRecord r = record::Read(record::Open(path));
    // "apk" covers apps and games; records of any other type are skipped.
    if (r.type != L"apk" && r.type != L"video") return;
    if (r.type == L"apk" && !pkg::IsValidPackageName(r.pn)) {
        zlog::Refused(str::Format(L"download record %ls: package name \"%ls\" is not an Android package name", path.c_str(),
                                  r.pn.c_str()));
        return;
    }
    // The id is recomputed from the url rather than read from the "id" key.
    std::wstring id = DownloadItemId(DropFragment(r.url));
    // Already listed: the row is rebuilt from the live task if one is running, otherwise from the
    // record. A record with any other status sends no row.
    if (Entry* listed = FindEntry(id)) {
        CHttpGetTask* task = listed->item->Task();
        if (!dlg_) return;
        if (task && task->IsRunning())
            dlg_->AddDownloadItem(r.title, r.icon, id, task->GetPercent(), task->GetDownloaded(), task->GetTotal(),
                                  kListNone);
        else if (r.IsDownloaded())
            dlg_->AddDownloadItem(r.title, r.icon, id, r.Percent(), r.downloaded, r.total,
                                  kListDownloaded);
        else if (r.status == record::kDownloading)
            dlg_->AddDownloadItem(r.title, r.icon, id, r.Percent(), r.downloaded, r.total, kListPaused);
        return;
    }
    Entry entry;
    entry.item = CreateItemFromRecord(this, r, folder);
    // A record the item factory rejects is skipped.
    if (!entry.item) return;
    // No transfer runs after a load, so a "downloading" record enters paused. A record whose
    // status is neither "downloading" nor "downloaded" is listed as an item but gets no row.
    if (dlg_ && r.status == record::kDownloading)
        dlg_->AddDownloadItem(r.title, r.icon, entry.item->Id(), r.Percent(), r.downloaded, r.total,
                              kListPaused);
    else if (dlg_ && r.IsDownloaded())
        dlg_->AddDownloadItem(r.title, r.icon, entry.item->Id(), r.Percent(), r.downloaded, r.total,
                              kListDownloaded);
    items_.push_back(std::move(entry));
}

void CDownloadWindowController::Tick() {
    if (!dlg_) return;
    transfer_tick::Sums sums;
    ULONGLONG now = GetTickCount64();
    for (const Entry& e : items_) {
        CHttpGetTask* task = e.item->Task();
        // Paused, stopped and finished items add nothing to the totals.
        if (!task || !task->IsRunning()) continue;
        uint64_t downloaded = (uint64_t)task->GetDownloaded(), total = (uint64_t)task->GetTotal();
        dlg_->UpdateDownloadInfo(task->GetPercent(), e.item->Id(), downloaded, total);
        sums.downloaded += downloaded;
        sums.total += total;
        // Elapsed time is in whole seconds: 2500 ms counts as 2.
        sums.speed += transfer_tick::RunSpeed(downloaded, e.bytesAtRunStart, (now - e.runStartMs) / 1000);
    }
    for (const auto& [id, row] : backups_) {
        // The counts are atomics written by the backup's own thread.
        uint64_t done = row.progress->done.load(), total = row.progress->total.load();
        // An unknown total shows as 0%.
        dlg_->UpdateDownloadInfo(total ? (int)(done * 100 / total) : 0, id, done, total);
        sums.downloaded += done;
        sums.total += total;
        // A backup's run always starts from 0 bytes.
        sums.speed += transfer_tick::RunSpeed(done, 0, (now - row.startMs) / 1000);
    }
    transfer_tick::FloatFigures figures = transfer_tick::FloatFiguresOf(sums);
    dlg_->PostFloatStatus(figures.percent, figures.speed);
}

void CDownloadWindowController::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case CONTROLLER_TIMER: Tick(); break;
        case WM_DOWNLOAD_EVENT:
            // Only completion is handled; other transfer codes are dropped below.
            if (wParam == CHttpGetTask::kComplete && lParam) OnDownloadComplete(lParam);
            break;
        case WM_INSTALL_DONE: OnInstallDone(wParam, lParam); break;
        case WM_VIDEO_COPY_DONE: OnVideoCopyDone(wParam, lParam); break;
        case WM_BACKUP_DONE: OnBackupDone(wParam, lParam); break;
        // wParam carries the ItemStop, which OnItemStopped takes ownership of.
        case WM_DOWNLOAD_STOPPED: OnItemStopped((ItemStop*)wParam); break;
        default: break;  // progress codes, and WM_DESTROY from the proxies
    }
}

// The task pointer only identifies the item; it is never followed.
void CDownloadWindowController::OnDownloadComplete(LPARAM task) {
    for (Entry& e : items_) {
        CDownloadItem* item = e.item.get();
        // OwnsTask can match a task the item is currently stopping, not only its current task.
        if (!item->OwnsTask(task)) continue;
        // A download of unknown size ends with total 0: show the bytes received instead. One that
        // ended just as it was paused is being stopped elsewhere: its file tells its size.
        uint64_t total = (LPARAM)item->Task() == task ? (uint64_t)item->Task()->GetTotal() : 0;
        // A transfer of unknown size ends with total 0. For example, a 3 MB transfer of unknown
        // size then shows 3 MB as both figures.
        if (total == 0 && (LPARAM)item->Task() == task) total = (uint64_t)item->Task()->GetDownloaded();
        // The fallback when the completed task is no longer the item's current one.
        if (total == 0) total = PartFileSize(item->Folder() + item->Id());
        if (dlg_) dlg_->UpdateDownloadInfo(100, item->Id(), total, total);
        // The install is still attempted; RunInstall's file check fails it if the file really is
        // absent.
        if (!item->OnDownloaded())
            zlog::Error(str::Format(L"download %ls finished but %ls is not there", item->Id().c_str(),
                                    (item->Folder() + item->Id()).c_str()));
        // Videos are copied rather than installed, so their row status differs.
        bool video = dynamic_cast<CVideoDownloadItem*>(item) != nullptr;
        if (dlg_) dlg_->UpdateDownloadStatus(video ? L"video-installing" : L"installing", L"", item->Id());
        StartInstall(item);
        UsageEvent* event = Action(kDownloadEvent, L"download_finish");
        event->set(L"type", item->Kind());
        Send(event);
    }
}

// The downloaded file is gone (deleted by hand, moved, never renamed): the install ends at once
// as failed, through the same handling as every other install result.
void CDownloadWindowController::FailMissingFile(CDownloadItem* item) {
    zlog::Error(str::Format(L"install of %ls not started: its file %ls is missing", item->Id().c_str(),
                            item->LocalPath().empty() ? (item->Folder() + item->Id()).c_str() : item->LocalPath().c_str()));
    // A video failure goes through the copy-result path; -1, like any nonzero value, means failed.
    if (dynamic_cast<CVideoDownloadItem*>(item)) {
        OnVideoCopyDone((WPARAM) new std::string(str::WideToUtf8(item->Id())), (LPARAM)-1);
        return;
    }
    // The message kDownloadMissing is what the failure reason shown on the row is derived from.
    auto* result = new InstallResult();
    result->pn = str::WideToUtf8(item->Pn());
    result->message = kDownloadMissing;
    // The id string and the result are heap objects, as a task would post them; OnInstallDone
    // frees both.
    OnInstallDone((WPARAM) new std::string(str::WideToUtf8(item->Id())), (LPARAM)result);
}

static bool IsFile(const std::wstring& path) {
    // An empty path counts as no file without calling the system.
    DWORD attrs = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

void CDownloadWindowController::StartInstall(CDownloadItem* item) {
    if (!item) return;
    // One phone today: its work is queued under "". A download recorded for a phone would name it.
    switch (queue_.Add(item->Id(), L"")) {
        // Already: the item is already queued or running, so nothing changes.
        case InstallQueue::Ask::Already: return;
        // Another item holds the phone; StartNext runs this one when the phone is free.
        case InstallQueue::Ask::Wait:
            if (dlg_) dlg_->UpdateDownloadStatus(L"waiting", L"", item->Id());
            return;
        case InstallQueue::Ask::StartNow: break;
    }
    RunInstall(item);
}

void CDownloadWindowController::StartNext(const std::wstring& id) {
    // When the next queued item's entry is gone (for example, deleted meanwhile), it is finished
    // in turn. The loop ends at the first item still listed or at an empty queue.
    for (std::optional<std::wstring> next = queue_.Finished(id); next; next = queue_.Finished(*next)) {
        if (CDownloadItem* item = FindItem(*next)) {
            RunInstall(item);
            return;
        }
    }
}

void CDownloadWindowController::RunInstall(CDownloadItem* item) {
    // Copied, because the failure paths below hand the id on as the item's id text.
    const std::wstring id = item->Id();
    HWND notify = proxy_.GetHwnd();
    // RestoreLocalPath gets one chance to find the file again before the install fails as missing.
    if (!IsFile(item->LocalPath()) && !item->RestoreLocalPath()) {
        FailMissingFile(item);
        return;
    }
    if (dynamic_cast<CVideoDownloadItem*>(item)) {
        UsageEvent* event = Action(kInstallEvent, L"copy_start");
        event->set(L"type", L"video");
        Send(event);
        if (dlg_) dlg_->UpdateDownloadStatus(L"video-installing", L"", id);
        if (!StartTask(new VideoInstallTask(str::WideToUtf8(id), item->LocalPath(), notify, Monitor())))
            OnVideoCopyDone((WPARAM) new std::string(str::WideToUtf8(id)), (LPARAM)-1);
    } else if (wnd::IsExactly<CApkDownloadItem>(item)) {
        UsageEvent* event = Action(kInstallEvent, L"install_start");
        event->set(L"type", L"apk");
        Send(event);
        if (dlg_) dlg_->UpdateDownloadStatus(L"installing", L"", id);
        // A bundle (base APK and splits in one archive) is known by its content, whatever its name.
        bool started;
        if (bundle::IsBundle(item->LocalPath())) {
            started = StartTask(new BundleInstallTask(item->LocalPath(), str::WideToUtf8(id), str::WideToUtf8(item->Pn()),
                                                      notify, Monitor(), GlobalSettings(), Folder()));
        } else {
            started = StartTask(new AppInstallTask(str::WideToUtf8(id), item->LocalPath(), str::WideToUtf8(item->Pn()),
                                                   notify, Monitor()));
        }
        // A task that never started still ends through OnInstallDone, so the queue moves on.
        if (!started) FailToStart(id, item->Pn());
    } else if (dynamic_cast<CApkWithDataDownliadItem*>(item)) {
        UsageEvent* event = Action(kInstallEvent, L"install_start");
        event->set(L"type", L"game");
        Send(event);
        if (dlg_) dlg_->UpdateDownloadStatus(L"installing", L"", id);
        if (!StartTask(new GameInstallTask(item->LocalPath(), str::WideToUtf8(id), str::WideToUtf8(item->Pn()),
                                           item->CopyPath(), notify, Monitor(), GlobalSettings(), Folder())))
            FailToStart(id, item->Pn());
    }
}

// The install's thread could not start: it ends as failed, as a task would have reported it.
void CDownloadWindowController::FailToStart(const std::wstring& id, const std::wstring& pn) {
    // The result carries no message, so it reads as a failure with an empty engine text.
    auto* result = new InstallResult();
    result->pn = str::WideToUtf8(pn);
    OnInstallDone((WPARAM) new std::string(str::WideToUtf8(id)), (LPARAM)result);
}

void CDownloadWindowController::OnInstallDone(WPARAM wParam, LPARAM lParam) {
    // Both pointers are owned from here; a null id or result counts as unknown or failed.
    std::unique_ptr<std::string> idText((std::string*)wParam);
    std::unique_ptr<InstallResult> result((InstallResult*)lParam);
    std::wstring id = idText ? str::Utf8ToWide(*idText) : std::wstring();
    bool success = result && result->success;

    UsageEvent* event = Action(kInstallEvent, L"install_apk_finish");
    event->set(L"result", success ? 1 : 0);
    std::wstring reason = success ? std::wstring() : InstallFailureReason(result ? result->message : std::string());
    zlog::Write(success ? zlog::Level::Info : zlog::Level::Error,
                str::Format(L"install of item %hs, package %hs: %ls%ls (engine text \"%hs\")",
                            idText ? idText->c_str() : "?", result ? result->pn.c_str() : "?",
                            success ? L"installed" : L"failed, reason ", reason.c_str(),
                            result ? result->message.c_str() : ""));
    // erase returns 1 only for a restore row, and that row is dropped here.
    if (restores_.erase(id)) {
        // A restore: the row says how it went; the installed list follows the phone's next load.
        if (!success) event->set(L"reason", reason);
        if (dlg_) dlg_->UpdateDownloadStatus(success ? L"install-success" : L"install-failed", reason, id);
    } else if (success) {
        if (CDownloadItem* item = FindItem(id)) {
            item->Remove();  // record and part file go; the item stays listed
            // A dropped file's package is the one the install read from it.
            std::wstring pn = item->Pn();
            // The package name from the install is used only when the item has none and the name
            // is valid.
            if (pn.empty() && pkg::IsValidPackageName(result->pn)) pn = str::Utf8ToWide(result->pn);
            if (dlg_) {
                dlg_->UpdateDownloadStatus(L"install-success", L"", id);
                InstalledApp app;
                app.name = str::WideToUtf8(item->Title());
                app.icon = str::WideToUtf8(item->Icon());
                app.package_name = str::WideToUtf8(pn);
                // Without a package name the app cannot be listed or matched against updates.
                if (!pn.empty()) {
                    dlg_->AddApp(app);
                    dlg_->RemoveUpdateAppByPn(pn);
                }
            }
        }
    } else {
        event->set(L"reason", reason);
        if (dlg_) dlg_->UpdateDownloadStatus(L"install-failed", reason, id);
    }
    Send(event);
    // Releases the phone to the next queued install, whatever the result.
    StartNext(id);
}

void CDownloadWindowController::OnVideoCopyDone(WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<std::string> idText((std::string*)wParam);
    // 0 means copied; any other value, such as -1 from FailMissingFile, means failed.
    bool copied = lParam == 0;
    zlog::Write(copied ? zlog::Level::Info : zlog::Level::Error,
                str::FormatA("video copy of item %s: %s (%d)", idText ? idText->c_str() : "?", copied ? "copied" : "failed",
                             (int)lParam));
    UsageEvent* event = Action(kInstallEvent, L"copy_video_finish");
    event->set(L"result", copied ? 1 : 0);
    if (dlg_ && idText)
        dlg_->UpdateDownloadStatus(copied ? L"video-success" : L"video-failed", L"", str::Utf8ToWide(*idText));
    Send(event);
    // Without an id there is nothing to finish in the queue.
    if (idText) StartNext(str::Utf8ToWide(*idText));
}

void CDownloadWindowController::StartUninstall(const std::wstring& pn) {
    // Results go to the page's window, so without a page nothing starts. Uninstalls do not pass
    // through the install queue.
    if (!dlg_) return;
    if (!pkg::IsValidPackageName(pn)) {
        zlog::Refused(str::Format(L"uninstall of \"%ls\": not an Android package name", pn.c_str()));
        return;
    }
    Send(Action(kUninstallEvent, L"uninstall_start"));
    StartTask(new AppUninstallTask(str::WideToUtf8(pn), dlg_->GetHwnd(), Monitor()));
}

// --- backups ---

bool CDownloadWindowController::StopBackupRow(const std::wstring& id) {
    auto it = backups_.find(id);
    // False for any id that is not a running backup, so callers go on to the download rows.
    if (it == backups_.end()) return false;
    it->second.progress->stop = true;  // the task deletes what it wrote and reports
    return true;
}

void CDownloadWindowController::StartBackup(const std::wstring& pn, const std::wstring& label) {
    if (!pkg::IsValidPackageName(pn)) {
        zlog::Refused(str::Format(L"backup of \"%ls\": not an Android package name", pn.c_str()));
        return;
    }
    // One counter is shared with restores, so "backup_" and "restore_" ids never reuse a number.
    std::wstring id = L"backup_" + std::to_wstring(++rowCounter_);
    std::wstring folder = folders::WithBackslash(backupFolder_());
    folders::MakeFolders(folder);
    auto* task = new AppBackupTask(str::WideToUtf8(pn), label, folder, Monitor(), proxy_.GetHwnd(), WM_BACKUP_DONE,
                                   str::WideToUtf8(id));
    // Registered before the thread starts, so the next Tick already shows the row.
    backups_[id] = BackupRow{task->Progress(), GetTickCount64()};
    zlog::Info(str::Format(L"backup %ls of %ls into %ls", id.c_str(), pn.c_str(), folder.c_str()));
    if (dlg_) {
        dlg_->AddDownloadItem(L"备份：" + (label.empty() ? pn : label), L"", id, 0, 0, 0, kListNone);
        dlg_->UpdateDownloadStatus(L"backing-up", L"", id);
    }
    StartTask(task);
}

void CDownloadWindowController::OnBackupDone(WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<std::string> idText((std::string*)wParam);
    std::unique_ptr<BackupResult> result((BackupResult*)lParam);
    std::wstring id = idText ? str::Utf8ToWide(*idText) : std::wstring();
    // The row leaves the map even when no result came with the message.
    backups_.erase(id);
    if (!dlg_ || !result) return;
    if (result->ok) {
        dlg_->UpdateDownloadInfo(100, id, 0, 0);
        // The message is the name after the last backslash: "D:\b\x.xapk" gives "x.xapk", and a
        // path with no backslash is shown whole.
        dlg_->UpdateDownloadStatus(L"backup-success", result->path.substr(result->path.rfind(L'\\') + 1), id);
        ListBackups();
    } else if (!result->stopped) {
        dlg_->UpdateDownloadStatus(L"backup-failed", result->reason, id);
    }
}

void CDownloadWindowController::ListBackups() {
    if (!dlg_) return;
    std::vector<BackupFile> files;
    std::wstring folder = folders::WithBackslash(backupFolder_());
    for (const std::wstring& path : folders::ListEntries(folder, L"*.xapk", folders::ListKind::FilesOnly)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        // Keeps only names that really end in ".xapk" and whose size can be read.
        if (!str::EndsWithNoCase(path, L".xapk") || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
            continue;
        // The name is the full path minus the folder prefix, the same form StartRestore compares
        // against.
        files.push_back({path.substr(folder.size()), ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow});
    }
    dlg_->SetBackupList(files);
}

void CDownloadWindowController::StartRestore(const std::wstring& fileName) {
    std::wstring folder = folders::WithBackslash(backupFolder_());
    // Only a name the folder lists now: never a path built from what the page sent.
    std::wstring archive;
    for (const std::wstring& path : folders::ListEntries(folder, L"*.xapk", folders::ListKind::FilesOnly)) {
        // Exact match against the listed names; the last match wins.
        if (path.substr(folder.size()) == fileName && str::EndsWithNoCase(path, L".xapk")) archive = path;
    }
    if (archive.empty()) {
        // The name is cut to 200 characters in the log.
        zlog::Refused(str::Format(L"restore of \"%ls\": not a backup the folder %ls lists", fileName.substr(0, 200).c_str(),
                                  folder.c_str()));
        return;
    }
    std::wstring id = L"restore_" + std::to_wstring(++rowCounter_);
    // Marks the id so OnInstallDone treats its result as a restore's.
    restores_[id] = true;
    Send(Action(kInstallEvent, L"install_start"));
    if (dlg_) {
        dlg_->AddDownloadItem(L"恢复：" + fileName, L"", id, 0, 0, 0, kListNone);
        dlg_->UpdateDownloadStatus(L"installing", L"", id);
    }
    // The archive's path comes from the folder listing, and no package name is passed.
    StartTask(new BundleInstallTask(archive, str::WideToUtf8(id), "", proxy_.GetHwnd(), Monitor(), GlobalSettings(),
                                    Folder()));
}
