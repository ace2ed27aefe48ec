#include "ui/float/float_window.h"

#include <atomic>
#include <ctime>

#include "base/log.h"
#include "res/resource.h"
#include "shell/messages.h"
#include "ui/usb_hints.h"

const wchar_t kConnectHintTitle[] = L"请使用 USB 线连接手机 ";

static const wchar_t kTrayTip[] = L"迷你柯维萨";
constexpr int kFloatSize = 70;
constexpr UINT kTrayIconId = 1;
constexpr DWORD kDoubleClickWaitMs = 200;
constexpr long long kDimAfterSeconds = 5;

// Broadcast by the shell when its taskbar is (re)made, as after a restart of the desktop shell:
// every icon in the notification area is gone and must be added again.
static UINT TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// The manage dialog is asked to select its apps tab on the first click without a phone, once
// in the life of the process.
static std::atomic<bool> selectTabSent{false};

CFloatWindow::CFloatWindow(std::unique_ptr<FloatPeers> peers, const std::wstring& pictures)
    : CTranslucentDialog(IDD_FLOAT_WINDOW, pictures + L"bg.png"),
      peers_(std::move(peers)),
      face_(pictures) {
    centreOnCreate_ = false;
    draggable_ = false;  // the left button is handled below: a drag that is not a click
    menu_ = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_FLOAT_MENU));
    if (!menu_) zlog::Warn("float window: no pop-up menu resource: " + zlog::ErrorText(GetLastError()));
}

CFloatWindow::~CFloatWindow() {
    RemoveTrayIcon();
    if (menu_) DestroyMenu(menu_);
}

BOOL CFloatWindow::OnInitDialog() {
    CTranslucentDialog::OnInitDialog();  // blend values, first drawing
    lastMouseMove_ = NowSeconds();
    HWND h = GetHwnd();
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    SetWindowLongPtrW(h, GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);  // no taskbar button
    Place();
    SetTimer(h, FLOAT_REDRAW_TIMER, 500, nullptr);
    SetTimer(h, FLOAT_HINT_TIMER, 3000, nullptr);
    SetTimer(h, FLOAT_DIM_TIMER, 500, nullptr);
    AddTrayIcon();
    peers_->Report(L"show");
    // The monitor holds the phone's messages for this window until it knows the window.
    peers_->RegisterFloatWindow(h);
    return TRUE;
}

void CFloatWindow::Place() {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(GetHwnd(), HWND_TOPMOST, desktop.right - 300, desktop.top + 50, kFloatSize, kFloatSize,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CFloatWindow::AddTrayIcon() {
    tray_.cbSize = sizeof(tray_);
    tray_.hWnd = GetHwnd();
    tray_.uID = kTrayIconId;
    tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_.uCallbackMessage = WM_FLOAT_TRAY;
    tray_.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY));
    lstrcpynW(tray_.szTip, kTrayTip, 128);
    trayAdded_ = NotifyIcon(NIM_ADD, &tray_);
    if (!trayAdded_) zlog::Warn("float window: no tray icon (is there a notification area?)");
}

void CFloatWindow::RemoveTrayIcon() {
    if (!trayAdded_) return;
    NotifyIcon(NIM_DELETE, &tray_);
    trayAdded_ = false;
}

// The icon is added again; also when the first try failed because there was no taskbar yet. The
// shell sends this at other moments too (a change of the screen's scale): an icon that is still
// there refuses the add, and is kept.
void CFloatWindow::OnTaskbarCreated() {
    bool had = trayAdded_;
    AddTrayIcon();
    if (!trayAdded_ && had) trayAdded_ = NotifyIcon(NIM_MODIFY, &tray_);
    zlog::Info(std::string("float window: the taskbar was made again: ") +
               (trayAdded_ ? "the tray icon is back" : "still no tray icon"));
}

bool CFloatWindow::NotifyIcon(DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data) != FALSE; }

void CFloatWindow::RenderInto(FaceBitmap& face) {
    if (!face.Valid()) return;
    std::vector<PlacedPicture> plan = face_.Plan(state_);
    face_.Draw(face.Graphics(), plan, state_.opacity);
    for (IRenderChild* child : renderChildren_) {
        if (child->IsRenderVisible()) child->RenderTo(face.Graphics());
    }
    face.Flush();
}

void CFloatWindow::Render() {
    SIZE size = face_.BackgroundSize();
    FaceBitmap face(size.cx, size.cy);
    if (!face.Valid()) return;  // no bitmap (or no background): this redraw is skipped
    RenderInto(face);
    PushFace(face);
}

void CFloatWindow::OpenBalloon(const std::wstring& title, const std::wstring& text) {
    RECT rc;
    GetWindowRect(GetHwnd(), &rc);
    POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 + 30};
    if (balloon_.Open(GetHwnd(), at, title, text)) balloonTitle_ = title;
}

void CFloatWindow::CloseBalloon() {
    balloon_.Close();
    balloonTitle_.clear();
    troubleBalloon_ = false;
    wifiBalloon_ = false;
}

void CFloatWindow::OnTimer(UINT_PTR id) {
    HWND h = GetHwnd();
    switch (id) {
    case FLOAT_REDRAW_TIMER:
        // Words about Wi-Fi concern the connected phone itself (its move failed): they stay.
        if (peers_->IsConnected() && balloon_.IsOpen() && !wifiBalloon_) CloseBalloon();
        Render();
        break;
    case FLOAT_HINT_TIMER:
        KillTimer(h, FLOAT_HINT_TIMER);
        // A link in trouble already has its own balloon.
        if (!peers_->IsConnected() && !troubleBalloon_) OpenBalloon(kConnectHintTitle, L" ");
        break;
    case FLOAT_DIM_TIMER: {
        bool idle = NowSeconds() - lastMouseMove_ >= kDimAfterSeconds;
        state_.opacity = idle && !peers_->IsManageVisible() ? 0.7f : 1.0f;
        break;
    }
    case FLOAT_CLICK_GUARD_TIMER:
        KillTimer(h, FLOAT_CLICK_GUARD_TIMER);
        clickGuard_ = false;
        break;
    }
}

// Something is wrong with the link: the balloon says what and what to do next, until the trouble
// ends or the phone is ready. A phone waiting for the user's Allow keeps the connecting face.
void CFloatWindow::OnTrouble(phone_trouble::Trouble trouble) {
    using phone_trouble::Trouble;
    if (trouble == Trouble::None) {
        if (troubleBalloon_) CloseBalloon();
        return;
    }
    if (trouble == Trouble::Unauthorized || trouble == Trouble::UnauthorizedAgain)
        state_.mode = FloatFaceState::Connecting;
    UsbHintText words = UsbHintFor(trouble);
    OpenBalloon(words.title, words.text);
    troubleBalloon_ = balloon_.IsOpen();
    wifiBalloon_ = troubleBalloon_ && (trouble == Trouble::WifiOff || trouble == Trouble::WifiUnreachable);
}

HMENU CFloatWindow::PreparedMenu() {
    HMENU popup = menu_ ? GetSubMenu(menu_, 0) : nullptr;
    if (!popup) return nullptr;
    RemoveMenu(popup, ID_FLOAT_WIFI_MOVE, MF_BYCOMMAND);
    RemoveMenu(popup, ID_FLOAT_WIFI_FORGET, MF_BYCOMMAND);
    int downloads = -1;
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i)
        if (GetMenuItemID(popup, i) == ID_FLOAT_OPEN_DOWNLOADS) downloads = i;
    if (wifiSeparator_ && downloads > 0) {
        RemoveMenu(popup, downloads - 1, MF_BYPOSITION);
        --downloads;
    }
    wifiSeparator_ = false;
    FloatPeers::WifiChoice choice = peers_->WifiChoices();
    if (downloads < 0 || (!choice.move && !choice.forget)) return popup;
    // Above "打开下载文件夹", with a separator of their own.
    UINT at = (UINT)downloads;
    if (choice.move) InsertMenuW(popup, at++, MF_BYPOSITION | MF_STRING, ID_FLOAT_WIFI_MOVE, L"使用无线连接");
    if (choice.forget) InsertMenuW(popup, at++, MF_BYPOSITION | MF_STRING, ID_FLOAT_WIFI_FORGET, L"忘记这台手机");
    wifiSeparator_ = InsertMenuW(popup, at, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr) != FALSE;
    return popup;
}

void CFloatWindow::SystemDrag() {
    POINT pt = CursorPos();
    ReleaseCapture();
    SendMessageW(GetHwnd(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
}

POINT CFloatWindow::CursorPos() {
    POINT pt = {};
    GetCursorPos(&pt);
    return pt;
}

UINT CFloatWindow::ChooseFromMenu(POINT at, bool rightButton) {
    HMENU popup = PreparedMenu();
    if (!popup) return 0;
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | (rightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON);
    return (UINT)TrackPopupMenu(popup, flags, at.x, at.y, 0, GetHwnd(), nullptr);
}

long long CFloatWindow::NowSeconds() { return (long long)time(nullptr); }

void CFloatWindow::OnLeftDown() {
    pressPoint_ = CursorPos();
    SystemDrag();
    // The system's move loop swallowed the release: the click is handled when the drag ends.
    PostMessageW(GetHwnd(), WM_LBUTTONUP, 0, 0);
}

void CFloatWindow::OnLeftUp() {
    peers_->Report(L"singleclick");
    if (peers_->IsManageVisible()) {
        peers_->BringManageToTop();
        CloseBalloon();
    }
    POINT pt = CursorPos();
    Sleep(kDoubleClickWaitMs);
    MSG pending;
    if (PeekMessageW(&pending, GetHwnd(), WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE)) return;
    if (pt.x != pressPoint_.x || pt.y != pressPoint_.y || clickGuard_) return;  // a drag, or the end of a double click
    if (!peers_->IsConnected() && !selectTabSent.exchange(true)) peers_->SelectManageTab(1);
    if (peers_->IsManageVisible()) peers_->HideManage();
    else peers_->ShowManage(GetHwnd());
}

void CFloatWindow::OnDoubleClick() {
    peers_->Report(L"doubleclick");
    clickGuard_ = true;
    SetTimer(GetHwnd(), FLOAT_CLICK_GUARD_TIMER, 500, nullptr);
    peers_->ShowMainWindow();
}

void CFloatWindow::OnRightUp() {
    peers_->Report(L"rclick");
    UINT command = ChooseFromMenu(CursorPos(), false);
    if (command) PostMessageW(GetHwnd(), WM_COMMAND, command, 0);
}

void CFloatWindow::OnTray(LPARAM mouseMessage) {
    HWND h = GetHwnd();
    if (mouseMessage == WM_LBUTTONUP) {
        SetForegroundWindow(h);
        ShowWindow(h, SW_SHOW);
    } else if (mouseMessage == WM_RBUTTONUP) {
        ShowWindow(h, SW_SHOW);
        SetForegroundWindow(h);
        UINT command = ChooseFromMenu(CursorPos(), true);
        PostMessageW(h, WM_NULL, 0, 0);  // lets the menu close properly when the window loses focus
        if (command) PostMessageW(h, WM_COMMAND, command, 0);
    }
}

BOOL CFloatWindow::OnCommand(WORD id, WORD code, HWND ctrl) {
    HWND h = GetHwnd();
    switch (id) {
    case ID_FLOAT_OPEN_MAIN:
        peers_->Report(L"click_open_main_window");
        peers_->ShowMainWindow();
        return TRUE;
    case ID_FLOAT_HIDE:
        peers_->Report(L"click_hide_float");
        ShowWindow(h, SW_HIDE);
        peers_->HideManage();
        return TRUE;
    case ID_FLOAT_MANAGE_TOP:
        if (peers_->IsManageVisible()) peers_->BringManageToTop();
        return TRUE;
    case ID_FLOAT_OPEN_DOWNLOADS:
        peers_->Report(L"click_open_download_dir");
        peers_->OpenDownloadFolder();
        return TRUE;
    case ID_FLOAT_SETTINGS:
        peers_->Report(L"click_open_setting");
        peers_->ShowSettings(h);
        return TRUE;
    case ID_FLOAT_ABOUT:
        peers_->ShowAbout(h);
        return TRUE;
    case ID_FLOAT_WIFI_MOVE:
        peers_->Report(L"click_use_wifi");
        // Asked again: the phone may have changed since the menu opened.
        if (peers_->WifiChoices().move) peers_->MoveToWifi();
        return TRUE;
    case ID_FLOAT_WIFI_FORGET:
        peers_->Report(L"click_forget_phone");
        if (peers_->WifiChoices().forget) peers_->ForgetPhone();
        return TRUE;
    case ID_FLOAT_EXIT:
        peers_->Report(L"click_exit");
        peers_->EndProgram();
        // This window goes too, taking its tray icon with it.
        EndDialog(0);
        return TRUE;
    }
    return CTranslucentDialog::OnCommand(id, code, ctrl);
}

void CFloatWindow::OnWindowMoved(int x, int y) {
    CTranslucentDialog::OnWindowMoved(x, y);
    if (peers_->IsManageVisible()) peers_->MoveManageAlong(GetHwnd());
}

INT_PTR CFloatWindow::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == TaskbarCreatedMessage() && msg != 0) {
        OnTaskbarCreated();
        return TRUE;
    }
    switch (msg) {
    case WM_FLOAT_TRANSFER:
        state_.percent = (int)lp;
        state_.speed = (double)(LONG_PTR)wp;  // a negative int arrives as a huge unsigned value
        state_.mode = FloatFaceState::Transfer;
        return TRUE;
    case WM_FLOAT_BATTERY:
        state_.battery = (int)(LONG_PTR)wp;
        state_.mode = FloatFaceState::Battery;
        return TRUE;
    case WM_FLOAT_CONNECTING:
        state_.mode = FloatFaceState::Connecting;
        return TRUE;
    case WM_FLOAT_NO_DEVICE:
        state_.mode = FloatFaceState::NoPhone;
        return TRUE;
    case WM_FLOAT_TRAY:
        OnTray(lp);
        return TRUE;
    case WM_PHONE_AUTH_STATE:
        OnTrouble(phone_trouble::FromValue(wp));
        return TRUE;
    case WM_TIMER:
        OnTimer(wp);
        return TRUE;
    case WM_MOUSEMOVE:
        lastMouseMove_ = NowSeconds();
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLeftDown();
        return TRUE;
    case WM_LBUTTONUP:
        OnLeftUp();
        return TRUE;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick();
        return TRUE;
    case WM_RBUTTONUP:
        OnRightUp();
        return TRUE;
    case WM_CLOSE:
        // Closed from outside (Alt+F4, the system ending the program): end like the exit command.
        peers_->EndProgram();
        EndDialog(0);
        return TRUE;
    case WM_DESTROY:
        for (UINT id : {FLOAT_REDRAW_TIMER, FLOAT_HINT_TIMER, FLOAT_DIM_TIMER, FLOAT_CLICK_GUARD_TIMER})
            KillTimer(GetHwnd(), id);
        CloseBalloon();
        RemoveTrayIcon();
        break;
    }
    return CTranslucentDialog::DialogProc(msg, wp, lp);
}
