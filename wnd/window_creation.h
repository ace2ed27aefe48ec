// The creation step of the caption-less windows (main window, manage page): no caption style,
// no visual styles and no compositor frame. Functions missing from the system are skipped.
#pragma once
#include <windows.h>

void MakePlainFrame(HWND hwnd);
