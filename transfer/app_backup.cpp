/*
 * Backs up one installed app as a stored zip. Backup first asks the phone for the app's APK paths,
 * version, sizes and data files. It then writes manifest.json and pulls each APK and data file
 * straight into the archive. Last, it moves the finished archive to the first free numbered name.
 * ArchiveWriter owns the open zip and deletes the partial file on any return that did not call
 * Keep. The shared BackupProgress counts bytes written and carries the stop flag, which is checked
 * with every piece of data. Run wraps Backup and hands the heap result to the notify window.
 */
#include "transfer/app_backup.h"

#include <json/json.h>
#include <minizip/zip.h>
// after zip.h, which brings the zlib macros it uses
#include <minizip/iowin32.h>

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "device/phone_engine.h"
#include "device/usb_connection_helper.h"
#include "transfer/app_install_task.h"
#include "transfer/file_names.h"
#include "transfer/zip_members.h"

namespace backup {

namespace {

// Limit on the paths ParsePmPath keeps; further lines are dropped, not refused.
constexpr size_t kMaxApks = 64;

// Strips trailing CR and spaces, so CRLF output from the phone compares the same as LF output.
std::string TrimLine(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Splits on LF. A last line without LF is kept, a trailing LF adds no empty line, and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(TrimLine(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::vector<std::string> ParsePmPath(const std::string& text) {
    std::vector<std::string> paths;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("package:/", 0) != 0) continue;
        // Dropping the 8 characters of "package:" keeps the leading slash, so every path stays
        // absolute.
        std::string path = line.substr(8);
        // Wrapping the path in slashes lets one search catch ".." as any part, first or last
        // included; e.g. "../x.apk" becomes "/../x.apk/".
        bool plain = path.size() < 1024 && EndsWith(path, ".apk") && ("/" + path + "/").find("/../") == std::string::npos;
        // Any byte below 0x20, and DEL, rejects the path; bytes from 0x80 up pass.
        for (unsigned char c : path) plain = plain && c >= 0x20 && c != 0x7f;
        if (plain && paths.size() < kMaxApks) paths.push_back(path);
    }
    return paths;
}

Version ParseVersion(const std::string& dumpsys, const std::string& package) {
    Version v;
    bool inside = false;
    for (const std::string& raw : Lines(dumpsys)) {
        // Leading spaces are stripped; on an all-space line npos is clamped to the size, so the
        // result is empty.
        std::string line = raw.substr(std::min(raw.find_first_not_of(' '), raw.size()));
        if (line.rfind("Package [", 0) == 0) {
            // A second "Package [" line after the wanted one ends the search, so later packages
            // never overwrite the values.
            if (inside) break;
            // The closing bracket is part of the match, so "com.app" does not match "com.app2".
            inside = line.rfind("Package [" + package + "]", 0) == 0;
            continue;
        }
        if (!inside) continue;
        // strtoll stops at the first non-digit, such as the space before minSdk, and gives 0 when
        // no digits follow.
        if (line.rfind("versionCode=", 0) == 0) v.code = strtoll(line.c_str() + 12, nullptr, 10);
        // The version name is cut to 100 characters.
        if (line.rfind("versionName=", 0) == 0) v.name = line.substr(12, 100);
    }
    return v;
}

std::string SplitId(const std::string& phonePath, size_t n) {
    // With no '/', npos + 1 wraps to 0 and the whole path is taken as the name.
    std::string name = phonePath.substr(phonePath.rfind('/') + 1);
    // A size above 10 leaves at least one character between the 6-character prefix and the
    // 4-character suffix.
    if (name.rfind("split_", 0) == 0 && EndsWith(name, ".apk") && name.size() > 10 && name.size() < 200) {
        // E.g. "split_config.arm64_v8a.apk" (26 characters) gives substr(6, 16) =
        // "config.arm64_v8a".
        std::string id = name.substr(6, name.size() - 10);
        bool plain = true;
        for (char c : id) plain = plain && (isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-');
        if (plain) return id;
    }
    // Backup passes the split's index, which is also the n of its split_<n>.apk in the archive.
    return "split_" + std::to_string(n);
}

std::wstring BackupFileName(const std::wstring& label, const std::string& versionName, const std::string& package) {
    std::wstring title = label.empty() ? str::Utf8ToWide(package) : label;
    if (!versionName.empty()) title += L" " + str::Utf8ToWide(versionName);
    return DownloadFileName(title, L".xapk", str::Utf8ToWide(package));
}

std::string ManifestJson(const Facts& f) {
    Json::Value root;
    root["xapk_version"] = 2;
    root["package_name"] = f.package;
    root["name"] = f.label.empty() ? f.package : f.label;
    // The version code is written as a string of the number.
    root["version_code"] = std::to_string(f.version.code);
    root["version_name"] = f.version.name;
    root["total_size"] = Json::UInt64(f.bytes);
    Json::Value splits(Json::arrayValue);
    Json::Value base;
    // base.apk always comes first, with id "base"; splits follow in index order, matching
    // split_1.apk, split_2.apk and so on.
    base["file"] = "base.apk";
    base["id"] = "base";
    splits.append(base);
    for (size_t i = 0; i < f.splitIds.size(); ++i) {
        Json::Value s;
        s["file"] = "split_" + std::to_string(i + 1) + ".apk";
        s["id"] = f.splitIds[i];
        splits.append(s);
    }
    root["split_apks"] = splits;
    Json::Value expansions(Json::arrayValue);
    for (const std::string& file : f.obb) {
        Json::Value e;
        // The archive path also serves as the install path; it matches the name Backup stores the
        // data file under.
        std::string path = "Android/obb/" + f.package + "/" + file;
        e["file"] = path;
        e["install_location"] = "EXTERNAL_STORAGE";
        e["install_path"] = path;
        expansions.append(e);
    }
    root["expansions"] = expansions;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = " ";
    return Json::writeString(writer, root);
}

}  // namespace backup

namespace {

// How much more than its listed size a file may bring.
constexpr uint64_t kGrowthAllowance = 16ull << 20;

// The archive being written, closed (and its file deleted unless kept) when it goes.
class ArchiveWriter {
  public:
    // fill_win32_filefunc64W gives minizip wide-character file calls, so the UTF-16 path is used
    // as is; APPEND_STATUS_CREATE starts a new archive.
    explicit ArchiveWriter(const std::wstring& path) : path_(path) {
        zlib_filefunc64_def io;
        fill_win32_filefunc64W(&io);
        zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    }
    ~ArchiveWriter() {
        // The zip is closed before the delete, so its handle no longer holds the file.
        if (zip_) zipClose(zip_, nullptr);
        if (!kept_) DeleteFileW(path_.c_str());
    }
    bool Opened() const { return zip_ != nullptr; }
    // Stored, not deflated: APKs and data packs are compressed already.
    bool Begin(const std::string& name, uint64_t size) {
        zip_fileinfo info = {};
        SYSTEMTIME now;
        GetLocalTime(&now);
        // tm_zip counts months from 0 and SYSTEMTIME from 1, hence the -1.
        info.tmz_date = {now.wSecond, now.wMinute, now.wHour, now.wDay, (uInt)(now.wMonth - 1), (uInt)now.wYear};
        // Method 0 and level 0 store the data. Flag 1 << 11 marks the name as UTF-8. Zip64 is
        // asked for only when the listed size reaches 0xffffffff.
        return zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1 << 11,
                                       size >= 0xffffffffull ? 1 : 0) == ZIP_OK;
    }
    bool Write(const char* data, size_t size) {
        // An empty piece counts as written without calling minizip.
        return size == 0 || zipWriteInFileInZip(zip_, data, (unsigned)size) == ZIP_OK;
    }
    bool End() { return zipCloseFileInZip(zip_) == ZIP_OK; }
    bool Finish() {
        // Clears zip_ so the destructor does not close the archive again; the file is still
        // deleted unless Keep follows.
        bool ok = zipClose(zip_, nullptr) == ZIP_OK;
        zip_ = nullptr;
        return ok;
    }
    void Keep() { kept_ = true; }

  private:
    std::wstring path_;
    zipFile zip_ = nullptr;
    bool kept_ = false;
};

// `reason` is what the row shows.
BackupResult Failed(const std::string& package, const std::string& why, const wchar_t* reason = L"备份未完成") {
    zlog::Error(str::FormatA("backup of %s failed: %s", package.c_str(), why.c_str()));
    // ok and stopped stay false; Backup sets stopped itself when the user stopped the backup.
    BackupResult r;
    r.failure = why;
    r.reason = reason;
    return r;
}

}  // namespace

AppBackupTask::AppBackupTask(std::string package, std::wstring label, std::wstring folder, USBConnectionHelper* monitor,
                             HWND notify, UINT message, std::string id)
    : package_(std::move(package)),
      label_(std::move(label)),
      folder_(std::move(folder)),
      monitor_(monitor),
      notify_(notify),
      message_(message),
      id_(std::move(id)) {}

int AppBackupTask::Run() {
    // The result is on the heap because the receiver frees it. With no window, or when the post
    // fails, it is freed here instead. The return is 0 on success and -1 otherwise.
    BackupResult* result = new BackupResult(Backup());
    int code = result->ok ? 0 : -1;
    if (!notify_ || !PostWithId(notify_, message_, id_, (LPARAM)result)) delete result;
    return code;
}

BackupResult AppBackupTask::Backup() {
    // The package name is checked here, before it is joined into the shell commands below.
    if (!pkg::IsValidPackageName(package_)) {
        zlog::Refused(str::FormatA("backup of \"%s\": not an Android package name", package_.c_str()));
        return Failed(package_, "not an Android package name");
    }
    DeviceInfo phone;
    // A missing monitor and a phone that is not connected both end here with the reconnect text.
    if (!monitor_ || !monitor_->CopyDevice(&phone)) return Failed(package_, "no phone is connected", L"请连接手机");

    // What the app is made of, as the phone tells it.
    std::vector<std::string> apks = backup::ParsePmPath(engine::Query(phone, ("shell:pm path " + package_).c_str()));
    if (apks.empty()) return Failed(package_, "the phone names no APK of it (not installed?)", L"手机上没有这个应用");
    backup::Facts facts;
    facts.package = package_;
    facts.label = str::WideToUtf8(label_);
    // A version that is not found stays at code 0 with an empty name.
    facts.version = backup::ParseVersion(engine::Query(phone, ("shell:dumpsys package " + package_).c_str()), package_);
    // apks[0] is taken as the base, as pm lists it first. The split at index i gets its id from
    // apks[i] with n = i.
    for (size_t i = 1; i < apks.size(); ++i) facts.splitIds.push_back(backup::SplitId(apks[i], i));
    std::vector<uint64_t> apkSizes;
    for (const std::string& apk : apks) {
        int64_t size = engine::FileSize(phone, apk);
        // A negative size means the phone gave none, and the whole backup ends.
        if (size < 0) return Failed(package_, "the phone did not tell the size of " + apk);
        apkSizes.push_back((uint64_t)size);
        facts.bytes += (uint64_t)size;
    }
    bool listed = false;
    const std::string obbFolder = backup::kObbFolder + package_;
    std::vector<engine::PhoneFile> obb = engine::ListFiles(phone, obbFolder, &listed);
    // Only a failed listing ends the backup; an empty folder just means no data files.
    if (!listed) return Failed(package_, "its data folder could not be listed");
    for (const engine::PhoneFile& f : obb) {
        // The phone names these files: each must stay inside the app's folder in the archive.
        if (!zipread::IsSafeMemberName(str::Utf8ToWide(f.path)) || f.path.back() == '/') {
            zlog::Refused(str::FormatA("backup of %s: data file name \"%s\" could leave its folder", package_.c_str(),
                                       f.path.c_str()));
            return Failed(package_, "a data file has a name that cannot be kept");
        }
        facts.obb.push_back(f.path);
        facts.bytes += f.size;
    }
    // Total() reads 0 until this point.
    progress_->total = facts.bytes;

    // The archive grows under a name of ours and is deleted unless it was finished and named.
    std::wstring part = folder_ + str::Format(L"backup_%lu_%llu.part", GetCurrentProcessId(), GetTickCount64());
    // From here on, every return destroys archive, which deletes the .part file unless Keep has
    // run.
    ArchiveWriter archive(part);
    if (!archive.Opened())
        return Failed(package_, "the file " + str::WideToUtf8(part) + " cannot be made", L"无法写入备份文件夹");
    std::string pullFailure;
    // Streams one phone file into a new archive entry and returns false with pullFailure set.
    // Every path after Begin ends the entry, so the zip can still be closed.
    auto pull = [&](const std::string& remote, const std::string& name, uint64_t size) {
        if (!archive.Begin(name, size)) {
            pullFailure = "writing the archive failed (disk full?)";
            return false;
        }
        bool written = true, tooLarge = false;
        uint64_t got = 0;
        int code = engine::Pull(phone, remote, [&](const char* data, size_t n) {
            // Returning false asks Pull to stop; the stop flag is read with every piece.
            if (progress_->stop.load(std::memory_order_relaxed)) return false;
            // A file may grow a little while it is copied, never without bound.
            if ((got += n) > size + kGrowthAllowance) return !(tooLarge = true);
            if (!archive.Write(data, n)) return written = false;
            // done counts only bytes that reached the archive.
            progress_->done += n;
            return true;
        });
        // This is checked first, so the refusal is reported as such whatever code Pull returned
        // for it.
        if (tooLarge) {
            zlog::Refused(str::FormatA("backup of %s: the phone sent more of %s than the %llu bytes it listed",
                                       package_.c_str(), remote.c_str(), (unsigned long long)size));
            archive.End();
            pullFailure = "the phone sent more of " + remote + " than it listed";
            return false;
        }
        // End runs first and always; a failed write outranks Pull's code.
        if (!archive.End() || !written) {
            pullFailure = "writing the archive failed (disk full?)";
            return false;
        }
        if (code == zum::linkcore::kPullStopped) {
            pullFailure = "stopped";
            return false;
        }
        // kPushOk is also the success code of a pull. A refusal gets its own message; any other
        // code is reported as a lost phone.
        if (code != zum::linkcore::kPushOk) {
            pullFailure = code == zum::linkcore::kPushRefused ? "the phone refused to send " + remote
                                                              : "the phone was lost while sending " + remote;
            return false;
        }
        return true;
    };
    // manifest.json goes in before any APK, with the listed sizes rather than the sizes pulled.
    std::string manifest = backup::ManifestJson(facts);
    bool ok = archive.Begin("manifest.json", manifest.size()) && archive.Write(manifest.data(), manifest.size()) &&
              archive.End();
    if (!ok) return Failed(package_, "writing the archive failed");
    // The loop stops at the first failure. Archive names are base.apk, then split_<i>.apk,
    // whatever the phone's file names are.
    for (size_t i = 0; i < apks.size() && ok; ++i)
        ok = pull(apks[i], i == 0 ? "base.apk" : "split_" + std::to_string(i) + ".apk", apkSizes[i]);
    for (size_t i = 0; i < obb.size() && ok; ++i)
        ok = pull(obbFolder + "/" + obb[i].path, "Android/obb/" + package_ + "/" + obb[i].path, obb[i].size);
    if (!ok) {
        // The row text is chosen by the prefix of pullFailure. "writing" gives the disk-full text
        // and "the phone was lost" the reconnect text. Stopped, refused and too-large files get
        // the default.
        BackupResult r = Failed(package_, pullFailure,
                                pullFailure.rfind("writing", 0) == 0           ? L"无法写入备份文件（磁盘已满？）"
                                : pullFailure.rfind("the phone was lost", 0) == 0 ? L"请重新连接手机"
                                                                                   : L"备份未完成");
        r.stopped = pullFailure == "stopped";
        return r;
    }
    // Finish writes the archive's central directory; if it fails, the destructor deletes the .part
    // file.
    if (!archive.Finish()) return Failed(package_, "closing the archive failed");

    // The first free name of the series: an existing file is never replaced.
    std::wstring name = backup::BackupFileName(label_, facts.version.name, package_);
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING fails on an existing target, so a taken name
    // moves on to the next n instead of being overwritten.
    for (int n = 1; n <= 1000; ++n) {
        std::wstring target = folder_ + NumberedName(name, n);
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move is flushed to disk.
        if (MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            // Keep stops the destructor's delete of the .part name, which no longer exists after
            // the move.
            archive.Keep();
            zlog::Info(str::Format(L"backed up %hs (%llu bytes) as %ls", package_.c_str(),
                                   (unsigned long long)facts.bytes, target.c_str()));
            BackupResult r;
            r.ok = true;
            r.path = target;
            return r;
        }
        DWORD error = GetLastError();
        // Any error other than a taken name ends the backup, and the .part file is deleted.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return Failed(package_, "naming the backup " + str::WideToUtf8(target) + " failed: " + zlog::ErrorText(error));
    }
    // After 1000 taken names, the finished archive is deleted as well.
    return Failed(package_, "every numbered name is taken");
}
