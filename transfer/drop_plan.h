// What a drop of files on our windows becomes: the files the program can put on the phone, each
// with the way it goes there, and the names of those it cannot, which are skipped.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drop {

enum class Kind {
    Apk,     // "*.apk": installed as an app
    Bundle,  // "*.apks", "*.xapk", "*.apkm": installed as a bundle
    Game,    // "*.zip" in the game archive layout ("application.apk" at the top): data pack, then app
    Video,   // a video extension (transfer/file_names.h): pushed to the video folder
};

struct File {
    std::wstring path;
    Kind kind;
};

struct Plan {
    std::vector<File> files;               // in the order dropped; a folder's files by name
    std::vector<std::wstring> unsupported;  // file names, each once, in the order met
};

// The kind a file name promises, by its extension (any case); a ".zip" is a Game only if its
// members say so (PlanDrop looks). None for anything else.
//   "a.APK" Apk   "b.xapk" Bundle   "c.zip" Game   "d.mkv" Video   "e.txt" "f" "apk" none
std::optional<Kind> KindByName(std::wstring_view name);

// Sorts dropped paths into a plan. A folder contributes the files directly inside it (one level:
// its subfolders are not searched); a path that is neither file nor folder is skipped with a log
// line. A ".zip" without "application.apk" among its top-level members is unsupported.
Plan PlanDrop(const std::vector<std::wstring>& paths);

// True when the zip archive's top level holds "application.apk", the layout the game install
// reads. False for anything that is not a readable zip archive.
bool IsGameArchive(const std::wstring& path);

}  // namespace drop
