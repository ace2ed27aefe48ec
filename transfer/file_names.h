// File names made from catalogue titles.
#pragma once
#include <string>
#include <string_view>

// A name that Windows can hold as one file inside the download folder: path separators, the
// characters \ / : * ? " < > | and control characters become "_", leading spaces and trailing
// dots and spaces go (Windows would drop them and the file could not be found again), device
// names (CON, NUL, COM1, ...) get a "_" in front, and very long titles are shortened, keeping a
// short extension. Empty when nothing usable is left; the caller then names the file by its id.
std::wstring SafeFileName(std::wstring_view title);

// True for the names Windows opens as devices whatever the folder: CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, also with an extension or trailing blanks ("nul.txt", "COM1 .apk").
bool IsReservedDeviceName(std::wstring_view name);

// True for a name the program makes for its own files and work folders: a download item's id
// (32 hex digits) or another of 1 to 64 ASCII letters, digits and "_", never a device name.
// Package names, titles and anything else from outside fail it ("com.x", "../x", "con").
bool IsProgramMadeName(std::string_view name);

// What a download is, for the extension its file gets.
enum class DownloadKind { App, Game, Video };

// The extension (with its dot, lower case) a finished download gets, fixed by its kind:
//   App    ".apk"; a bundle's own ".apks", ".xapk" or ".apkm" when the address or the title ends so
//   Game   ".zip"
//   Video  ".mp4", ".mkv", ".avi", ".mov", ".wmv", ".flv", ".rmvb", ".3gp", ".webm", ".ts" or
//          ".m4v" as the title or else the address ends (before "?" and "#"); ".mp4" otherwise
std::wstring DownloadExtension(DownloadKind kind, std::wstring_view title, std::wstring_view url);

// True when `name` ends with one of the video extensions above (any case): "clip.MKV".
bool HasVideoExtension(std::wstring_view name);

// A finished download's file name: the title made safe (SafeFileName), without the extension
// when it already ends with it, and the extension; "<fallback><extension>" when nothing usable
// is left of the title.
//   ("Maps", ".apk") "Maps.apk"   ("clip.MKV", ".mkv") "clip.mkv"   ("CON", ".apk") "_CON.apk"
std::wstring DownloadFileName(std::wstring_view title, const std::wstring& extension, const std::wstring& fallback);

// The n-th name to try for `name` when that one is taken: n = 1 the name itself, then
// "Maps (2).apk", "Maps (3).apk", ...
std::wstring NumberedName(const std::wstring& name, int n);
