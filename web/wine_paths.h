// Paths and file addresses between the Windows side and Linux programs under Wine: Chromium and
// Node see the Linux file system, the program sees drive letters.
#pragma once
#include <functional>
#include <string>

namespace wine_paths {

// "C:\users\root\a.html" -> "/home/…/drive_c/users/root/a.html" (UTF-8); empty when not running
// under Wine or the path cannot be mapped.
std::string UnixPath(const std::wstring& dosPath);
// "/tmp/a.html" -> "Z:\tmp\a.html"; empty when not under Wine.
std::wstring DosPath(const std::string& unixPath);

using ToUnix = std::function<std::string(const std::wstring&)>;
using ToDos = std::function<std::wstring(const std::string&)>;

// A file address as the program writes it, for Chromium; any other address unchanged:
//   file://C:\dir\info.html#name=a%20b   ->  file:///home/…/drive_c/dir/info.html#name=a%20b
//   file:///C:/dir/a%20b.html?x=1        ->  file:///home/…/drive_c/dir/a%20b.html?x=1
std::wstring ToChromium(const std::wstring& url, const ToUnix& toUnix);
// A file address Chromium reports, as the program knows it; any other address unchanged:
//   file:///home/…/drive_c/dir/a%20b.html#x  ->  file:///C:/dir/a b.html#x
std::wstring FromChromium(const std::wstring& url, const ToDos& toDos);

}  // namespace wine_paths
