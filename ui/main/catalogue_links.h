// Which addresses of the catalogue page are downloads rather than pages. Pure functions: the
// main window's content control acts on the answer.
#pragma once
#include <string>

namespace catalogue_links {

enum class Kind { Page, Download, Survey };

struct Link {
    Kind kind = Kind::Page;
    int type = 0;  // download type: 0 app, 1 game (zip data pack), 3 video
    std::wstring name, pn, icon, filePath;
};

// The value after `key` up to the next "&", percent-decoded as UTF-8. Empty when the key is
// missing or no "&" follows it; with `toEnd` a value without a following "&" runs to the end.
std::wstring Value(const std::wstring& url, const wchar_t* key, bool toEnd = false);

// Reads a catalogue address such as
//   http://host/dl/x.apk?content-type=application&name=%E5%BE%AE%E4%BF%A1&pn=com.x&icon=http://h/i.png
// Video links come first, then "application/zip" before "application" (a game's address holds
// both). `defaultAppIcon` replaces an app icon that is not an http address, `defaultVideoIcon`
// is every video's icon, and `survey` is the reserved address that asks for the start page.
Link Classify(const std::wstring& url, const std::wstring& defaultAppIcon, const std::wstring& defaultVideoIcon,
              const std::wstring& survey);

}  // namespace catalogue_links
