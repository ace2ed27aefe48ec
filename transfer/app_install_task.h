// Installs one downloaded app on the connected phone through the device engine, on a thread of
// its own, and reports the outcome with one WM_INSTALL_DONE.
#pragma once
#include <windows.h>

#include <string>

#include "base/folders.h"
#include "shell/settings.h"
#include "base/ini_section.h"
#include "base/threads.h"
#include "transfer/apk_identity.h"

class USBConnectionHelper;

// The heap record posted as WM_INSTALL_DONE's lParam; the receiver frees it (and the id in
// wParam, a heap std::string).
struct InstallResult {
    std::string pn;
    bool success = false;
    // The engine's text, "INSTALL_FAILED_DEVICE_NOTFOUND" without a phone; empty when none.
    std::string message;
};

class AppInstallTask : public GeneralThreadBase {
  public:
    // `settings` is where "installmethod" is read, afresh at each install; `monitor` knows the
    // phone (none: no phone).
    AppInstallTask(std::string id, std::wstring localPath, std::string pn, HWND notify, USBConnectionHelper* monitor,
                   IniSection settings = GlobalSettings());

    // Installs and posts WM_INSTALL_DONE once. Always 0.
    int Run() override;
    // The install alone: one attempt, and a second one after removing the installed app when
    // the phone answers exactly "INSTALL_FAILED_INVALID_APK" and the APK itself (as our aapt
    // reads it) is the package `pn` names. Otherwise nothing is removed: the install fails with
    // the phone's answer and a "refused:" line. With `pn` empty (a file the user dropped) nothing
    // is ever removed, and a success names the package the APK says it is.
    InstallResult Install();
    // For tests: our aapt's path.
    void SetAapt(std::wstring aapt) { aapt_ = std::move(aapt); }

  private:
    std::string id_;
    std::wstring localPath_;
    std::string pn_;
    HWND notify_;
    USBConnectionHelper* monitor_;
    IniSection settings_;
    std::wstring aapt_ = AaptPath();
};

// "installmethod" of the settings, handed to the engine unchanged: 0 automatic, 2 SD card,
// 4 phone memory; 2 when missing.
int InstallLocation(const IniSection& settings);

// Posts `message` with a heap copy of `id` and `lParam`; frees the id when the window is gone.
// False when nothing was posted (the caller then frees what lParam points to).
bool PostWithId(HWND window, UINT message, const std::string& id, LPARAM lParam);
// Posts WM_INSTALL_DONE with heap copies of `id` and `result`.
void PostInstallDone(HWND window, const std::string& id, const InstallResult& result);
