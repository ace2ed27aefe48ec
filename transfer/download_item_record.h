// The record file of a download item: "<download folder><id>.ini", section "Download". It lets
// the download list survive a restart.
//
//   [Download]
//   url=http://host/files/maps.apk
//   id=0cc175b9c0f1b6a831c399e269772661
//   create_time=1700000000
//   type=apk
//   pn=com.example.maps
//   title=Maps
//   icon=http://host/icons/maps.png
//   status=downloading
//   copy_path=/sdcard/Android/obb/      (games only)
//   file=Maps (2).apk                    (once downloaded: the name the file took)
//   downloaded=5000
//   total=10000
#pragma once
#include <cstdint>
#include <string>

#include "base/ini_section.h"

struct DownloadRecord {
    std::wstring url, id, type, pn, title, icon, status, copyPath;
    std::wstring file;  // the finished file's name in the folder; empty in older records
    int64_t createTime = 0;
    int64_t downloaded = 0;
    int64_t total = 0;

    // An "apk" record with a data path on the phone is a game; without one, an app.
    bool IsGame() const { return type == L"apk" && !copyPath.empty(); }
    bool IsDownloaded() const { return status == L"downloaded"; }
    // downloaded * 100 / total, truncated; 0 while the total is unknown.
    int Percent() const;
};

namespace record {

constexpr wchar_t kSection[] = L"Download";
constexpr wchar_t kDownloading[] = L"downloading";
constexpr wchar_t kDownloaded[] = L"downloaded";

std::wstring PathFor(const std::wstring& folder, const std::wstring& id);
inline IniSection Open(const std::wstring& path) { return IniSection(path, kSection); }

// What a start writes: url, id, create_time, type, then pn (apps and games), title, icon,
// status "downloading", and copy_path for games.
void WriteStart(const IniSection& file, const DownloadRecord& r);
// The timer's write while the transfer runs.
void WriteProgress(const IniSection& file, int64_t downloaded, int64_t total);
void WriteStatus(const IniSection& file, const wchar_t* status);
void WriteFileName(const IniSection& file, const std::wstring& name);

// Reads every key of the table; a missing number reads as 0 and a missing text as empty.
DownloadRecord Read(const IniSection& file);

}  // namespace record
