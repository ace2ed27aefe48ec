// The plug-in's entry points as the setup program calls them: the four page functions, the
// uninstaller's end of a shipped adb server (NSIS plug-in convention, caller cleans the stack)
// and the module's start.
#include <windows.h>

#include "setupwindow/adb_server_end.h"
#include "setupwindow/nsis_plugin.h"
#include "setupwindow/page_flow.h"
#include "setupwindow/png_image.h"

namespace {

HMODULE g_self = nullptr;

void BeginCall(int stringSize, wchar_t* variables, nsis::StackNode** stackTop, nsis::ExtraParameters* extra) {
    nsis::RecordContext(stringSize, variables, stackTop, extra);
}

// One more reference on ourselves per call, so we (and the page state) stay loaded until the
// setup program ends, even where it would unload plug-ins between calls.
void KeepLoaded() {
    HMODULE module = nullptr;
    GetModuleHandleExW(0, L"ZUMSetupWindow", &module);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        setupui::SetResourceModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

void ShowWelcomPage(HWND parent, int stringSize, wchar_t* variables, nsis::StackNode** stackTop,
                    nsis::ExtraParameters* extra) {
    BeginCall(stringSize, variables, stackTop, extra);
    nsis::RegisterCallback(g_self);
    setupui::RunWelcomePage(parent);
    KeepLoaded();
}

void ShowInstallPage(HWND parent, int stringSize, wchar_t* variables, nsis::StackNode** stackTop,
                     nsis::ExtraParameters* extra) {
    BeginCall(stringSize, variables, stackTop, extra);
    setupui::StartInstallPage(parent);
    KeepLoaded();
}

void ShowFinishPage(HWND parent, int stringSize, wchar_t* variables, nsis::StackNode** stackTop,
                    nsis::ExtraParameters* extra) {
    BeginCall(stringSize, variables, stackTop, extra);
    nsis::RegisterCallback(g_self);
    setupui::RunFinishPage(parent);
    KeepLoaded();
}

void OnInstallComplete(HWND, int stringSize, wchar_t* variables, nsis::StackNode** stackTop,
                       nsis::ExtraParameters* extra) {
    BeginCall(stringSize, variables, stackTop, extra);
    setupui::CompleteInstall();
    KeepLoaded();
}

// Pops the install folder; pushes what became of an adb server running from its adb.exe.
void EndAdbServer(HWND, int stringSize, wchar_t* variables, nsis::StackNode** stackTop, nsis::ExtraParameters* extra) {
    BeginCall(stringSize, variables, stackTop, extra);
    std::wstring folder = nsis::PopValue();
    nsis::PushString(setupui::AdbServerEndWord(setupui::EndAdbServerRunningFrom(folder)));
}

}  // extern "C"
