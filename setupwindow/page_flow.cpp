/*
 * Drives the installer's pages: each entry point pops its script arguments from the NSIS stack or
 * stores the installer window in the shared PageState, then creates a view on the installer window
 * and shows it. The welcome and finish pages block in RunPageLoop until PageState::running is
 * cleared or WM_QUIT arrives. The progress page returns at once and lives on the installer's own
 * loop. CompleteInstall later posts IDOK to the stored window.
 */
#include "setupwindow/page_flow.h"

#include "setupwindow/band_page.h"
#include "setupwindow/nsis_plugin.h"
#include "setupwindow/page_state.h"
#include "setupwindow/png_image.h"
#include "setupwindow/resource.h"
#include "setupwindow/welcome_view.h"
#include "wnd/gdiplus_session.h"

namespace setupui {

namespace {

enum { kInstallViewId = 0x5A02, kFinishViewId = 0x5A03 };

// Runs this thread's messages while the page is up; WM_QUIT also ends it.
void RunPageLoop() {
    // running is set here, so a false value left by an earlier page cannot end this loop before it
    // starts.
    PageState& state = GetPageState();
    state.running = true;
    MSG msg;
    while (state.running) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // GetMessageW returns 0 after taking WM_QUIT off the queue, so the quit is posted
            // again; otherwise the installer's own loop would never see it. -1 is a failure and
            // only ends this loop.
            if (got == 0) PostQuitMessage((int)msg.wParam);  // leave it for the installer's own loop
            state.running = false;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

void RunWelcomePage(HWND installer) {
    EnsureGdiplus();
    PageState& state = GetPageState();
    // The folder is popped first, so the script must push the agreement address first and the
    // folder last.
    state.installFolder = nsis::PopValue();
    state.agreementAddress = nsis::PopValue();
    // Cleared on each run, so a close from an earlier welcome page does not count now.
    state.cancelled = false;

    PrepareInstallerWindow(installer);
    // The views are never freed: the installer may keep drawing them until it ends.
    auto* view = new WelcomeView(installer);
    view->Create();
    ShowWindow(installer, SW_SHOW);
    RunPageLoop();
    ShowWindow(view->GetHwnd(), SW_HIDE);

    // On close the stack is left untouched, so the script must not pop the three results.
    if (state.cancelled) {
        EndDialog(installer, 0);
        return;
    }
    // The flags go back as the strings "1" and "0", which the script compares as text.
    nsis::PushString(state.openApkFiles ? L"1" : L"0");
    nsis::PushString(state.startAutomatically ? L"1" : L"0");
    nsis::PushString(state.installFolder.c_str());
}

void StartInstallPage(HWND installer) {
    EnsureGdiplus();
    // Stored so that CompleteInstall can reach the window after this function has returned.
    GetPageState().installerWindow = installer;
    PrepareInstallerWindow(installer);
    auto* view = new InstallView(installer);
    view->Create(L"InstallView", kInstallViewId);
    ShowWindow(installer, SW_SHOW);
}

void RunFinishPage(HWND installer) {
    EnsureGdiplus();
    PageState& state = GetPageState();
    // An empty stack gives 0 here.
    state.finishCallback = nsis::PopInt();
    state.installerWindow = installer;
    PrepareInstallerWindow(installer);
    auto* view = new FinishView(installer);
    view->Create(L"FinishView", kFinishViewId);
    ShowWindow(installer, SW_SHOW);
    RunPageLoop();
}

void CompleteInstall() {
    HWND installer = GetPageState().installerWindow;
    // Posted rather than sent: the IDOK command runs later on the installer's loop. Nothing
    // happens if no page has stored a window yet.
    if (installer) PostMessageW(installer, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

}  // namespace setupui
