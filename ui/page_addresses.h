// The addresses the main and manage windows open: the catalogue's pages (servers from the
// settings, read at each use) and the local pages beside the program.
#pragma once
#include <string>

namespace pages {

// The reserved address the catalogue's pages use to ask for the start page.
extern const wchar_t kSurveyAddress[];

std::wstring CatalogueStartPage();  // "WebServer" + "/"
std::wstring VideoPage();           // "VideoServer" + "/api/tiny"
// "WebServer" + "/apps/<pn>?pos=zedo/index/hotgame", the package name percent-encoded.
std::wstring AppPage(const std::wstring& pn);

// "file://<program folder>template\<name>" (sidebars) and the manage page under dropWindow.
std::wstring SidebarPage(const wchar_t* name);
std::wstring ManagePage();
// The default icons of the download rows.
std::wstring DefaultAppIcon();
std::wstring DefaultVideoIcon();

// Where a sidebar's "app:" request leads: a text starting with "/" is a path on `server`
// (the catalogue the sidebar belongs to); anything else is an address of its own.
std::wstring SidebarTarget(const std::wstring& request, const std::wstring& server);

}  // namespace pages
