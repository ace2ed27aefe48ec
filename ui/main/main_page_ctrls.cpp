#include "ui/main/main_page_ctrls.h"

#include "ui/main/main_dlg.h"

int CContentHtmlCtrl::Percent(long progress, long progressMax) {
    if (progressMax <= 0 || progress == progressMax) return 100;
    return (int)((double)progress / (double)progressMax * 100.0);
}

void CContentHtmlCtrl::OnProgressChange(long progress, long progressMax) {
    if (*main_) (*main_)->ShowProgress(Percent(progress, progressMax));
}

int CContentHtmlCtrl::FilterNavigation(const std::wstring& url, const NavigationStart& start) {
    return *main_ && (*main_)->FilterContentLink(url, start) ? 1 : 0;
}

int CSidebarHtmlCtrl::FilterNavigation(const std::wstring&, const NavigationStart&) {
    if (*main_) (*main_)->FocusContentPage();
    return 0;
}

void CSidebarHtmlCtrl::OnAppRequest(const std::wstring& request) {
    if (*main_) (*main_)->OnSidebarRequest(request);
}
