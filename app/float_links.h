// The float window's links to the rest of the program: the phone monitor, the manage window and
// the main window, all made by start-up. The float window runs on a thread of its own; the
// manage and main windows belong to the start-up thread, so every call that concerns them posts
// to their windows and never waits.
#pragma once
#include <windows.h>

#include "ui/float/float_peers.h"

class CManageDlgShell;
class CMinizumDlg;
class USBConnectionHelper;

class ProgramFloatPeers : public FloatPeers {
  public:
    ProgramFloatPeers(USBConnectionHelper* monitor, CManageDlgShell* manage, CMinizumDlg* main);

    void RegisterFloatWindow(HWND floatWindow) override;
    bool IsConnected() override;
    bool IsManageVisible() override;
    void ShowManage(HWND floatWindow) override;
    void HideManage() override;
    void BringManageToTop() override;
    void MoveManageAlong(HWND floatWindow) override;
    void SelectManageTab(int tab) override;
    void ShowMainWindow() override;
    void EndProgram() override;
    WifiChoice WifiChoices() override;
    void MoveToWifi() override;
    void ForgetPhone() override;

  private:
    HWND ManageShell() const;

    USBConnectionHelper* monitor_;
    CManageDlgShell* manage_;
    CMinizumDlg* main_;
};
