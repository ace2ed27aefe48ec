/*
 * Reads the manage page's request texts into an Action and an argument. Read checks the total
 * length, matches the word before the first colon against kCommands, then validates the argument
 * by the command's ArgKind. The first check that fails yields a Refused step carrying the reason.
 * PackageList, ReadBackup and ReadUpdateAddress split arguments. Read uses them to validate, and
 * the control calls them again for the values, so both sides see the same parse.
 */
#include "ui/manage/manage_requests.h"

#include "base/package_name.h"
#include "base/strings.h"
#include "ui/main/catalogue_links.h"

namespace manage_requests {

namespace {

// Longer than any address the page builds (an update address with its name and icon).
constexpr size_t kMaxRequest = 16 * 1024;

// The reason travels in arg, which the control logs.
Step Refuse(const std::wstring& why) { return Step{Action::Refused, why}; }

// How Read checks a command's argument; each entry of kCommands names exactly one kind.
enum class ArgKind { ItemId, PackageName, Address, Text, Backup, BackupName, PackageList };

struct Command {
    const wchar_t* word;
    Action action;
    ArgKind arg;
};

// Words are compared whole and case-sensitively, so "backup" and "backup_all" never match each
// other: the word always runs to the colon.
const Command kCommands[] = {
    {L"download_pause", Action::Pause, ArgKind::ItemId},   {L"download_resume", Action::Resume, ArgKind::ItemId},
    {L"download_del", Action::Delete, ArgKind::ItemId},    {L"install", Action::Install, ArgKind::ItemId},
    {L"delete", Action::Uninstall, ArgKind::PackageName},  {L"show", Action::ShowApp, ArgKind::PackageName},
    {L"update", Action::Update, ArgKind::Address},         {L"log", Action::Log, ArgKind::Text},
    {L"backup", Action::Backup, ArgKind::Backup},          {L"backup_all", Action::BackupAll, ArgKind::PackageList},
    {L"restore", Action::Restore, ArgKind::BackupName},
};

}  // namespace

Step Read(const std::wstring& r) {
    // The length is checked first, so oversized text is never split or decoded.
    if (r.size() > kMaxRequest) return Refuse(L"longer than " + std::to_wstring(kMaxRequest) + L" characters");
    // onload is the only request accepted without a colon, and it carries no argument.
    if (r == L"onload") return Step{Action::Onload, L""};
    size_t colon = r.find(L':');
    if (colon == std::wstring::npos) return Refuse(L"no command word the page sends");
    std::wstring word = r.substr(0, colon), arg = r.substr(colon + 1);
    for (const Command& c : kCommands) {
        if (word != c.word) continue;
        switch (c.arg) {
        case ArgKind::ItemId:
            // Item ids are only required to be non-empty; the controller does the lookup.
            if (arg.empty()) return Refuse(L"no item id");
            break;
        case ArgKind::PackageName:
            if (!pkg::IsValidPackageName(arg)) return Refuse(L"not an Android package name");
            break;
        case ArgKind::Address: {
            if (!str::StartsWithNoCase(arg, L"http://") && !str::StartsWithNoCase(arg, L"https://"))
                return Refuse(L"the update address is not http or https");
            // Only the package name matters here, so no default icon is given.
            std::wstring pn = ReadUpdateAddress(arg, L"").pn;
            if (!pkg::IsValidPackageName(pn)) return Refuse(L"the update's pn is not an Android package name");
            break;
        }
        case ArgKind::Text: break;
        case ArgKind::Backup:
            // Only the part before the first "&" is checked; the label may be any text.
            if (!pkg::IsValidPackageName(ReadBackup(arg).pn)) return Refuse(L"the backup's package is not an Android package name");
            break;
        case ArgKind::PackageList: {
            std::vector<std::wstring> names = PackageList(arg);
            // An empty argument gives an empty list and is refused; "a,,b" gives an empty middle
            // name, which must still pass the check.
            if (names.empty()) return Refuse(L"no package names");
            for (const std::wstring& pn : names)
                if (!pkg::IsValidPackageName(pn)) return Refuse(L"not a list of Android package names");
            break;
        }
        case ArgKind::BackupName:
            // The page escapes "%", "&" and "#"; the browser may escape more.
            arg = catalogue_links::Value(L"name=" + arg, L"name=", true);
            // The name must have 1 to 260 characters, none of the characters Windows forbids in
            // file names (so no folder part), and end in ".xapk" in any case; "..\x.xapk" is
            // refused for its backslash.
            if (arg.empty() || arg.size() > 260 || arg.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos ||
                !str::EndsWithNoCase(arg, L".xapk"))
                return Refuse(L"the restore's name is no plain .xapk file name");
            break;
        }
        return Step{c.action, arg};
    }
    // Reached for any word not in kCommands, including a known word written in other case.
    return Refuse(L"unknown command word");
}

std::vector<std::wstring> PackageList(const std::wstring& arg) {
    std::vector<std::wstring> names;
    size_t start = 0;
    // Every comma splits: "com.a,com.b" gives two names; "com.a," gives "com.a" and then "",
    // because start reaches the size and one more empty piece is pushed; an empty argument gives
    // no names.
    while (start <= arg.size() && !arg.empty()) {
        size_t comma = arg.find(L',', start);
        if (comma == std::wstring::npos) comma = arg.size();
        names.push_back(arg.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

BackupApp ReadBackup(const std::wstring& arg) {
    BackupApp app;
    // Without any "&" the whole argument is the package name.
    app.pn = arg.substr(0, arg.find(L'&'));
    // The label is read only when "&name=" appears; otherwise it stays empty.
    if (arg.find(L"&name=") != std::wstring::npos) app.label = catalogue_links::Value(arg, L"name=", true);
    return app;
}

UpdateApp ReadUpdateAddress(const std::wstring& address, const std::wstring& defaultIcon) {
    UpdateApp app;
    app.name = catalogue_links::Value(address, L"name=");
    app.pn = catalogue_links::Value(address, L"pn=");
    // The default is used only when "icon=" appears nowhere in the address; the search also
    // matches "icon=" inside a longer key.
    app.icon = address.find(L"icon=") == std::wstring::npos ? defaultIcon
                                                              : catalogue_links::Value(address, L"icon=", true);
    return app;
}

}  // namespace manage_requests
