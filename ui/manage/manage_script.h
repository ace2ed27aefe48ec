// The script texts that fill the manage page. Each function only builds text; CManageDlg runs it.
// JSON arguments come from jsoncpp's styled writer, which escapes every non-ASCII character as
// \uXXXX, so the texts are plain ASCII and stay inert whatever a catalogue sends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/download_page.h"

namespace manage_script {


// One app row of the apps or update tab; all texts UTF-8.
struct AppRow {
    std::string name;
    std::string icon;
    std::string pn;
    std::string url;
};

std::wstring AddDownloadItem(std::wstring_view name, std::wstring_view icon, std::wstring_view id, int progress,
                             uint64_t curBytes, uint64_t totalBytes, int listState);
std::wstring UpdateDownloadInfo(int progress, std::wstring_view id, uint64_t curBytes, uint64_t totalBytes);
std::wstring UpdateDownloadStatus(std::wstring_view status, std::wstring_view msg, std::wstring_view id);
// Empty when the row has no name: such apps are shown nowhere.
std::wstring AddApp(const AppRow& app, std::wstring_view programFolder);
std::wstring AddUpdateApp(const AppRow& app, std::wstring_view programFolder);
std::wstring RemoveUpdateAppByPn(std::wstring_view pn);
// The same quoted shape and escaping for the apps tab.
std::wstring RemoveAppByPn(std::wstring_view pn);
// The USB area's hint: a trouble's key ("unauthorized", "offline", ...: phone_trouble::Key) or ""
// (plug the phone in).
std::wstring ShowUsbHint(std::wstring_view state);

// The backups list: [{"name": "...", "size": n}, ...].
std::wstring SetBackupList(const std::vector<BackupFile>& files);

// "file://<program folder>template\dropWindow\images\icon_default_app_36X36.png"
std::wstring DefaultAppIcon(std::wstring_view programFolder);

// The text as the inside of a JavaScript string literal (single or double quotes): quotes and
// backslashes escaped, everything outside printable ASCII written as \uXXXX (line breaks and
// U+2028/U+2029 included), so the value cannot end the literal or the line.
std::wstring JsStringBody(std::wstring_view text);

}  // namespace manage_script
