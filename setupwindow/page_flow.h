// The four page functions behind the plug-in's exports, after the calling context is recorded.
#pragma once
#include <windows.h>

namespace setupui {

// Pops the install folder and the agreement address, runs the welcome page until install or
// close, then pushes open-APK, start-automatically and the folder (folder on top) - or, when
// closed, ends the installer's dialog and pushes nothing.
void RunWelcomePage(HWND installer);
// Shows the progress page and returns; the page lives on the installer's message loop.
void StartInstallPage(HWND installer);
// Pops the finish function's address and runs the finish page until finish or close.
void RunFinishPage(HWND installer);
// Moves the installer on to its next page (IDOK), once a progress or finish page stored it.
void CompleteInstall();

}  // namespace setupui
