// The browser's context menu cut down to the editing commands (cut, copy, paste, delete, select all).
#pragma once
#include <windows.h>

// Walks `menu` from its last item up: keeps the editing commands, stops at the first item in
// the browser's range 2380..2392 (it and everything above it stay), deletes everything else.
void TrimContextMenu(HMENU menu);

// Shows the trimmed browser menu for context `menuId` at screen point `pt` and sends the chosen
// command to the browser window behind `target`. S_OK when handled; E_NOTIMPL when the
// browser's menu library is missing, so that the browser shows its own menu.
HRESULT ShowTrimmedContextMenu(DWORD menuId, POINT pt, IUnknown* target);
