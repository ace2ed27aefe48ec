/*
 * Builds the JavaScript call texts that fill the manage page. Functions with structured arguments
 * fill a Json::Value and hand it to Call, which wraps the styled JSON as "Name(...);". The remove
 * and hint calls instead put one string between single quotes, escaped by JsStringBody. Wide text
 * goes into jsoncpp as UTF-8, and the finished JSON is widened again.
 */
#include "ui/manage/manage_script.h"

#include <json/json.h>

#include "base/strings.h"

namespace manage_script {

namespace {

std::string Utf8(std::wstring_view s) { return str::WideToUtf8(s); }

// "Name(" + styled JSON + ");": members in key order, one per line, final line break.
std::wstring Call(const wchar_t* function, const Json::Value& arg) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    std::string json = writer.write(arg);
#pragma GCC diagnostic pop
    return std::wstring(function) + L"(" + str::Utf8ToWide(json) + L");";
}

std::wstring AppCall(const wchar_t* function, const AppRow& app, std::wstring_view programFolder) {
    // No name gives an empty text, which CManageDlg::Run skips, so such rows never reach the page.
    if (app.name.empty()) return {};
    Json::Value arg(Json::objectValue);
    arg["name"] = app.name;
    arg["icon"] = app.icon.empty() ? Utf8(DefaultAppIcon(programFolder)) : app.icon;
    arg["pn"] = app.pn;
    arg["url"] = app.url;
    return Call(function, arg);
}

}  // namespace

std::wstring AddDownloadItem(std::wstring_view name, std::wstring_view icon, std::wstring_view id, int progress,
                             uint64_t curBytes, uint64_t totalBytes, int listState) {
    Json::Value arg(Json::objectValue);
    arg["id"] = Utf8(id);
    arg["name"] = Utf8(name);
    arg["img"] = Utf8(icon);
    // Zero or negative progress and zero byte counts leave their keys out: progress 0, curBytes 0
    // and totalBytes 1000 send only total_bytes.
    if (progress > 0) arg["progress"] = progress;
    if (curBytes != 0) arg["cur_bytes"] = Json::UInt64(curBytes);
    if (totalBytes != 0) arg["total_bytes"] = Json::UInt64(totalBytes);
    // Any other listState adds no status key.
    if (listState == kListPaused) arg["status"] = "pause";
    if (listState == kListDownloaded) arg["status"] = "downloaded";
    return Call(L"AddDownloadItem", arg);
}

std::wstring SetBackupList(const std::vector<BackupFile>& files) {
    Json::Value arg(Json::arrayValue);
    for (const BackupFile& f : files) {
        Json::Value file(Json::objectValue);
        file["name"] = Utf8(f.name);
        file["size"] = Json::UInt64(f.size);
        arg.append(file);
    }
    return Call(L"SetBackupList", arg);
}

std::wstring UpdateDownloadInfo(int progress, std::wstring_view id, uint64_t curBytes, uint64_t totalBytes) {
    Json::Value arg(Json::objectValue);
    arg["id"] = Utf8(id);
    // Negative progress is sent as 0; unlike AddDownloadItem, both byte counts are sent even when
    // zero.
    arg["progress"] = progress < 0 ? 0 : progress;
    arg["cur_bytes"] = Json::UInt64(curBytes);
    arg["total_bytes"] = Json::UInt64(totalBytes);
    return Call(L"UpdateDownloadInfo", arg);
}

std::wstring UpdateDownloadStatus(std::wstring_view status, std::wstring_view msg, std::wstring_view id) {
    Json::Value arg(Json::objectValue);
    arg["id"] = Utf8(id);
    arg["status"] = Utf8(status);
    arg["msg"] = Utf8(msg);
    return Call(L"UpdateDownloadStatus", arg);
}

std::wstring AddApp(const AppRow& app, std::wstring_view programFolder) {
    return AppCall(L"AddApp", app, programFolder);
}

std::wstring AddUpdateApp(const AppRow& app, std::wstring_view programFolder) {
    return AppCall(L"AddUpdateApp", app, programFolder);
}

// Keeps the call's single-quoted shape; only the value is escaped.
std::wstring RemoveUpdateAppByPn(std::wstring_view pn) {
    // JsStringBody escapes the single quote, so the pn a'b is written as a\'b and cannot end the
    // literal.
    return L"RemoveUpdateAppByPn('" + JsStringBody(pn) + L"');";
}

std::wstring RemoveAppByPn(std::wstring_view pn) { return L"RemoveAppByPn('" + JsStringBody(pn) + L"');"; }

std::wstring ShowUsbHint(std::wstring_view state) { return L"ShowUsbHint('" + JsStringBody(state) + L"');"; }

std::wstring DefaultAppIcon(std::wstring_view programFolder) {
    // The program folder must already end in a backslash, because "template\..." is appended
    // directly.
    return L"file://" + std::wstring(programFolder) + L"template\\dropWindow\\images\\icon_default_app_36X36.png";
}

std::wstring JsStringBody(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Backslash and both quote kinds get a backslash, so one body fits literals in either
        // quote style.
        if (c == L'\\' || c == L'\'' || c == L'"') {
            out += L'\\';
            out += c;
        } else if (c < 0x20 || c >= 0x7f) {
            out += str::Format(L"\\u%04x", (unsigned)c);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace manage_script
