// Backs an app on the phone up as one .xapk in the backup folder, in the common layout the
// bundle install reads back: "base.apk" and "split_<n>.apk" (names of ours, never the phone's),
// the app's data under "Android/obb/<package>/" and a manifest.json. The archive grows under a
// name of ours and takes its final name ("<label> <version>.xapk", made safe, numbered when
// taken; an existing file is never replaced) only when whole; a stopped or failed backup leaves
// nothing behind.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/handles.h"
#include "base/threads.h"

class USBConnectionHelper;

namespace backup {

// Where an app's data lies on the phone.
constexpr char kObbFolder[] = "/sdcard/Android/obb/";

// The APKs of `pm path com.app`, the base first:
//   package:/data/app/com.app-1/base.apk
//   package:/data/app/com.app-1/split_config.arm64_v8a.apk
// Only absolute paths ending in ".apk", without control characters or "..", at most 64.
std::vector<std::string> ParsePmPath(const std::string& text);

// The version in the app's section of `dumpsys package com.app`:
//   Packages:
//     Package [com.app] (3f2a1b):
//       versionCode=12 minSdk=21 targetSdk=30
//       versionName=1.2
struct Version {
    int64_t code = 0;
    std::string name;
};
Version ParseVersion(const std::string& dumpsys, const std::string& package);

// A split's id for manifest.json, from the phone's file name: "split_config.arm64_v8a.apk" gives
// "config.arm64_v8a"; a name not of that plain form gives "split_<n>".
std::string SplitId(const std::string& phonePath, size_t n);

// The backup's file name: "<label> <version name>.xapk" made safe as one file name; the
// package name stands in for a label that leaves nothing.
std::wstring BackupFileName(const std::wstring& label, const std::string& versionName, const std::string& package);

// What manifest.json says of the app.
struct Facts {
    std::string package;
    std::string label;  // UTF-8
    Version version;
    std::vector<std::string> splitIds;  // one per split, in the order of split_1.apk, split_2.apk, ...
    std::vector<std::string> obb;       // the data files, relative to the app's data folder
    uint64_t bytes = 0;                 // what the APKs and the data add up to
};
std::string ManifestJson(const Facts& facts);

}  // namespace backup

struct BackupResult {
    bool ok = false;
    bool stopped = false;
    std::wstring path;    // the finished backup
    std::string failure;  // what went wrong, for the log
    std::wstring reason;  // the same in the row's words
};

// A backup's figures and its stop, shared by the task and whoever follows it (the task deletes
// itself when done, so the follower keeps this instead of the task).
struct BackupProgress {
    std::atomic<uint64_t> done{0};   // bytes written into the archive so far
    std::atomic<uint64_t> total{0};  // what the app adds up to (0 until known)
    std::atomic<bool> stop{false};  // looked at with every piece of data: no system call for it
};

class AppBackupTask : public GeneralThreadBase {
  public:
    // `folder` (ending with "\") is the backup folder; `label` names the file (the package name
    // when empty). When done, `message` goes to `notify` with a heap copy of `id` (wParam, see
    // PostWithId) and a heap BackupResult (lParam) that the receiver frees.
    AppBackupTask(std::string package, std::wstring label, std::wstring folder, USBConnectionHelper* monitor,
                  HWND notify = nullptr, UINT message = 0, std::string id = std::string());

    int Run() override;
    // Everything but the report.
    BackupResult Backup();
    // Any thread: the backup stops within one piece of data.
    void Stop() { progress_->stop = true; }
    // Bytes written into the archive so far, and what the app adds up to (0 until known).
    uint64_t Done() const { return progress_->done.load(); }
    uint64_t Total() const { return progress_->total.load(); }
    std::shared_ptr<BackupProgress> Progress() const { return progress_; }

  private:
    std::string package_;
    std::wstring label_;
    std::wstring folder_;
    USBConnectionHelper* monitor_;
    HWND notify_;
    UINT message_;
    std::string id_;
    std::shared_ptr<BackupProgress> progress_ = std::make_shared<BackupProgress>();
};
