#include "transfer/download_item_id.h"

#include "base/md5.h"
#include "base/strings.h"

std::wstring DropFragment(std::wstring_view url) { return std::wstring(url.substr(0, url.find(L'#'))); }

std::wstring DownloadItemId(std::wstring_view url) {
    std::wstring bare = DropFragment(url);
    // wchar_t is UTF-16 little-endian on Windows, so the string's own bytes are the ones hashed.
    return str::Utf8ToWide(Md5Hex(bare.data(), bare.size() * sizeof(wchar_t)));
}
