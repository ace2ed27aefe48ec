// The download controller as the program runs it, with recorders in place of the page, the float
// window and the manage dialog's window: every script text, event and posted message is kept in
// the order it happened.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/notify_proxy.h"
#include "tests/support/test_support.h"
#include "transfer/download_window_controller.h"
#include "ui/manage/manage_dlg.h"

// "AddDownloadItem {"id":"…","img":"…","name":"Maps"}" for a script text, the argument in
// compact JSON (keys sorted, UTF-8), or "RemoveUpdateAppByPn 'pn'" for the quoted call.
std::string DescribeScript(const std::wstring& script);

struct FloatPost {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct UninstallPost {
    WPARAM removed;
    std::string pn;
};

class ControllerHarness : public IScriptSink, public IMsgReceiver {
  public:
    // Without a dialog the controller has no page and no manage window.
    explicit ControllerHarness(bool withDialog = true);
    ~ControllerHarness() override;

    CDownloadWindowController& controller() { return *controller_; }
    // A restart of the program: a new controller on the same folder, with nothing listed.
    void Restart();
    CManageDlg& dlg() { return dlg_; }
    const std::wstring& Folder() const { return dir_.Path(); }

    // Script texts as "script <description>", events as "event <name> <params>".
    const std::vector<std::string>& Timeline() const { return timeline_; }
    // The timeline without progress updates below 100 %.
    std::vector<std::string> Steps() const;
    std::vector<std::wstring> Scripts() const { return scripts_; }
    const std::vector<FloatPost>& FloatPosts() const { return float_; }
    const std::vector<UninstallPost>& UninstallPosts() const { return uninstalls_; }
    void ClearRecords();

    // Pumps this thread's messages until a timeline line contains `text` (bounded).
    bool WaitForLine(const std::string& text, DWORD ms = 60000);
    bool HasLine(const std::string& text) const;

    void RunScript(const std::wstring& script) override;
    void OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;

  private:
    void MakeController();

    testing_support::ScratchFolder dir_;
    bool withDialog_;
    CManageDlg dlg_;
    CNotifyProxy floatWindow_;
    CNotifyProxy manageWindow_;
    std::unique_ptr<CDownloadWindowController> controller_;
    std::vector<std::string> timeline_;
    std::vector<std::wstring> scripts_;
    std::vector<FloatPost> float_;
    std::vector<UninstallPost> uninstalls_;
};
