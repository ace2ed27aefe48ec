// The requests the manage page sends as "app:" addresses, read into actions. Pure functions:
// CManageHtmlCtrl carries the actions out and logs the refusals.
#pragma once
#include <string>
#include <vector>

namespace manage_requests {

enum class Action { Pause, Resume, Delete, Install, Uninstall, ShowApp, Update, Log, Onload, Backup, BackupAll, Restore, Refused };

struct Step {
    Action action = Action::Refused;
    std::wstring arg;  // item id, package name, update address or log text; for Refused, why
};

// Reads one request (the text after "app:"). Only its leading command word counts: the word up
// to the first ':' names the command and everything after that colon is its argument.
//   download_pause:0123abcd   download_resume:0123abcd   download_del:0123abcd   install:0123abcd
//   delete:com.example.x      show:com.example.x         log:apps                onload
//   update:http://h/x.apk?v=2&name=%E5%BE%AE%E4%BF%A1&pn=com.x&icon=http://h/i.png
//   backup:com.example.x&name=%E5%BE%AE%E4%BF%A1   backup_all:com.a.b,com.c.d   restore:%E5%BE%AE 8.0.xapk
// (a restore's name comes percent-decoded)
// Refused: an unknown word, a missing or overlong argument, a package name (delete:, show:, an
// update's pn=) that breaks Android's rule, an update address that is not http(s).
Step Read(const std::wstring& request);

// A backup request's package name and label (percent-decoded; the label may be empty).
struct BackupApp {
    std::wstring pn, label;
};
BackupApp ReadBackup(const std::wstring& arg);
// The package names of "backup_all:", separated by ",".
std::vector<std::wstring> PackageList(const std::wstring& arg);

struct UpdateApp {
    std::wstring name, pn, icon;  // percent-decoded
};

// The values the page appended to an update address ("&name=…&pn=…&icon=…"). Name and pn need
// a following "&"; the icon runs to the end. Without "icon=", `defaultIcon`.
UpdateApp ReadUpdateAddress(const std::wstring& address, const std::wstring& defaultIcon);

}  // namespace manage_requests
