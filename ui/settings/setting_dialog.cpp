#include "ui/settings/setting_dialog.h"

#include <shlobj.h>
#include <shellapi.h>

#include "base/folders.h"
#include "base/log.h"
#include "base/process.h"
#include "base/strings.h"
#include "res/resource.h"
#include "shell/settings.h"
#include "shell/shell_integration.h"

static const wchar_t kEventName[] = L"minizum2.settingdialog.action";
static const wchar_t kDefaultVideoFolder[] = L"/sdcard/korvessa/video";

static std::wstring OwnPath() {
    std::wstring buf(32768, L'\0');
    buf.resize(GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size()));
    return buf;
}

SettingDialogSetup SettingDialogSetup::ForProgram() {
    SettingDialogSetup s{GlobalSettings()};
    s.launcherPath = folders::ProgramFolder() + L"kickoff.exe";
    s.programPath = OwnPath();
    s.report = SendActionEvent;
    return s;
}

bool StartHidden(const std::wstring& program, const std::wstring& args) {
    StartOptions options;
    options.hidden = true;
    options.workingFolder = program.substr(0, program.find_last_of(L"\\/") + 1);
    RunEnd end = StartProcess(program, QuoteArgument(program) + L" " + args, options).end;  // failures are logged
    return end == RunEnd::Started || end == RunEnd::NotWaitable;
}

std::wstring SavedDownloadFolder(const IniSection& settings) {
    std::wstring path = folders::WithBackslash(settings.getString(L"DownloadPath", folders::DataFolder() + L"download\\"));
    folders::MakeFolders(path);
    return path;
}

CSettingDialog::CSettingDialog(SettingDialogSetup setup)
    : wnd::Dialog(IDD_SETTINGS), setup_(std::move(setup)), white_(CreateSolidBrush(RGB(255, 255, 255))) {
    downloadPath_ = setup_.settings.getString(L"downloadPath", SavedDownloadFolder(setup_.settings));
    installMethod_ = setup_.settings.getInt(L"installmethod", 2);
    videoFolder_ = setup_.settings.getString(L"videopushto", kDefaultVideoFolder);
    backupPath_ = setup_.settings.getString(L"backuppath", folders::DataFolder() + L"backup\\");
    if (!setup_.isApkAssociated) setup_.isApkAssociated = [](HANDLE cancel) { return IsApkAssociated(cancel); };
}

CSettingDialog::~CSettingDialog() { DeleteObject(white_); }

void CSettingDialog::Report(const std::wstring& action, const std::wstring& key, const std::wstring& value) {
    ActionEvent event{kEventName, {{L"action", action}}};
    if (!key.empty()) event.pairs.push_back({key, value});
    if (setup_.report) setup_.report(event);
}

std::wstring CSettingDialog::ItemText(int id) const {
    HWND item = GetDlgItem(GetHwnd(), id);
    std::wstring text(GetWindowTextLengthW(item) + 1, L'\0');
    text.resize(GetWindowTextW(item, text.data(), (int)text.size()));
    return text;
}

BOOL CSettingDialog::OnInitDialog() {
    HWND h = GetHwnd();
    SetDlgItemTextW(h, IDC_SET_DOWNLOAD_PATH, downloadPath_.c_str());
    SetDlgItemTextW(h, IDC_SET_VIDEO_FOLDER, videoFolder_.c_str());
    SetDlgItemTextW(h, IDC_SET_BACKUP_PATH, backupPath_.c_str());
    CheckDlgButton(h, IDC_SET_AUTORUN, IsAutorunPresent() ? BST_CHECKED : BST_UNCHECKED);
    // "assoc" may take a while: the box is there at once, its tie shown when known.
    CheckDlgButton(h, IDC_SET_ASSOC_APK, BST_UNCHECKED);
    StartAssocWork(kAssocLookup, setup_.isApkAssociated);
    int radio = installMethod_ == 4 ? IDC_SET_INSTALL_MEMORY
              : installMethod_ == 2 ? IDC_SET_INSTALL_SDCARD
              : installMethod_ == 0 ? IDC_SET_INSTALL_AUTO : 0;
    if (radio) CheckDlgButton(h, radio, BST_CHECKED);
    Report(L"show");
    return TRUE;
}

bool CSettingDialog::PickFolder(std::wstring* folder) {
    BROWSEINFOW bi = {};
    bi.hwndOwner = GetHwnd();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) return false;
    wchar_t path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(pidl, path) != FALSE;
    CoTaskMemFree(pidl);
    if (ok) *folder = path;
    return ok;
}

void CSettingDialog::OpenFolder(const std::wstring& folder) {
    HINSTANCE r = ShellExecuteW(GetHwnd(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if ((INT_PTR)r <= 32) zlog::Warn(str::Format(L"cannot open %ls: code %d", folder.c_str(), (int)(INT_PTR)r));
}

void CSettingDialog::OnBrowse() {
    std::wstring folder;
    if (!PickFolder(&folder)) return;
    SetDlgItemTextW(GetHwnd(), IDC_SET_DOWNLOAD_PATH, folder.c_str());
    Report(L"change_download_path");
}

// The check box is off while the worker runs; nothing else of the box waits for it.
void CSettingDialog::StartAssocWork(AssocWork work, std::function<bool(HANDLE cancel)> body) {
    HWND box = GetDlgItem(GetHwnd(), IDC_SET_ASSOC_APK);
    EnableWindow(box, FALSE);
    assocWork_ = work;
    if (!assocJob_.Start(GetHwnd(), WM_SETTINGS_ASSOC_DONE, work, std::move(body))) {
        zlog::Error(L"settings box: no thread for the .apk tie; the check box stays off");
    }
}

void CSettingDialog::OnAssocDone(WPARAM work) {
    if (work != assocWork_) return;
    std::optional<bool> associated = assocJob_.Take();
    if (!associated) return;
    HWND h = GetHwnd();
    CheckDlgButton(h, IDC_SET_ASSOC_APK, *associated ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(h, IDC_SET_ASSOC_APK), TRUE);
}

// Acts at once. The main program does the registration in a process of its own, not elevated:
// a per-user install ties .apk files in the user's own classes. It runs on a worker; when it
// fails, the box shows the tie as the registry then has it (someone else may have changed it
// since the box opened).
void CSettingDialog::OnAssocBox() {
    if (assocJob_.Pending()) return;  // the box is disabled meanwhile; a late click changes nothing
    bool checked = IsDlgButtonChecked(GetHwnd(), IDC_SET_ASSOC_APK) == BST_CHECKED;
    const wchar_t* type = checked ? L"assoc" : L"disassoc";
    Report(L"assoc", L"type", type);
    std::wstring program = setup_.programPath;
    std::wstring cmdLine = QuoteArgument(program) + L" --" + type;
    DWORD timeoutMs = setup_.assocTimeoutMs;
    auto lookup = setup_.isApkAssociated;
    StartAssocWork(kAssocChange, [=](HANDLE cancel) {
        RunOptions options;
        options.timeoutMs = timeoutMs;
        options.cancel = cancel;
        CapturedRun run = RunCapturingOutput(program, cmdLine, options);
        if (run.end == RunEnd::Finished && run.exitCode == 0) return checked;
        bool now = lookup(cancel);
        zlog::Error(str::Format(L"%ls did not succeed (end %d, exit code %lu): the box shows the tie as it is (%ls)",
                                cmdLine.c_str(), (int)run.end, run.exitCode, now ? L"tied" : L"not tied"));
        return now;
    });
}

void CSettingDialog::OnOK() {
    HWND h = GetHwnd();
    std::wstring download = ItemText(IDC_SET_DOWNLOAD_PATH);
    if (!folders::MakeFolders(download)) zlog::Warn(L"cannot make the download folder " + download);
    std::wstring video = ItemText(IDC_SET_VIDEO_FOLDER);
    std::wstring backup = ItemText(IDC_SET_BACKUP_PATH);

    ActionEvent event{kEventName, {{L"action", L"save_setting"}}};
    int method = 0;
    if (IsDlgButtonChecked(h, IDC_SET_INSTALL_AUTO) == BST_CHECKED) {
        event.pairs.push_back({L"installmethod", L"auto"});
    } else if (IsDlgButtonChecked(h, IDC_SET_INSTALL_MEMORY) == BST_CHECKED) {
        method = 4;
        event.pairs.push_back({L"installmethod", L"mem"});
    } else if (IsDlgButtonChecked(h, IDC_SET_INSTALL_SDCARD) == BST_CHECKED) {
        method = 2;
        event.pairs.push_back({L"installmethod", L"sdcard"});
    }

    // At every save, whether or not the box changed: the launcher owns the start-up entry.
    bool autorun = IsDlgButtonChecked(h, IDC_SET_AUTORUN) == BST_CHECKED;
    StartHidden(setup_.launcherPath, autorun ? L"--add-autorun" : L"--remove-autorun");

    setup_.settings.setString(L"downloadPath", download);  // as typed
    setup_.settings.setString(L"videopushto", video);
    // Written only when changed, as typed (the folder is made when a backup goes there): an
    // untouched box keeps following the default.
    if (!backup.empty() && backup != backupPath_) setup_.settings.setString(L"backuppath", backup);
    setup_.settings.setInt(L"installmethod", method);

    if (setup_.report) setup_.report(event);
    EndDialog(IDOK);
}

BOOL CSettingDialog::OnCommand(WORD id, WORD code, HWND ctrl) {
    switch (id) {
    case IDC_SET_BROWSE: OnBrowse(); return TRUE;
    case IDC_SET_OPEN_FOLDER: OpenFolder(SavedDownloadFolder(setup_.settings)); return TRUE;
    case IDC_SET_ASSOC_APK:
        if (code == BN_CLICKED) OnAssocBox();
        return TRUE;
    }
    return wnd::Dialog::OnCommand(id, code, ctrl);
}

INT_PTR CSettingDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor((HDC)wp, RGB(255, 255, 255));
        return (INT_PTR)white_;
    case WM_SETTINGS_ASSOC_DONE:
        OnAssocDone(wp);
        return TRUE;
    case WM_DESTROY:
        // Nothing is posted to the gone box. A lookup is of no use any more; a change the user
        // asked for runs to its end.
        assocJob_.Abandon(assocWork_ == kAssocLookup);
        break;
    }
    return wnd::Dialog::DialogProc(msg, wp, lp);
}
