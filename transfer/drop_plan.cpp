/*
 * Turns a list of dropped paths into a plan. PlanDrop expands each folder one level into its
 * files, and Classify gives every file a kind by name through KindByName, opening a ".zip" with
 * IsGameArchive to confirm it. Files with a kind are appended in the order met; the rest are
 * listed once each, by bare name, as unsupported.
 */
#include "transfer/drop_plan.h"

#include <windows.h>

#include <algorithm>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "transfer/bundle_archive.h"
#include "transfer/file_names.h"
#include "transfer/zip_members.h"

namespace drop {

namespace {

// An archive with more members than this, none of them "application.apk" among those read, does
// not count as a game archive.
constexpr int kMaxMembersLooked = 100000;  // a game archive's central directory, read to this many

std::wstring NameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void Classify(const std::wstring& path, Plan* plan) {
    std::wstring name = NameOf(path);
    std::optional<Kind> kind = KindByName(name);
    // A ".zip" without the game layout falls through to unsupported, like any unknown extension.
    if (kind == Kind::Game && !IsGameArchive(path)) kind.reset();
    if (kind) {
        plan->files.push_back(File{path, *kind});
        return;
    }
    // Only the unsupported names are kept unique; the same supported file dropped twice is planned
    // twice.
    if (std::find(plan->unsupported.begin(), plan->unsupported.end(), name) == plan->unsupported.end())
        plan->unsupported.push_back(name);
}

}  // namespace

std::optional<Kind> KindByName(std::wstring_view name) {
    // The length test rejects a name that is only the extension, so ".apk" alone has no kind.
    auto ends = [&](const wchar_t* ext) { return name.size() > wcslen(ext) && str::EndsWithNoCase(name, ext); };
    if (ends(L".apk")) return Kind::Apk;
    if (bundle::HasBundleExtension(std::wstring(name))) return Kind::Bundle;
    if (ends(L".zip")) return Kind::Game;
    // A name starting with a dot, such as ".mp4", is not taken as a video.
    if (HasVideoExtension(name) && name.find(L'.') != 0) return Kind::Video;
    return std::nullopt;
}

bool IsGameArchive(const std::wstring& path) {
    zipread::UniqueZip zip = zipread::Open(path);
    if (!zip) return false;
    int looked = 0;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK && looked < kMaxMembersLooked;
         rc = unzGoToNextFile(zip.get()), ++looked) {
        unz_file_info64 info;
        std::string raw;
        // An unreadable member header ends the search with no game archive found.
        if (!zipread::CurrentMember(zip.get(), &info, &raw)) return false;
        if (raw == "application.apk") return true;
    }
    return false;
}

Plan PlanDrop(const std::vector<std::wstring>& paths) {
    Plan plan;
    for (const std::wstring& path : paths) {
        DWORD attrs = GetFileAttributesW(path.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) {
            zlog::Warn(str::Format(L"dropped %ls skipped: %hs", path.c_str(), zlog::ErrorText(GetLastError()).c_str()));
            continue;
        }
        if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            Classify(path, &plan);
            continue;
        }
        std::vector<std::wstring> inside = folders::ListEntries(folders::WithBackslash(path), L"*", folders::ListKind::FilesOnly);
        // Sorted without regard to case, so a folder's files enter the plan in case-insensitive
        // order.
        std::sort(inside.begin(), inside.end(),
                  [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
        for (const std::wstring& file : inside) Classify(file, &plan);
    }
    return plan;
}

}  // namespace drop
