// The settings box: the download folder, the install location on the phone and the phone folder
// for videos (config.ini), start with Windows (through the launcher) and the .apk tie (through
// the main program run with "--assoc" / "--disassoc"). Modal, on the float window's thread.
#pragma once
#include <windows.h>

#include <string>

#include "base/ini_section.h"
#include "ui/action_report.h"
#include "wnd/dialog.h"

// What the box works on; the program's own by default, scratch copies in tests.
struct SettingDialogSetup {
    IniSection settings;        // "config.ini", section "Global"
    std::wstring launcherPath;  // kickoff.exe, started hidden at every save
    std::wstring programPath;   // the main program, run with "--assoc" / "--disassoc"
    ActionReporter report;      // "minizum2.settingdialog.action" events
    DWORD assocTimeoutMs = 30000;

    static SettingDialogSetup ForProgram();
};

// Starts `program` with `args` hidden, in the program's folder, without waiting for it.
// (A process starter of its own: RunCapturingOutput waits and captures, which this must not.)
bool StartHidden(const std::wstring& program, const std::wstring& args);

// The download folder the saved settings name: "DownloadPath" (default: the data folder's
// "download\"), with a closing backslash, its folders made.
std::wstring SavedDownloadFolder(const IniSection& settings);

class CSettingDialog : public wnd::Dialog {
  public:
    // Reads the settings and checks the .apk tie (which runs a bounded command).
    explicit CSettingDialog(SettingDialogSetup setup = SettingDialogSetup::ForProgram());
    ~CSettingDialog() override;

  protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND ctrl) override;
    void OnOK() override;

    // The system's folder picker (file-system folders, with an edit box); false when cancelled.
    virtual bool PickFolder(std::wstring* folder);
    // Opens a folder in the shell.
    virtual void OpenFolder(const std::wstring& folder);

  private:
    void Report(const std::wstring& action, const std::wstring& key = L"", const std::wstring& value = L"");
    void OnBrowse();
    void OnAssocBox();
    std::wstring ItemText(int id) const;

    SettingDialogSetup setup_;
    std::wstring downloadPath_;
    int installMethod_;
    std::wstring videoFolder_;
    bool apkAssociated_;
    HBRUSH white_;
};
