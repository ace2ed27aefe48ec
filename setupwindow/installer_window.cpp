/*
 * Helpers for the setup program's own window as the pages use it. It is restyled and its original
 * children are moved off screen. Pages are centred around one window centre kept in the page
 * state, so each new page opens where the last one was. PageDrag moves the installer with the
 * mouse and keeps that centre up to date. ProgressPermille and FindInstallerProgressBar let the
 * install view read the installer's own progress.
 */
#include "setupwindow/installer_window.h"

#include "setupwindow/page_state.h"

namespace setupui {

namespace {

constexpr int kInstallerProgressBar = 1004;
constexpr int kOffScreen = 3000, kOffScreenSize = 100;

// EnumChildWindows visits every descendant, and each one is moved, not hidden or destroyed.
BOOL CALLBACK MoveOffScreen(HWND child, LPARAM) {
    SetWindowPos(child, nullptr, kOffScreen, kOffScreen, kOffScreenSize, kOffScreenSize,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

DWORD PreparedStyle(DWORD style) {
    // WS_CAPTION is WS_BORDER | WS_DLGFRAME, so dropping WS_DLGFRAME while keeping WS_BORDER
    // removes the caption and leaves a thin border.
    return (style & ~WS_DLGFRAME) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX |
           WS_MAXIMIZEBOX;
}

void PrepareInstallerWindow(HWND installer) {
    DWORD style = (DWORD)GetWindowLongPtrW(installer, GWL_STYLE);
    DWORD prepared = PreparedStyle(style);
    if (prepared != style) {
        SetWindowLongPtrW(installer, GWL_STYLE, prepared);
        // SWP_FRAMECHANGED makes the new style take effect on the frame; it runs only when the
        // style really changed.
        SetWindowPos(installer, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    EnumChildWindows(installer, MoveOffScreen, 0);
}

RECT CentredRect(POINT centre, int w, int h) {
    // For example a centre of (960, 540) and 600 x 400 gives left 660, top 340, right 1260, bottom
    // 740; an odd size loses its half pixel on the left and top.
    RECT r = {centre.x - w / 2, centre.y - h / 2, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

POINT MonitorCentreUnderCursor() {
    POINT cursor = {};
    GetCursorPos(&cursor);
    MONITORINFO info = {sizeof(info)};
    // MONITOR_DEFAULTTONEAREST always yields a monitor, even for a cursor position off every
    // screen.
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info);
    return {(info.rcMonitor.left + info.rcMonitor.right) / 2, (info.rcMonitor.top + info.rcMonitor.bottom) / 2};
}

POINT PageCentre() {
    PageState& state = GetPageState();
    // (0, 0) means no centre has been set, so a centre exactly at the origin would be recomputed.
    if (state.windowCentre.x == 0 && state.windowCentre.y == 0) state.windowCentre = MonitorCentreUnderCursor();
    return state.windowCentre;
}

void PlaceCentred(HWND window, POINT centre, int w, int h) {
    RECT r = CentredRect(centre, w, h);
    SetWindowPos(window, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

int ProgressPermille(int low, int high, int pos) {
    if (high == low) return 0;
    // The 64-bit product avoids overflow in pos * 1000. Positions outside [low, high] are not
    // clamped and give values below 0 or above 1000.
    return (int)((long long)(pos - low) * 1000 / (high - low));
}

HWND FindInstallerProgressBar(HWND installer) {
    // Our own page views are children too; only the installer's inner page holds a 1004.
    for (HWND child = GetWindow(installer, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Children with a nonzero identifier, our page views among them, are skipped.
        if (GetDlgCtrlID(child) != 0) continue;
        if (HWND bar = GetDlgItem(child, kInstallerProgressBar)) return bar;
    }
    return nullptr;
}

bool PageDrag::Handle(HWND view, HWND installer, UINT msg) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        // Capture keeps mouse moves coming to the view even when the cursor leaves it during the
        // drag.
        SetCapture(view);
        dragging_ = true;
        GetCursorPos(&grab_);
        GetWindowRect(installer, &start_);
        return true;
    case WM_MOUSEMOVE: {
        if (!dragging_) return false;
        POINT now;
        GetCursorPos(&now);
        // The window moves by the cursor's travel since the press: pressed at x 100 and now at x
        // 130 moves it 30 pixels right of where it started.
        int x = start_.left + now.x - grab_.x, y = start_.top + now.y - grab_.y;
        SetWindowPos(installer, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        GetWindowRect(installer, &r);
        // The centre is updated on every move, so the next page is placed where the window was
        // dropped.
        GetPageState().windowCentre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return true;
    }
    case WM_LBUTTONUP:
        if (!dragging_) return false;
        dragging_ = false;
        ReleaseCapture();
        return true;
    case WM_CAPTURECHANGED:
        // Losing the capture ends the drag, but false lets the message continue to the default
        // handling.
        dragging_ = false;
        return false;
    }
    return false;
}

}  // namespace setupui
