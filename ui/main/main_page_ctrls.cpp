#include "ui/main/main_page_ctrls.h"

#include <algorithm>

#include "ui/main/main_dlg.h"

// In whole numbers all the way (29 of 100 is 29, where floating point gives 28.999...), and in
// 64 bits, so that progress x 100 cannot overflow. The line shows 0 to 100: a progress below 0
// or above its maximum stays on the line's ends.
int CContentHtmlCtrl::Percent(long progress, long progressMax) {
    if (progressMax <= 0 || progress == progressMax) return 100;
    long long percent = (long long)progress * 100 / (long long)progressMax;
    return (int)std::clamp(percent, 0LL, 100LL);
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
