// The windows that the skin engine must leave alone (the manage window's colour-keyed page
// dialog, whose look is its own). Safe to use from any user-interface thread.
#pragma once
#include <windows.h>

namespace skin {

void LeaveAlone(HWND hwnd);
// True for a window put on the list; a window that is gone no longer counts.
bool IsLeftAlone(HWND hwnd);

}  // namespace skin
