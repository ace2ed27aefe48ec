/*
 * Turns Win32 mouse and keyboard messages into JSON input events whose names and fields follow the
 * Chrome DevTools Protocol's Input events. CurrentModifiers gives the modifier mask that callers
 * pass to both builders. InputState carries a press's click count to its release and a pending
 * high surrogate between WM_CHAR messages. Each builder returns false for a message it does not
 * translate and leaves *event untouched then.
 */
#include "web/chromium_input.h"

#include <windowsx.h>

#include <string>

#include "base/strings.h"

namespace {

struct NamedKey {
    UINT vk;
    const char* key;   // KeyboardEvent.key
    const char* code;  // KeyboardEvent.code
};
// Looked up before any other rule. Shift, Control and Alt always report the left key's code
// because these virtual keys do not tell the sides apart.
const NamedKey kNamedKeys[] = {
    {VK_BACK, "Backspace", "Backspace"}, {VK_TAB, "Tab", "Tab"},          {VK_RETURN, "Enter", "Enter"},
    {VK_ESCAPE, "Escape", "Escape"},     {VK_SPACE, " ", "Space"},        {VK_DELETE, "Delete", "Delete"},
    {VK_LEFT, "ArrowLeft", "ArrowLeft"}, {VK_RIGHT, "ArrowRight", "ArrowRight"},
    {VK_UP, "ArrowUp", "ArrowUp"},       {VK_DOWN, "ArrowDown", "ArrowDown"},
    {VK_HOME, "Home", "Home"},           {VK_END, "End", "End"},          {VK_PRIOR, "PageUp", "PageUp"},
    {VK_NEXT, "PageDown", "PageDown"},   {VK_INSERT, "Insert", "Insert"}, {VK_SHIFT, "Shift", "ShiftLeft"},
    {VK_CONTROL, "Control", "ControlLeft"}, {VK_MENU, "Alt", "AltLeft"},
};

// Keys not in the table and not a letter, digit or F1 to F12 get no key or code.
void NameKey(UINT vk, int modifiers, Json::Value* event) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.vk != vk) continue;
        (*event)["key"] = k.key;
        (*event)["code"] = k.code;
        return;
    }
    // Shift is bit 8 in the mask from CurrentModifiers (Alt 1, Control 2, Shift 8).
    bool shift = (modifiers & 8) != 0;
    // Only Shift sets the case: vk 'A' gives key "A" with Shift and "a" without, and code "KeyA"
    // either way. Digits ignore Shift, so '1' gives "1" and "Digit1", and VK_F5 gives "F5" as both
    // key and code.
    if (vk >= 'A' && vk <= 'Z') {
        (*event)["key"] = std::string(1, (char)(shift ? vk : vk - 'A' + 'a'));
        (*event)["code"] = std::string("Key") + (char)vk;
    } else if (vk >= '0' && vk <= '9') {
        (*event)["key"] = std::string(1, (char)vk);
        (*event)["code"] = std::string("Digit") + (char)vk;
    } else if (vk >= VK_F1 && vk <= VK_F12) {
        (*event)["key"] = str::FormatA("F%u", vk - VK_F1 + 1);
        (*event)["code"] = (*event)["key"];
    }
}

// Moves and wheel turns get "none" here; MouseEventFor overrides the button for moves.
const char* ButtonOf(UINT msg) {
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return "left";
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return "right";
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return "middle";
    }
    return "none";
}

// The protocol's held-buttons bits (left 1, right 2, middle 4) from a mouse message's wParam.
int ButtonsHeld(WPARAM wp) {
    return ((wp & MK_LBUTTON) ? 1 : 0) | ((wp & MK_RBUTTON) ? 2 : 0) | ((wp & MK_MBUTTON) ? 4 : 0);
}

}  // namespace

// A key counts as held when the high bit of its GetKeyState is set, which reflects the thread's
// messages handled so far.
int CurrentModifiers() {
    return ((GetKeyState(VK_MENU) & 0x8000) ? 1 : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
           ((GetKeyState(VK_SHIFT) & 0x8000) ? 8 : 0);
}

bool MouseEventFor(UINT msg, WPARAM wp, int x, int y, int modifiers, InputState& state, Json::Value* event) {
    Json::Value e;
    e["x"] = x;
    e["y"] = y;
    e["modifiers"] = modifiers;
    e["button"] = ButtonOf(msg);
    e["buttons"] = ButtonsHeld(wp);
    switch (msg) {
    case WM_MOUSEMOVE:
        e["type"] = "mouseMoved";
        // The first held button wins in the order left, right, middle: with left and right held,
        // button is "left" and buttons is 3.
        e["button"] = (wp & MK_LBUTTON) ? "left" : (wp & MK_RBUTTON) ? "right" : (wp & MK_MBUTTON) ? "middle" : "none";
        break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
        // The press stores its count so the release that follows reports the same one: a
        // double-click gives 2 on press and on release.
        state.clickCount = (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK) ? 2 : 1;
        e["type"] = "mousePressed";
        e["clickCount"] = state.clickCount;
        break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
        e["type"] = "mouseReleased";
        e["clickCount"] = state.clickCount;
        break;
    case WM_MOUSEWHEEL:
        e["type"] = "mouseWheel";
        e["button"] = "none";
        // Only WM_MOUSEWHEEL is handled, so there is no sideways scroll.
        e["deltaX"] = 0;
        e["deltaY"] = -GET_WHEEL_DELTA_WPARAM(wp);  // one notch (120) scrolls 120 pixels down
        break;
    default:
        return false;
    }
    *event = std::move(e);
    return true;
}

// Key down and up carry the virtual key as both key codes; typed text comes separately through
// WM_CHAR as a "char" event.
bool KeyEventFor(UINT msg, WPARAM wp, int modifiers, InputState& state, Json::Value* event) {
    Json::Value e;
    e["modifiers"] = modifiers;
    switch (msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_KEYUP: case WM_SYSKEYUP:
        e["type"] = (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) ? "rawKeyDown" : "keyUp";
        e["windowsVirtualKeyCode"] = (int)wp;
        e["nativeVirtualKeyCode"] = (int)wp;
        NameKey((UINT)wp, modifiers, &e);
        break;
    case WM_CHAR: {
        wchar_t c = (wchar_t)wp;
        // A high surrogate is held until its low half arrives, so a character beyond the BMP is
        // sent once, as one UTF-8 string.
        if (IS_HIGH_SURROGATE(c)) {
            state.highSurrogate = c;
            return false;
        }
        std::wstring text(1, c);
        if (IS_LOW_SURROGATE(c)) {
            // A low surrogate with no held high half is dropped.
            if (!state.highSurrogate) return false;
            text.insert(text.begin(), state.highSurrogate);
        }
        state.highSurrogate = 0;
        if (c < 0x20 && c != L'\r') return false;  // Backspace, Tab, Ctrl+letter: their key events do it
        // DEL (0x7f) is dropped as well.
        if (c == 0x7f) return false;
        e["type"] = "char";
        e["text"] = str::WideToUtf8(text);
        e["unmodifiedText"] = e["text"];
        break;
    }
    default:
        return false;
    }
    *event = std::move(e);
    return true;
}
