// The settings box: the download folder, the install location on the phone and the phone folder
// for videos (config.ini), start with Windows (through the launcher) and the .apk tie (through
// the main program run with "--assoc" / "--disassoc"). Modal, on the float window's thread.
//
// The box never waits on its thread: the .apk tie is looked up and changed on a worker. The box
// shows at once with the tie's check box disabled until the tie is known, and disabled again
// while a change runs. A change that fails shows the tie the registry then really has. Closing
// the box cancels a lookup; a change goes on to its end (the user asked for it) unseen.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "base/ini_section.h"
#include "ui/action_report.h"
#include "wnd/background_job.h"
#include "wnd/dialog.h"

// What the box works on; the program's own by default, scratch copies in tests.
struct SettingDialogSetup {
    IniSection settings;        // "config.ini", section "Global"
    std::wstring launcherPath;  // kickoff.exe, started hidden at every save
    std::wstring programPath;   // the main program, run with "--assoc" / "--disassoc"
    ActionReporter report;      // "minizum2.settingdialog.action" events
    DWORD assocTimeoutMs = 30000;
    // Whether .apk files are tied to us (IsApkAssociated when empty); runs on a worker and ends
    // early when `cancel` is set.
    std::function<bool(HANDLE cancel)> isApkAssociated;

    static SettingDialogSetup ForProgram();
};

// Starts `program` with `args` hidden, in the program's folder, without waiting for it.
// (A process starter of its own: RunCapturingOutput waits and captures, which this must not.)
bool StartHidden(const std::wstring& program, const std::wstring& args);

// The download folder the saved settings name: "DownloadPath" (default: the data folder's
// "download\"), with a closing backslash, its folders made.
std::wstring SavedDownloadFolder(const IniSection& settings);

// Posted to the box by its worker when the tie is known (wParam: kAssocLookup or kAssocChange).
constexpr UINT WM_SETTINGS_ASSOC_DONE = WM_APP + 1;

class CSettingDialog : public wnd::Dialog {
  public:
    enum AssocWork : WPARAM { kAssocLookup = 1, kAssocChange = 2 };

    // Reads the settings (the .apk tie is looked up once the box is there).
    explicit CSettingDialog(SettingDialogSetup setup = SettingDialogSetup::ForProgram());
    ~CSettingDialog() override;

    // A lookup or change of the .apk tie is under way (the check box is disabled meanwhile).
    bool AssocBusy() const { return assocJob_.Pending(); }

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
    void StartAssocWork(AssocWork work, std::function<bool(HANDLE cancel)> body);
    void OnAssocDone(WPARAM work);
    std::wstring ItemText(int id) const;

    SettingDialogSetup setup_;
    std::wstring downloadPath_;
    int installMethod_;
    std::wstring videoFolder_;
    std::wstring backupPath_;
    HBRUSH white_;
    // The tie as the worker found or made it; true when .apk files are ours.
    BackgroundJob<bool> assocJob_;
    WPARAM assocWork_ = 0;
};
