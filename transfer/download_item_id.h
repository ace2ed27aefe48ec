// How a download item is named: its address without the fragment, and the MD5 of that address.
#pragma once
#include <string>
#include <string_view>

// The address without anything from the first "#" on.
std::wstring DropFragment(std::wstring_view url);
// 32 lower-case hex digits: the MD5 of the fragment-less address's UTF-16LE bytes. It names the
// part file, the record file and the game work folder. Empty when MD5 is unavailable.
std::wstring DownloadItemId(std::wstring_view url);
