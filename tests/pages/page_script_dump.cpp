// Writes the script texts that the program runs in the manage page, for a table of cases, to a
// JSON file (UTF-8), together with the values each case was built from, so that the page test
// runs the program's own texts in a real browser and checks what the page shows and sends.
//   page_script_dump.exe <out.json>
#include <windows.h>

#include <json/json.h>

#include <cstdio>
#include <string>

#include "base/strings.h"
#include "device/phone_trouble.h"
#include "ui/manage/manage_script.h"
#include "ui/usb_hints.h"

using namespace manage_script;

namespace {

// A fixed program folder keeps the default icon paths in the output the same wherever the dump
// runs.
const wchar_t kProgramFolder[] = L"C:\\Program Files\\minizum\\";

// what labels the case, progress is a percentage, cur and total are byte counts, and listState is
// one of the kList values.
struct DownloadCase {
    const char* what;
    std::wstring name, icon, id;
    int progress;
    uint64_t cur, total;
    int listState;
};

struct StatusCase {
    std::wstring status, msg, id;
};

struct InfoCase {
    const char* what;
    int progress;
    std::wstring id;
    uint64_t cur, total;
};

std::string U8(const std::wstring& s) { return str::WideToUtf8(s); }

// The AppRow fields are assigned straight from their narrow strings, while the wide default icon
// and script are converted to UTF-8.
Json::Value AppJson(const AppRow& app, const std::wstring& script) {
    Json::Value v(Json::objectValue);
    v["name"] = app.name;
    v["icon"] = app.icon;
    v["pn"] = app.pn;
    v["url"] = app.url;
    v["defaultIcon"] = U8(DefaultAppIcon(kProgramFolder));
    v["script"] = U8(script);
    return v;
}

Json::Value Downloads() {
    const std::wstring dlIcon = L"http://127.0.0.1:15961/icons/app.png?size=36&x=1";
    // The names carry quotes, ampersands, markup, a closing script tag and emoji, and two cases
    // have an empty icon. Cases 5 to a share their ids with the status cases in Statuses.
    const DownloadCase cases[] = {
        {"new", L"地图导航", dlIcon, L"00000000000000000000000000000001", 0, 0, 0, kListNone},
        {"paused, quotes and ampersand", L"He said \"hi\" & 'bye'", dlIcon, L"00000000000000000000000000000002", 42,
         420 * 1024, 1000 * 1024, kListPaused},
        {"downloaded, markup in the name", L"<b>bold</b> & </script><script>window.injected=1</script>", dlIcon,
         L"00000000000000000000000000000003", 100, 5 * 1024 * 1024, 5 * 1024 * 1024, kListDownloaded},
        {"emoji", L"\U0001F600 表情包 Emoji", L"", L"00000000000000000000000000000004", 10, 1024, 10240, kListNone},
        {"installing", L"安装中的应用", dlIcon, L"00000000000000000000000000000005", 100, 2048, 2048,
         kListDownloaded},
        {"install-success", L"装好的应用", dlIcon, L"00000000000000000000000000000006", 100, 2048, 2048,
         kListDownloaded},
        {"install-failed", L"装不上的应用", dlIcon, L"00000000000000000000000000000007", 100, 2048, 2048,
         kListDownloaded},
        {"video-installing", L"电影 <第一部>", L"", L"00000000000000000000000000000008", 100, 4096, 4096,
         kListDownloaded},
        {"video-success", L"电视剧 & 第二集", L"", L"00000000000000000000000000000009", 100, 4096, 4096,
         kListDownloaded},
        {"video-failed", L"动漫 100%", L"", L"0000000000000000000000000000000a", 100, 4096, 4096, kListDownloaded},
    };
    Json::Value out(Json::arrayValue);
    for (const DownloadCase& c : cases) {
        Json::Value v(Json::objectValue);
        v["what"] = c.what;
        v["name"] = U8(c.name);
        v["img"] = U8(c.icon);
        v["id"] = U8(c.id);
        v["progress"] = c.progress;
        v["cur"] = Json::UInt64(c.cur);
        v["total"] = Json::UInt64(c.total);
        v["state"] = c.listState;
        // The script is built from the same values that are stored next to it, so the page test
        // can compare what it shows against them.
        v["script"] = U8(AddDownloadItem(c.name, c.icon, c.id, c.progress, c.cur, c.total, c.listState));
        out.append(v);
    }
    return out;
}

Json::Value Statuses() {
    const StatusCase cases[] = {
        {L"installing", L"", L"00000000000000000000000000000005"},
        {L"install-success", L"", L"00000000000000000000000000000006"},
        {L"install-failed", L"空间不足 <small> & \"full\"", L"00000000000000000000000000000007"},
        {L"video-installing", L"", L"00000000000000000000000000000008"},
        {L"video-success", L"", L"00000000000000000000000000000009"},
        {L"video-failed", L"", L"0000000000000000000000000000000a"},
    };
    Json::Value out(Json::arrayValue);
    for (const StatusCase& c : cases) {
        Json::Value v(Json::objectValue);
        v["status"] = U8(c.status);
        v["msg"] = U8(c.msg);
        v["id"] = U8(c.id);
        v["script"] = U8(UpdateDownloadStatus(c.status, c.msg, c.id));
        out.append(v);
    }
    return out;
}

Json::Value Infos() {
    const InfoCase cases[] = {
        {"negative progress", -2, L"00000000000000000000000000000001", 0, 0},
        {"half way", 57, L"00000000000000000000000000000001", 57 * 1024 * 1024, 100 * 1024 * 1024},
        {"unknown id", 30, L"ffffffffffffffffffffffffffffffff", 30, 100},
    };
    Json::Value out(Json::arrayValue);
    for (const InfoCase& c : cases) {
        Json::Value v(Json::objectValue);
        v["what"] = c.what;
        v["progress"] = c.progress;
        v["id"] = U8(c.id);
        v["cur"] = Json::UInt64(c.cur);
        v["total"] = Json::UInt64(c.total);
        v["script"] = U8(UpdateDownloadInfo(c.progress, c.id, c.cur, c.total));
        out.append(v);
    }
    return out;
}

// The rows test markup in a name, a "javascript:" icon, quotes, and an apostrophe in both a name
// and a package name.
const AppRow kApps[] = {
    {"微信", "http://127.0.0.1:15961/icons/wx.png", "com.tencent.mm", ""},
    {"Quote \"q\" & <tag>", "", "com.example.quote", ""},
    {"</script><b>x</b>", "javascript:window.injected=2", "com.example.markup", ""},
    {"\xF0\x9F\x98\x80 Emoji", "", "com.example.emoji", ""},
    {"It's", "", "com.example.it's", ""},
};

const AppRow kUpdates[] = {
    {"A&B #1 100%", "http://127.0.0.1:15961/icons/ab.png?a=1&b=2#top", "com.ab",
     "http://127.0.0.1:15960/download/com.ab.apk?v=2&src=update"},
    {"微信", "", "com.tencent.mm", "http://127.0.0.1:15960/download/com.tencent.mm.apk"},
    {"It's", "", "com.example.it's", "http://127.0.0.1:15960/download/its.apk"},
};

Json::Value AppList(const AppRow* rows, size_t n, bool update) {
    Json::Value out(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) {
        // update chooses AddUpdateApp; otherwise AddApp is used, both with the fixed program
        // folder.
        out.append(AppJson(rows[i], update ? AddUpdateApp(rows[i], kProgramFolder) : AddApp(rows[i], kProgramFolder)));
    }
    return out;
}

Json::Value Removal(const std::wstring& function, const std::wstring& pn, const std::wstring& script) {
    Json::Value v(Json::objectValue);
    v["function"] = U8(function);
    v["pn"] = U8(pn);
    v["script"] = U8(script);
    return v;
}

// The manage window's fixed texts (device ready and gone, tab selection, uninstall done, app list done).
Json::Value FixedScripts() {
    Json::Value v(Json::objectValue);
    v["usbHide"] = "$('.usb-connect').hide()";
    v["usbShow"] = "$('.usb-connect').show()";
    v["removeAll"] = "RemoveAllApps();";
    v["firstPage"] = "JumpToFirstPage();";
    v["hideSpin"] = "HideSpin();";
    v["downTab"] = "$('.down-tab').click();";
    v["appsTab"] = "$('.apps-tab').click();";
    v["upTab"] = "$('.up-tab').click();";
    v["usbHintUnauthorized"] = U8(ShowUsbHint(L"unauthorized"));
    v["usbHintPlain"] = U8(ShowUsbHint(L""));
    return v;
}

// Each trouble of the phone link: the script the manage window runs for it and the words the
// float window's balloon shows, which the page must show too.
Json::Value UsbHints() {
    using phone_trouble::Trouble;
    Json::Value v(Json::arrayValue);
    // Eight troubles. For each one the hint's title and text come from UsbHintFor, so the page
    // test can check that the manage page shows the same words as the balloon.
    for (Trouble t : {Trouble::NoAdb, Trouble::NoServer, Trouble::Unauthorized, Trouble::UnauthorizedAgain,
                      Trouble::Offline, Trouble::NoPermissions, Trouble::WifiOff, Trouble::WifiUnreachable}) {
        Json::Value hint(Json::objectValue);
        hint["key"] = U8(phone_trouble::Key(t));
        hint["script"] = U8(ShowUsbHint(phone_trouble::Key(t)));
        hint["title"] = U8(UsbHintFor(t).title);
        hint["text"] = U8(UsbHintFor(t).text);
        v.append(hint);
    }
    return v;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Exits with 2 on wrong usage and with 1 when the file cannot be opened, fully written or
    // closed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_script_dump <out.json>\n");
        return 2;
    }
    Json::Value root(Json::objectValue);
    root["downloads"] = Downloads();
    root["statuses"] = Statuses();
    root["infos"] = Infos();
    root["apps"] = AppList(kApps, sizeof kApps / sizeof kApps[0], false);
    root["updates"] = AppList(kUpdates, sizeof kUpdates / sizeof kUpdates[0], true);
    AppRow nameless{"", "", "com.example.nameless", ""};
    // A row with an empty name, rendered by both the app and the update scripts; the two scripts
    // are joined into one string.
    root["namelessApp"] = U8(AddApp(nameless, kProgramFolder)) + U8(AddUpdateApp(nameless, kProgramFolder));
    // RemoveAppByPn keeps the same single-quoted shape as RemoveUpdateAppByPn.
    root["removeUpdate"] = Removal(L"RemoveUpdateAppByPn", L"com.example.it's",
                                   RemoveUpdateAppByPn(L"com.example.it's"));
    root["removeApp"] = Removal(L"RemoveAppByPn", L"com.example.it's",
                                RemoveAppByPn(L"com.example.it's"));
    root["fixed"] = FixedScripts();
    root["usbHints"] = UsbHints();

    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, root) + "\n";
    // The file is opened in binary mode so the final "\n" is not turned into CRLF.
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 1;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
