/*
 * Reads query values out of catalogue addresses and sorts each address into a plain page, a
 * download of a given type, or the survey address.
 */
#include "ui/main/catalogue_links.h"

#include "base/strings.h"

namespace catalogue_links {

std::wstring Value(const std::wstring& url, const wchar_t* key, bool toEnd) {
    size_t at = url.find(key);
    if (at == std::wstring::npos) return {};
    size_t start = at + wcslen(key);
    // The value ends at the next "&": in "name=a&pn=b", the key "pn=" finds no "&" after it, so
    // the result is empty unless toEnd lets it run to the end.
    size_t end = url.find(L'&', start);
    if (end == std::wstring::npos) {
        if (!toEnd) return {};
        end = url.size();
    }
    return str::PercentDecode(std::wstring_view(url).substr(start, end - start));
}

Link Classify(const std::wstring& url, const std::wstring& defaultAppIcon, const std::wstring& defaultVideoIcon,
              const std::wstring& survey) {
    Link link;
    // The tests run from the most specific text down, so a zip address never falls to the plain
    // application branch.
    if (url.find(L"content-type=video") != std::wstring::npos) {
        link.kind = Kind::Download;
        link.type = 3;
        link.name = Value(url, L"name=");
        link.icon = defaultVideoIcon;
    } else if (url.find(L"content-type=application/zip") != std::wstring::npos) {
        link.kind = Kind::Download;
        link.type = 1;
        link.name = Value(url, L"name=");
        link.pn = Value(url, L"pn=");
        link.icon = Value(url, L"icon=", true);
        link.filePath = Value(url, L"filepath=");
        if (link.icon.empty()) link.icon = defaultAppIcon;  // a game link without "icon="
    } else if (url.find(L"content-type=application") != std::wstring::npos) {
        link.kind = Kind::Download;
        link.type = 0;
        link.name = Value(url, L"name=");
        link.pn = Value(url, L"pn=");
        link.icon = Value(url, L"icon=", true);
        if (!str::StartsWith(link.icon, L"http")) link.icon = defaultAppIcon;
    } else if (url == survey) {
        link.kind = Kind::Survey;
    }
    return link;
}

}  // namespace catalogue_links
