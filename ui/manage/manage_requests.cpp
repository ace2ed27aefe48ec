#include "ui/manage/manage_requests.h"

#include "ui/main/catalogue_links.h"

namespace manage_requests {

namespace {

bool Has(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// The text after the last ':' (all of it without one).
std::wstring AfterLastColon(const std::wstring& text) {
    size_t colon = text.rfind(L':');
    return colon == std::wstring::npos ? text : text.substr(colon + 1);
}

}  // namespace

std::vector<Step> Read(const std::wstring& r) {
    std::vector<Step> steps;
    bool download = Has(r, L"download_");
    if (download && Has(r, L"download_pause")) steps.push_back({Action::Pause, AfterLastColon(r)});
    if (download && Has(r, L"download_resume")) steps.push_back({Action::Resume, AfterLastColon(r)});
    if (download && Has(r, L"download_del")) steps.push_back({Action::Delete, AfterLastColon(r)});
    if (Has(r, L"install:")) steps.push_back({Action::Install, AfterLastColon(r)});
    if (Has(r, L"delete:")) steps.push_back({Action::Uninstall, AfterLastColon(r)});
    if (Has(r, L"show:")) steps.push_back({Action::ShowApp, AfterLastColon(r)});
    if (Has(r, L"update:")) steps.push_back({Action::Update, r.substr(r.find(L"update:") + 7)});
    if (Has(r, L"log:")) steps.push_back({Action::Log, r.substr(4)});
    if (r == L"onload") steps.push_back({Action::Onload, L""});
    return steps;
}

UpdateApp ReadUpdateAddress(const std::wstring& address, const std::wstring& defaultIcon) {
    UpdateApp app;
    app.name = catalogue_links::Value(address, L"name=");
    app.pn = catalogue_links::Value(address, L"pn=");
    app.icon = address.find(L"icon=") == std::wstring::npos ? defaultIcon
                                                              : catalogue_links::Value(address, L"icon=", true);
    return app;
}

}  // namespace manage_requests
