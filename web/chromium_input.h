// Window messages as the DevTools protocol's input events (Input.dispatchMouseEvent and
// Input.dispatchKeyEvent parameters), for the Chromium page control.
#pragma once
#include <windows.h>

#include <json/json.h>

// What the translation remembers between messages.
struct InputState {
    int clickCount = 1;          // of the last press, repeated by its release
    wchar_t highSurrogate = 0;   // the first half of a character typed in two WM_CHARs
};

// The protocol's modifier bits for the keys held now (Alt 1, Ctrl 2, Shift 8).
int CurrentModifiers();

// WM_MOUSEMOVE, WM_[LRM]BUTTON{DOWN,UP,DBLCLK} and WM_MOUSEWHEEL at client point (x, y);
// false for any other message.
bool MouseEventFor(UINT msg, WPARAM wp, int x, int y, int modifiers, InputState& state, Json::Value* event);

// WM_KEYDOWN/WM_SYSKEYDOWN/WM_KEYUP/WM_SYSKEYUP and WM_CHAR; false for any other message and
// for characters that are no text (control characters other than Enter, a lone surrogate half).
bool KeyEventFor(UINT msg, WPARAM wp, int modifiers, InputState& state, Json::Value* event);
