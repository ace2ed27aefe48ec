/*
 * Shows the browser's own context menu cut down to its editing commands and sends the chosen one
 * to the browser window. ShowTrimmedContextMenu loads the menu resource from the browser's
 * library, takes the submenu for the context, trims it with TrimContextMenu, then tracks it.
 */
#include "web/html_context_menu.h"

#include <ole2.h>

#include "base/handles.h"

namespace {

// The browser's own command numbers of the editing commands, and the menu that holds them.
constexpr UINT kCopy = 15, kCut = 16, kDelete = 17, kPaste = 26, kSelectAll = 31;
constexpr UINT kFirstKeptRange = 2380, kLastKeptRange = 2392;
constexpr WORD kBrowserMenuResource = 24641;

bool IsEditingCommand(UINT id) {
    return id == kCopy || id == kCut || id == kDelete || id == kPaste || id == kSelectAll;
}

template <typename T>
struct ComPtr {  // just enough to release what QueryInterface gave
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
};

}  // namespace

void TrimContextMenu(HMENU menu) {
    // Walking from the last item keeps the positions of the items not yet visited valid while
    // items are deleted.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; i--) {
        UINT id = GetMenuItemID(menu, i);  // separators 0, submenus (UINT)-1
        if (IsEditingCommand(id)) continue;
        if (id >= kFirstKeptRange && id <= kLastKeptRange) break;
        DeleteMenu(menu, i, MF_BYPOSITION);  // by position: several separators share id 0
    }
}

HRESULT ShowTrimmedContextMenu(DWORD menuId, POINT pt, IUnknown* target) {
    if (!target) return E_NOTIMPL;
    ComPtr<IOleWindow> window;
    if (FAILED(target->QueryInterface(IID_IOleWindow, (void**)&window.p)) || !window.p) return E_NOTIMPL;
    HWND browser = nullptr;
    window.p->GetWindow(&browser);

    // The second library is tried only when the first fails to load; UniqueModule frees the loaded
    // one when the function returns.
    UniqueModule lib(LoadLibraryW(L"SHDOCLC.DLL"));
    if (!lib) lib.Reset(LoadLibraryW(L"ieframe.dll"));
    if (!lib) return E_NOTIMPL;
    HMENU all = LoadMenuW(lib.Get(), MAKEINTRESOURCEW(kBrowserMenuResource));
    if (!all) return E_NOTIMPL;
    HMENU menu = GetSubMenu(all, (int)menuId);
    if (menu) {
        TrimContextMenu(menu);
        if (GetMenuItemCount(menu) > 0) {
            // TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of posting it, so it
            // can be forwarded to the browser window.
            UINT cmd = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, browser, nullptr);
            SendMessageW(browser, WM_COMMAND, cmd, 0);
        }
    }
    // Destroying the top menu also destroys the submenu taken from it.
    DestroyMenu(all);
    return S_OK;
}
