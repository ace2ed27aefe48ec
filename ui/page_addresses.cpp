/*
 * Builds the catalogue and local page addresses. Catalogue addresses are built from WebServer()
 * and VideoServer() on every call; local ones come from the program folder.
 */
#include "ui/page_addresses.h"

#include "base/folders.h"
#include "base/strings.h"
#include "shell/settings.h"
#include "ui/manage/manage_script.h"

namespace pages {

const wchar_t kSurveyAddress[] = L"http://minizum/survey";

std::wstring CatalogueStartPage() { return WebServer() + L"/"; }

std::wstring VideoPage() { return VideoServer() + L"/api/tiny"; }

std::wstring AppPage(const std::wstring& pn) {
    // Percent-encoding keeps any character of the package name inside its path segment.
    return str::Format(L"%s/apps/%s?pos=zedo/index/hotgame", WebServer().c_str(), str::PercentEncode(pn).c_str());
}

std::wstring SidebarPage(const wchar_t* name) {
    return str::Format(L"file://%stemplate\\%s", folders::ProgramFolder().c_str(), name);
}

std::wstring ManagePage() {
    return str::Format(L"file://%stemplate\\dropWindow\\%s", folders::ProgramFolder().c_str(), L"task.html");
}

// The program folder ends with its backslash: the file part follows it directly.
std::wstring DefaultAppIcon() { return manage_script::DefaultAppIcon(folders::ProgramFolder()); }

std::wstring DefaultVideoIcon() {
    return L"file://" + folders::ProgramFolder() + L"template\\dropWindow\\images\\icon_default_video_36X36.png";
}

std::wstring SidebarTarget(const std::wstring& request, const std::wstring& server) {
    if (!request.empty() && request[0] == L'/') return server + request;
    return request;
}

}  // namespace pages
