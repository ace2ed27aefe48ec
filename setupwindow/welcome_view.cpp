/*
 * Builds the welcome page as a dialog over the installer window and runs two timer animations on
 * it. OnInitDialog creates the controls, shrinks the installer to zero size and starts the opening
 * timer, whose ticks grow the installer to the full page. A click on the agreement link starts the
 * expand timer, which slides the bottom panel down or up and resizes the installer through
 * ApplyExpansion. Both timers measure from the shared animationStart_. Install and Close only
 * write the shared page state and close no window here.
 */
#include "setupwindow/welcome_view.h"

#include <shlobj.h>

#include "setupwindow/page_state.h"
#include "setupwindow/resource.h"
#include "setupwindow/welcome_layout.h"

namespace setupui {

namespace {
const COLORREF kPanelColor = RGB(242, 242, 242);
const COLORREF kTextColor = RGB(51, 51, 51);
const COLORREF kLinkColor = RGB(60, 120, 0);
}  // namespace

WelcomeView::WelcomeView(HWND installer) : wnd::Dialog(IDD_WELCOME_VIEW), installer_(installer) {
    SetTemplateSource(ResourceModule());
}

bool WelcomeView::Create() { return wnd::Dialog::Create(installer_); }

BOOL WelcomeView::OnInitDialog() {
    HWND view = GetHwnd();
    SetWindowLongPtrW(view, GWLP_ID, IDD_WELCOME_VIEW);  // not 0: that is the installer's inner page
    SetWindowTextW(view, L"WelcomeView");
    GetPageState().windowCentre = MonitorCentreUnderCursor();
    // The dialog is sized for the fully expanded height (560), so the agreement area and the
    // lowered panel both fit inside it.
    MoveWindow(view, 0, 0, kPageWidth, WelcomeHeight(1), FALSE);

    agreement_.Create(view, IDC_AGREEMENT_AREA, 0, kAgreementTop, kPageWidth, kAgreementHeight);
    agreement_.SetBackgroundColor(RGB(255, 255, 255));
    agreement_.SetAddress(GetPageState().agreementAddress);
    // The agreement area stays hidden until an expansion passes t = 0.01, and ApplyExpansion shows
    // it from then on.
    ShowWindow(agreement_.GetHwnd(), SW_HIDE);
    BuildTopPicture();
    BuildPanel();

    // The installer starts at zero size at the page centre, and OnOpeningTick grows it from there.
    PlaceCentred(installer_, PageCentre(), 0, 0);
    animationStart_ = GetTickCount();
    SetTimer(view, kOpeningTimer, 10, nullptr);
    SetFocus(install_.GetHwnd());
    return FALSE;  // we placed the focus ourselves
}

void WelcomeView::BuildTopPicture() {
    top_.Create(GetHwnd(), IDC_TOP_PICTURE, 0, 0, kPageWidth, kAgreementTop);
    top_.SetImage(IDP_WELCOME_TOP);
    minimize_.Create(top_.GetHwnd(), IDC_MINIMIZE, 559, 6, 16, 16);
    minimize_.SetImages(IDP_MINIMIZE, 1, 0, -1, -1, -1);
    close_.Create(top_.GetHwnd(), IDC_CLOSE, 578, 6, 16, 16);
    close_.SetImages(IDP_CLOSE, 1, 0, -1, -1, -1);
}

void WelcomeView::BuildPanel() {
    HWND panel;
    // The panel starts at the collapsed position (y 250), where it lies over the agreement area.
    panel_.Create(GetHwnd(), IDC_BOTTOM_PANEL, 0, PanelTop(0), kPageWidth, kPanelHeight);
    panel_.SetBackgroundColor(kPanelColor);
    panel = panel_.GetHwnd();

    label_.Create(panel, -1, 46, 43, 70, 22);
    label_.SetBackgroundColor(kPanelColor);
    label_.SetFontSize(14);
    label_.SetTextColor(kTextColor);
    label_.SetText(L"安装位置");

    edit_ = CreateWindowExW(0, L"EDIT", GetPageState().installFolder.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 118, 45, 252, 20, panel,
                            (HMENU)IDC_FOLDER_EDIT, ResourceModule(), nullptr);
    editFont_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"微软雅黑");
    SendMessageW(edit_, WM_SETFONT, (WPARAM)editFont_, FALSE);
    // Limits typed text to MAX_PATH characters, which matches Install's MAX_PATH + 1 buffer with
    // its terminator.
    SendMessageW(edit_, EM_SETLIMITTEXT, MAX_PATH, 0);

    browse_.Create(panel, IDC_BROWSE, 370, 45, 20, 20);
    browse_.SetImages(IDP_BROWSE, 1, 0, -1, -1, -1);
    install_.Create(panel, IDC_INSTALL, 416, 36, 140, 40);
    install_.SetImages(IDP_INSTALL, 4, 1, 3, 2, 0);

    // Each entry binds a check box member to its id, x and width. All three boxes share row y 100
    // and start checked.
    struct Box {
        CPngCheckButton& box;
        int id, x, w;
        const wchar_t* text;
    } boxes[] = {{agree_, IDC_AGREE, 50, 95, L"已阅读并接受"},
                 {autorun_, IDC_AUTORUN, 265, 110, L"开机自动启动"},
                 {openApk_, IDC_OPEN_APK, 395, 140, L"双击打开 Apk 文件"}};
    for (Box& b : boxes) {
        b.box.Create(panel, b.id, b.x, 100, b.w, 16);
        b.box.SetImages(IDP_UNCHECKED, IDP_CHECKED);
        b.box.SetText(b.text);
        b.box.SetTextColor(kTextColor);
        b.box.SetBackgroundColor(kPanelColor);
        b.box.SetCheck(true);
    }
    link_.Create(panel, IDC_AGREEMENT_LINK, 144, 99, 90, 18);
    link_.SetText(L"柯维萨用户协议");
    link_.SetTextColor(kLinkColor);
    link_.SetBackgroundColor(kPanelColor);
}

void WelcomeView::OnOpeningTick() {
    SIZE size = OpeningSize(GetTickCount() - animationStart_);
    PlaceCentred(installer_, PageCentre(), size.cx, size.cy);
    // The timer stops once the clamped height reaches 400, and the installer then stays at 600 by
    // 400.
    if (size.cy >= kPageHeight) KillTimer(GetHwnd(), kOpeningTimer);
}

void WelcomeView::OnExpandTick() {
    DWORD elapsed = GetTickCount() - animationStart_;
    // Slides toward the state opposite expanded_. From collapsed, 150 ms gives t 0.5, a panel top
    // of 330 and a height of 480.
    ApplyExpansion(ExpandProgress(elapsed, !expanded_));
    // The last tick has already applied t 1 or 0 because ExpandProgress clamps, so flipping
    // expanded_ here matches what is drawn.
    if (elapsed >= kExpandMs) {
        KillTimer(GetHwnd(), kExpandTimer);
        animating_ = false;
        expanded_ = !expanded_;
    }
}

void WelcomeView::ApplyExpansion(double t) {
    t_ = t;
    SetWindowPos(panel_.GetHwnd(), nullptr, 0, PanelTop(t), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(agreement_.GetHwnd(), AgreementVisible(t) ? SW_SHOWNA : SW_HIDE);
    PlaceCentred(installer_, PageCentre(), kPageWidth, WelcomeHeight(t));
}

void WelcomeView::Install() {
    PageState& state = GetPageState();
    wchar_t folder[MAX_PATH + 1] = L"";
    GetWindowTextW(edit_, folder, MAX_PATH + 1);
    state.installFolder = folder;
    state.startAutomatically = autorun_.GetCheck();
    state.openApkFiles = openApk_.GetCheck();
    // Clears running after the choices are stored, as the close button does together with
    // cancelled.
    state.running = false;
}

void WelcomeView::Browse() {
    BROWSEINFOW bi = {};
    wchar_t name[MAX_PATH] = L"";
    bi.hwndOwner = installer_;
    bi.pszDisplayName = name;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    // If the dialog is cancelled, the edit box keeps its text.
    if (!pidl) return;
    wchar_t path[MAX_PATH] = L"";
    // A selection without a file-system path leaves the edit box unchanged, and the ID list is
    // freed either way.
    if (SHGetPathFromIDListW(pidl, path)) SetWindowTextW(edit_, path);
    CoTaskMemFree(pidl);
}

BOOL WelcomeView::OnCommand(WORD id, WORD, HWND) {
    PageState& state = GetPageState();
    switch (id) {
    case IDC_INSTALL:
        Install();
        return TRUE;
    case IDC_AGREE:
        // Install stays enabled exactly while the agreement box is checked.
        EnableWindow(install_.GetHwnd(), agree_.GetCheck());
        return TRUE;
    case IDC_AGREEMENT_LINK:
        if (!animating_) {  // a second click waits for the running slide
            animating_ = true;
            animationStart_ = GetTickCount();
            SetTimer(GetHwnd(), kExpandTimer, 10, nullptr);
        }
        return TRUE;
    case IDC_BROWSE:
        Browse();
        return TRUE;
    case IDC_MINIMIZE:
        ShowWindow(installer_, SW_MINIMIZE);
        return TRUE;
    case IDC_CLOSE:
        state.cancelled = true;
        state.running = false;
        return TRUE;
    }
    return TRUE;  // IDOK and IDCANCEL from the keyboard do not end this page
}

INT_PTR WelcomeView::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The drag helper sees each message first; when it handles one, the timer and cleanup code
    // below do not run for that message.
    if (drag_.Handle(GetHwnd(), installer_, msg)) return TRUE;
    switch (msg) {
    case WM_TIMER:
        if (wp == kOpeningTimer) OnOpeningTick();
        // Both timers may run at once, and each id goes to its own tick handler.
        if (wp == kExpandTimer) OnExpandTick();
        return TRUE;
    case WM_DESTROY:
        // Deletes the font created in BuildPanel and nulls it, so a repeated WM_DESTROY does
        // nothing.
        if (editFont_) DeleteObject(editFont_);
        editFont_ = nullptr;
        break;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}

}  // namespace setupui
