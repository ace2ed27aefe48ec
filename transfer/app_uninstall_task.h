// Removes one app from the phone on a thread of its own and posts the outcome to the manage
// dialog: WM_MANAGE_UNINSTALL_DONE, wParam 1 when removed (else 0), lParam a heap copy of the
// package name (std::string*) that the receiver frees.
#pragma once
#include <windows.h>

#include <string>

#include "base/threads.h"

class USBConnectionHelper;

class AppUninstallTask : public GeneralThreadBase {
  public:
    // `pn` in UTF-8; `monitor` knows the phone (none: no phone).
    AppUninstallTask(std::string pn, HWND notify, USBConnectionHelper* monitor)
        : notify_(notify), pn_(std::move(pn)), monitor_(monitor) {}
    int Run() override;

  private:
    HWND notify_;
    std::string pn_;
    USBConnectionHelper* monitor_;
};
