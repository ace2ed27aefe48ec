/*
 * Shows one tracking balloon tooltip for an owner window at a screen point; opening a new one
 * closes the previous tip first.
 */
#include "wnd/balloon_tip.h"

#include <commctrl.h>

static TOOLINFOW ToolFor(HWND owner, const std::wstring* text) {
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    // Tracking with absolute placement puts the tip exactly at the TTM_TRACKPOSITION point instead
    // of following the mouse. The owner's handle serves as the tool id.
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    ti.hwnd = owner;
    ti.uId = (UINT_PTR)owner;
    ti.lpszText = text ? (LPWSTR)text->c_str() : nullptr;
    return ti;
}

bool BalloonTip::Open(HWND owner, POINT screenPoint, const std::wstring& title, const std::wstring& text) {
    Close();
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tip) return false;
    TOOLINFOW ti = ToolFor(owner, &text);
    // Without a tool the tooltip could show nothing, so the window is destroyed and no tip is
    // kept.
    if (!SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&ti)) {
        DestroyWindow(tip);
        return false;
    }
    SendMessageW(tip, TTM_SETTITLEW, TTI_INFO, (LPARAM)title.c_str());
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300);
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(screenPoint.x, screenPoint.y));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&ti);
    tip_ = tip;
    return true;
}

void BalloonTip::Close() {
    if (!tip_) return;
    if (IsWindow(tip_)) {
        // The owner is read back from the tip window so the tool matches the one added in Open;
        // deactivating needs no text.
        TOOLINFOW ti = ToolFor(GetWindow(tip_, GW_OWNER), nullptr);
        SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, (LPARAM)&ti);
        DestroyWindow(tip_);
    }
    tip_ = nullptr;
}
