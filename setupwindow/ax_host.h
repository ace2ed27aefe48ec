// A small ActiveX host window of class "AtlAxWin90": it creates the control named by its window
// text (a ProgID such as "Shell.Explorer") in place and sizes it to its client area.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace setupui {

class AxSite;

// Registers the class once; the window owns its site and releases the control when destroyed.
bool RegisterAxHostClass();

// The control's IUnknown inside a host window (AddRef'ed), or null when it could not be made.
IUnknown* QueryHostedControl(HWND host);

// What the host tells an HTML control about itself (IDocHostUIHandler answers).
void SetHostContextMenu(HWND host, bool allowed);
void SetHostDocFlags(HWND host, DWORD flags);

}  // namespace setupui
