// The requests the manage page sends as "app:" addresses, read into actions. Pure functions:
// CManageHtmlCtrl carries the actions out.
#pragma once
#include <string>
#include <vector>

namespace manage_requests {

enum class Action { Pause, Resume, Delete, Install, Uninstall, ShowApp, Update, Log, Onload };

struct Step {
    Action action;
    std::wstring arg;  // item id, package name, update address or log text
};

// Reads one request (the text after "app:"), such as
//   download_pause:0123abcd      install:0123abcd      delete:com.example.x
//   update:http://h/x.apk?v=2&name=%E5%BE%AE%E4%BF%A1&pn=com.x&icon=http://h/i.png
//   log:apps      onload
// Every row whose case-sensitive test matches gives a step, in row order; the tests are
// independent, so one request may give several steps and most texts give none.
std::vector<Step> Read(const std::wstring& request);

struct UpdateApp {
    std::wstring name, pn, icon;  // percent-decoded
};

// The values the page appended to an update address ("&name=…&pn=…&icon=…"). Name and pn need
// a following "&"; the icon runs to the end. Without "icon=", `defaultIcon`.
UpdateApp ReadUpdateAddress(const std::wstring& address, const std::wstring& defaultIcon);

}  // namespace manage_requests
