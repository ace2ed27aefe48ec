/*
 * Runs the main window: a borderless dialog whose own non-client band carries painted close, tab
 * and navigation buttons above a sidebar page and a content page. A press on the band becomes
 * WM_MAIN_BUTTON and then OnButton, which navigates the two page controls or hides the window.
 * Other threads ask for showing or ending through RequestShow and RequestEnd. These post to the
 * published handle, or leave a flag that PostPendingRequests turns into a post once the dialog
 * starts. The window stays hidden while allowShow_ is false, and content links that are downloads
 * go to the manage window instead of opening.
 */
#include "ui/main/main_dlg.h"

#include <commctrl.h>

#include "base/folders.h"
#include "base/log.h"
#include "device/usb_connection_helper.h"
#include "res/resource.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "transfer/download_window_controller.h"
#include "ui/main/catalogue_links.h"
#include "ui/manage/manage_dlg_shell.h"
#include "ui/page_addresses.h"
#include "ui/ui_events.h"
#include "wnd/window_creation.h"
#include "wnd/gdiplus_session.h"

namespace {

constexpr UINT_PTR kTimerBandRepaint = 1;    // once, 500 ms after start
constexpr UINT_PTR kTimerHideProgress = 2;   // once, 800 ms after a page completes
// Polling lets the hover look follow the cursor even when no non-client mouse message arrives,
// such as after the cursor has left the window.
constexpr UINT_PTR kTimerHover = 1025;       // every second: hover follows the cursor
constexpr WPARAM kSysCommandDragMove = 0xF012;

std::wstring Picture(const wchar_t* name) { return folders::ProgramFolder() + L"imgs\\" + name; }

}  // namespace

CMinizumDlg::CMinizumDlg(CMinizumDlg** link, USBConnectionHelper* monitor)
    : wnd::Dialog(IDD_MAIN_DIALOG), link_(link ? link : &ownCell_), content_(link_), sidebar_(link_), monitor_(monitor) {
    ownCell_ = this;
}

CMinizumDlg::~CMinizumDlg() {
    DestroyWindow();  // the page controls go with the window, before the members they use
    if (whiteBrush_) DeleteObject(whiteBrush_);
}

void CMinizumDlg::ReportWindow(const wchar_t* action) {
    // With no monitor, the report says isconnected 0.
    ui_events::Report(L"minizum2.mainwindow.action",
                      {{L"action", action}, {L"isconnected", monitor_ && monitor_->IsConnected() ? 1 : 0}});
}

void CMinizumDlg::ShowMainWindow() {
    HWND h = GetHwnd();
    if (!h) return;
    // Only a hidden or minimised window is reported and shown; allowShow_ is raised first because
    // WM_WINDOWPOSCHANGING strips the show flag while it is false.
    if (!IsWindowVisible(h) || IsIconic(h)) {
        ReportWindow(L"show");
        allowShow_ = true;
        ShowWindow(h, IsIconic(h) ? SW_RESTORE : SW_SHOW);
    }
    // A window that is already visible is still brought to the front.
    BringWindowToTop(h);
    SetForegroundWindow(h);
}

void CMinizumDlg::HideMainWindow() {
    ReportWindow(L"hide");
    // Lowering allowShow_ keeps the dialog hidden against any later show by its modal loop.
    allowShow_ = false;
    ShowWindow(GetHwnd(), SW_HIDE);
    BringWindowToTop(GetHwnd());
}

void CMinizumDlg::SelectAppsTab() {
    // Selects the apps tab between the two tab commands and repaints the band, without navigating
    // either page.
    band_.Select(kCmdTabApps, kCmdTabApps, kCmdTabVideo);
    PaintBand();
}

void CMinizumDlg::ShowAppPage(const std::wstring& pn) {
    ShowMainWindow();
    NavigateContent(pages::AppPage(pn));
}

// Both requests may come from any thread; PostFromAnyThread posts now, or leaves the flag for the
// dialog's start.
void CMinizumDlg::RequestEnd() { PostFromAnyThread(WM_MAIN_END, endPending_); }

void CMinizumDlg::RequestShow() { PostFromAnyThread(WM_MAIN_SHOW, showPending_); }

// The flag is raised before the window is looked at, and the window is published before its
// flags are read (PostPendingRequests): whichever comes second posts, so no request falls
// between the two. One posted twice does no harm.
void CMinizumDlg::PostFromAnyThread(UINT message, std::atomic<bool>& pending) {
    pending = true;
    if (HWND h = window_.load()) {
        // The flag drops only after a successful post; a failed post leaves it raised and logs the
        // error.
        if (PostMessageW(h, message, 0, 0)) pending = false;
        else zlog::Warn("main window: a request from another thread could not be posted: " + zlog::ErrorText(GetLastError()));
    }
}

void CMinizumDlg::PostPendingRequests() {
    HWND h = GetHwnd();
    // Publishing the handle before reading the flags closes the gap described at
    // PostFromAnyThread; a pending show is posted ahead of a pending end.
    window_ = h;
    if (showPending_.exchange(false)) PostMessageW(h, WM_MAIN_SHOW, 0, 0);
    if (endPending_.exchange(false)) PostMessageW(h, WM_MAIN_END, 0, 0);
}

void CMinizumDlg::NavigateContent(const std::wstring& url) { content_.Navigate2(url); }

BOOL CMinizumDlg::OnCommand(WORD id, WORD code, HWND ctrl) {
    // The exit command ends the modal loop with 0, the same as WM_MAIN_END.
    if (id == ID_FLOAT_EXIT) {
        EndDialog(0);
        return TRUE;
    }
    return wnd::Dialog::OnCommand(id, code, ctrl);
}

// --- initialisation ---

void CMinizumDlg::BuildBand() {
    RECT client;
    GetClientRect(GetHwnd(), &client);
    band_.Add(Picture(L"close.png"), 3, -5, 4, CaptionBand::kNormal, kCmdClose);
    // The two tabs start 60 pixels left of the middle: an 868-pixel client puts apps at 374, and
    // video 5 pixels past the apps picture's frame width.
    int appsX = client.right / 2 - 60;
    band_.Add(Picture(L"tab_apps.png"), 4, appsX, 8, CaptionBand::kSelected, kCmdTabApps);
    // Each later button is placed from the frame width of the one before it; a button that Find
    // cannot return adds 0.
    const ImageButton* apps = band_.Find(kCmdTabApps);
    band_.Add(Picture(L"tab_video.png"), 4, appsX + (apps ? apps->frameWidth : 0) + 5, 8, CaptionBand::kNormal,
              kCmdTabVideo);
    band_.Add(Picture(L"back.png"), 3, 10, 4, CaptionBand::kNormal, kCmdBack);
    const ImageButton* back = band_.Find(kCmdBack);
    // Back starts at 10, forward 15 pixels past back's width, and refresh 5 past forward's: a
    // 30-pixel back frame puts forward at 45.
    int forwardX = (back ? back->frameWidth : 0) + 15;
    band_.Add(Picture(L"forward.png"), 3, forwardX, 4, CaptionBand::kNormal, kCmdForward);
    const ImageButton* forward = band_.Find(kCmdForward);
    band_.Add(Picture(L"refresh.png"), 3, forwardX + (forward ? forward->frameWidth : 0) + 5, 4, CaptionBand::kNormal,
              kCmdRefresh);
}

BOOL CMinizumDlg::OnInitDialog() {
    HWND h = GetHwnd();
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN));
    SendMessageW(h, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageW(h, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    whiteBrush_ = CreateSolidBrush(RGB(255, 255, 255));
    EnsureGdiplus();
    // A background that fails to load is dropped, and the band is then painted without one.
    background_.reset(Gdiplus::Image::FromFile(Picture(L"maindlg.png").c_str()));
    if (background_ && background_->GetLastStatus() != Gdiplus::Ok) background_.reset();

    sidebar_.CreateFromPlaceholder(IDC_MAIN_SIDEBAR, h);
    content_.CreateFromPlaceholder(IDC_MAIN_CONTENT, h);
    // The window is sized before its pages are placed: the sidebar is 90 wide on the left, and the
    // content starts at x 90, y 1 beside it.
    SetWindowPos(h, nullptr, 0, 0, kMainWidth, kMainHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(sidebar_.GetHwnd(), nullptr, 0, 0, 90, 557, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(content_.GetHwnd(), nullptr, 90, 1, 777, 556, SWP_NOZORDER | SWP_NOACTIVATE);
    BuildBand();  // after sizing: the tabs sit at half the client width

    PaintBand();
    SetTimer(h, kTimerBandRepaint, 500, nullptr);
    SetTimer(h, kTimerHover, 1000, nullptr);

    video_ = false;
    sidebar_.Navigate2(pages::SidebarPage(L"sidebar.html"));
    content_.Navigate2(pages::CatalogueStartPage());
    RECT work, win;
    // Centres the window in the work area: a 1920-wide area and an 870-wide window give a left
    // edge of 525.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(h, &win);
    SetWindowPos(h, nullptr, work.left + (work.right - work.left - (win.right - win.left)) / 2,
                 work.top + (work.bottom - work.top - (win.bottom - win.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The progress line is a one-pixel bar along the top from x 88 to 870; if it cannot be
    // created, the dialog ends with -1.
    progress_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 88, 0, 870 - 88, 1, h,
                                (HMENU)(INT_PTR)IDC_MAIN_PROGRESS, GetModuleHandleW(nullptr), nullptr);
    if (!progress_) {
        zlog::Error("main window: cannot create its progress line: " + zlog::ErrorText(GetLastError()));
        EndDialog(-1);
        return FALSE;
    }
    // The range 0 to 100 lets ShowProgress take a percent directly; the line starts hidden.
    SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
    ShowWindow(progress_, SW_HIDE);
    return TRUE;
}

// --- caption band ---

void CMinizumDlg::PaintBand() {
    if (GetHwnd()) band_.Paint(GetHwnd(), background_.get());
}

LRESULT CMinizumDlg::HitTest(POINT pt) {
    POINT client = pt;
    ScreenToClient(GetHwnd(), &client);
    RECT rc;
    GetClientRect(GetHwnd(), &rc);
    // Hit-test order: the client area first, then the band above it (y below zero), where buttons
    // must not start a drag; anything else, such as the side lines, counts as border.
    if (PtInRect(&rc, client)) return HTCLIENT;
    if (client.y < 0 && !band_.CommandsAt(GetHwnd(), pt).empty()) return HTBORDER;  // a button: no drag
    if (client.y < 0) return HTCAPTION;  // the rest of the band moves the window
    return HTBORDER;
}

void CMinizumDlg::ShowTab(bool video) {
    video_ = video;
    // The video tab focuses the content page before navigating and uses the video sidebar; the
    // apps tab returns to the catalogue start page.
    if (video) {
        FocusContentPage();
        content_.Navigate2(pages::VideoPage());
        sidebar_.Navigate2(pages::SidebarPage(L"sidebar_video.html"));
    } else {
        content_.Navigate2(pages::CatalogueStartPage());
        sidebar_.Navigate2(pages::SidebarPage(L"sidebar.html"));
    }
}

void CMinizumDlg::OnButton(int command) {
    // Tab commands break out of the switch to select and repaint the band; the other commands
    // return without touching the selection.
    switch (command) {
    case kCmdClose: HideMainWindow(); return;
    case kCmdTabApps:
        ui_events::Report(L"minizum2.mainwindow.clicktab", {{L"tabname", L"apps"}});
        ShowTab(false);
        break;
    case kCmdTabVideo:
        ui_events::Report(L"minizum2.mainwindow.clicktab", {{L"tabname", L"video"}});
        ShowTab(true);
        break;
    case kCmdBack:
        ui_events::Report(L"minizum2.mainwindow.clickbtn", {{L"btnname", L"back"}});
        content_.GoBack();
        return;
    case kCmdForward:
        ui_events::Report(L"minizum2.mainwindow.clickbtn", {{L"btnname", L"forward"}});
        content_.GoForward();
        return;
    case kCmdRefresh:
        ui_events::Report(L"minizum2.mainwindow.clickbtn", {{L"btnname", L"refresh"}});
        content_.Refresh();
        return;
    default: return;
    }
    band_.Select(command, kCmdTabApps, kCmdTabVideo);
    PaintBand();
}

// --- page controls ---

void CMinizumDlg::ShowProgress(int percent) {
    if (!progress_) return;
    // Killing the hide timer first keeps the bar visible when a new page restarts it during the
    // 800 ms wait.
    KillTimer(GetHwnd(), kTimerHideProgress);
    // SW_SHOWNA shows the line without activating it.
    if (!(GetWindowLongW(progress_, GWL_STYLE) & WS_VISIBLE)) ShowWindow(progress_, SW_SHOWNA);
    SendMessageW(progress_, PBM_SETPOS, percent, 0);
    // Reaching 100 schedules the hide; that timer also resets the position to 0.
    if (percent == 100) SetTimer(GetHwnd(), kTimerHideProgress, 800, nullptr);
}

bool CMinizumDlg::FilterContentLink(const std::wstring& url, const NavigationStart& start) {
    catalogue_links::Link link =
        catalogue_links::Classify(url, pages::DefaultAppIcon(), pages::DefaultVideoIcon(), pages::kSurveyAddress);
    // The survey address reopens the start page before any download rule applies.
    if (link.kind == catalogue_links::Kind::Survey) {
        content_.Navigate2(pages::CatalogueStartPage());
        return true;
    }
    if (link.kind != catalogue_links::Kind::Download) return false;
    // A download ends in an install on the phone: only a user's own click or Enter starts one,
    // never the page's script, a timer or a frame of another site.
    if (start.by != NavigationStart::By::User) {
        zlog::Refused(L"catalogue download " + url.substr(0, 300) + L": " + start.why);
        return true;
    }
    CManageDlgShell* manage = manage_;
    // Without a manage window, the download is logged and dropped, yet still reported as taken.
    if (!manage) {
        zlog::Warn(L"main window: no manage window to take the download " + url);
        return true;
    }
    manage->ShowManageWindow();
    // The manage window is shown before the item is added to its controller.
    manage->Controller()->AddItem(url, link.pn, link.type, link.name, link.icon, link.filePath);
    return true;
}

void CMinizumDlg::FocusContentPage() {
    HWND content = content_.GetHwnd();
    if (!content) return;
    HWND found = nullptr;
    // EnumChildWindows walks all descendants; the callback stops at the first visible child of
    // that class, and a class name longer than 63 characters is cut.
    EnumChildWindows(
        content,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            if (wcscmp(cls, L"Internet Explorer_Server") == 0 && IsWindowVisible(child)) {
                *(HWND*)out = child;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&found);
    if (found) SetFocus(found);
}

void CMinizumDlg::OnSidebarRequest(const std::wstring& request) {
    if (!content_.GetHwnd()) return;
    // The request goes to the video server on the video tab and to the web server otherwise; it is
    // ignored until the content control exists.
    content_.Navigate2(pages::SidebarTarget(request, video_ ? VideoServer() : WebServer()));
}

// --- messages ---

bool CMinizumDlg::Result(LRESULT value) {
    // A dialog procedure returns message results through DWLP_MSGRESULT; returning true then tells
    // the dialog manager the message was handled.
    SetWindowLongPtrW(GetHwnd(), DWLP_MSGRESULT, value);
    return true;
}

INT_PTR CMinizumDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    HWND h = GetHwnd();
    switch (msg) {
    case WM_INITDIALOG:
        MakePlainFrame(h);  // before the initialisation proper
        // Publishing the handle here lets requests raised before the window existed be posted and
        // then handled once the loop runs.
        PostPendingRequests();
        break;
    // Clearing the handle makes later requests only raise their flags.
    case WM_DESTROY: window_ = nullptr; break;
    case WM_MAIN_SHOW: ShowMainWindow(); return TRUE;
    case WM_MAIN_END: EndDialog(0); return TRUE;
    case WM_WINDOWPOSCHANGING:
        // A modal dialog is shown by its loop; keep it hidden until someone asks for it.
        if (!allowShow_) ((WINDOWPOS*)lp)->flags &= ~SWP_SHOWWINDOW;
        return FALSE;
    case WM_NCCALCSIZE:
        if (wp) {  // the band above the client area and a one-pixel line left and right
            // Shrinks the client area by the band height at the top and by one pixel on each side:
            // an 870-wide window gets an 868-wide client.
            RECT& r = ((NCCALCSIZE_PARAMS*)lp)->rgrc[0];
            r.top += kBandHeight;
            r.left += 1;
            r.right -= 1;
            return Result(0);
        }
        break;
    // The coordinates are signed screen positions; the short casts keep negative values on
    // monitors left of or above the primary one.
    case WM_NCHITTEST: return Result(HitTest(POINT{(short)LOWORD(lp), (short)HIWORD(lp)}));
    case WM_NCPAINT: PaintBand(); return Result(0);
    case WM_NCACTIVATE: PaintBand(); return Result(TRUE);
    case WM_NCMOUSEMOVE:
        if (band_.TrackHover(h, POINT{(short)LOWORD(lp), (short)HIWORD(lp)})) PaintBand();
        break;
    case WM_NCLBUTTONDOWN:
        // Each command under the cursor is sent synchronously, so OnButton runs before the default
        // handling, which drags on the bare band.
        for (int command : band_.CommandsAt(h, POINT{(short)LOWORD(lp), (short)HIWORD(lp)})) {
            const ImageButton* b = band_.Find(command);
            SendMessageW(h, WM_MAIN_BUTTON, command, (LPARAM)b);
        }
        break;  // then the default handling (a drag on the bare band)
    case WM_MAIN_BUTTON: OnButton((int)wp); return TRUE;
    // A press in the client area starts a system move, so the whole window drags.
    case WM_LBUTTONDOWN: SendMessageW(h, WM_SYSCOMMAND, kSysCommandDragMove, 0); return TRUE;
    case WM_TIMER:
        // The band repaint runs once after start, the hover timer repeats, and the progress hide
        // runs once and resets the bar to 0.
        if (wp == kTimerBandRepaint) {
            KillTimer(h, kTimerBandRepaint);
            PaintBand();
        } else if (wp == kTimerHover) {
            POINT pt;
            if (GetCursorPos(&pt) && band_.TrackHover(h, pt)) PaintBand();
        } else if (wp == kTimerHideProgress) {
            KillTimer(h, kTimerHideProgress);
            ShowWindow(progress_, SW_HIDE);
            SendMessageW(progress_, PBM_SETPOS, 0, 0);
        }
        return TRUE;
    case WM_CTLCOLORDLG:
    // The white brush belongs to the dialog; it is returned as is and deleted only in the
    // destructor.
    case WM_CTLCOLORSTATIC: return (INT_PTR)whiteBrush_;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
