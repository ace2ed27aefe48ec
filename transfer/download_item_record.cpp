/*
 * Maps a DownloadRecord to and from the keys of one INI section. Each writer sets only its own
 * keys: WriteStart writes the identity and kind, WriteProgress the counts, and WriteStatus and
 * WriteFileName one key each, so a later write leaves the other keys as they were. Read takes
 * every key back in one pass.
 */
#include "transfer/download_item_record.h"

#include "base/strings.h"

// Integer division truncates: 5000 of 10000 gives 50, and 9999 of 10000 gives 99.
int DownloadRecord::Percent() const { return total > 0 ? (int)(downloaded * 100 / total) : 0; }

namespace record {

namespace {

// Counts are written whole: a data pack may be larger than 2 GiB.
void SetCount(const IniSection& file, const wchar_t* key, int64_t value) {
    file.setString(key, str::Format(L"%lld", (long long)value));
}

// Reads the leading decimal digits after trimming and stops at the first other character, so
// "12ab" reads as 12, and "-3" or a missing key reads as 0. It also stops before a digit that
// could push the value past INT64_MAX.
int64_t GetCount(const IniSection& file, const wchar_t* key) {
    std::wstring text = str::Trim(file.getString(key, L""));
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9' || value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (c - L'0');
    }
    return value;
}

}  // namespace

std::wstring PathFor(const std::wstring& folder, const std::wstring& id) { return folder + id + L".ini"; }

void WriteStart(const IniSection& file, const DownloadRecord& r) {
    file.setString(L"url", r.url);
    file.setString(L"id", r.id);
    SetCount(file, L"create_time", r.createTime);
    file.setString(L"type", r.type);
    // pn is written only for "apk" records. copy_path is written only when it is set, and a set
    // copy_path is what later marks the record as a game.
    if (r.type == L"apk") file.setString(L"pn", r.pn);
    file.setString(L"title", r.title);
    file.setString(L"icon", r.icon);
    file.setString(L"status", kDownloading);
    if (!r.copyPath.empty()) file.setString(L"copy_path", r.copyPath);
}

void WriteProgress(const IniSection& file, int64_t downloaded, int64_t total) {
    SetCount(file, L"downloaded", downloaded);
    SetCount(file, L"total", total);
    file.setString(L"status", kDownloading);
}

void WriteStatus(const IniSection& file, const wchar_t* status) { file.setString(L"status", status); }

void WriteFileName(const IniSection& file, const std::wstring& name) { file.setString(L"file", name); }

DownloadRecord Read(const IniSection& file) {
    DownloadRecord r;
    r.url = file.getString(L"url", L"");
    r.id = file.getString(L"id", L"");
    r.createTime = GetCount(file, L"create_time");
    r.type = file.getString(L"type", L"");
    r.pn = file.getString(L"pn", L"");
    r.title = file.getString(L"title", L"");
    r.icon = file.getString(L"icon", L"");
    r.status = file.getString(L"status", L"");
    r.copyPath = file.getString(L"copy_path", L"");
    r.file = file.getString(L"file", L"");
    r.downloaded = GetCount(file, L"downloaded");
    r.total = GetCount(file, L"total");
    return r;
}

}  // namespace record
