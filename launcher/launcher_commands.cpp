#include "launcher/launcher_commands.h"

#include <windows.h>
#include <shlobj.h>

#include "base/folder_delete.h"
#include "base/folders.h"
#include "launcher/launcher_values.h"
#include "launcher/start_program.h"
#include "shell/shell_chores.h"

LauncherCommand ChooseCommand(const std::wstring& cmdLine) {
    if (cmdLine == L"launch") return LauncherCommand::Launch;
    if (cmdLine == L"uninstall") return LauncherCommand::Uninstall;
    static const struct {
        const wchar_t* text;
        LauncherCommand command;
    } switches[] = {
        {L"--open-apk-file", LauncherCommand::OpenFile},     {L"--add-autorun", LauncherCommand::AddAutorun},
        {L"--remove-autorun", LauncherCommand::RemoveAutorun}, {L"--add-open-apk", LauncherCommand::AddFileType},
        {L"--remove-open-apk", LauncherCommand::RemoveFileType},
    };
    for (const auto& s : switches)
        if (cmdLine.find(s.text) != std::wstring::npos) return s.command;
    return LauncherCommand::Launch;
}

// The local application data folder, which holds the main program's data folder "minizum2\"
// (it is not created here); empty when the system does not say.
static std::wstring LocalAppData() {
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || !*base)
        return std::wstring();
    return std::wstring(base) + L"\\";
}

static void Launch() {
    std::wstring path = ReadLauncherValue(L"Path");
    if (IsExistingFile(path)) StartProgram(path, ReadLauncherValue(L"LaunchParam"));
}

// The main program gets the switch and the file path exactly as Explorer gave them to us.
static void OpenFile(const std::wstring& cmdLine) {
    std::wstring path = ReadLauncherValue(L"Path");
    if (IsExistingFile(path)) StartProgram(path, cmdLine);
}

static void Uninstall() {
    std::wstring uninstaller = ReadLauncherValue(L"Uninst");
    if (IsExistingFile(uninstaller)) StartProgram(uninstaller, L"");
    // The data folder goes with what it holds, except names that begin with "."; a data folder
    // that is a link (or lies elsewhere once resolved) is refused, never followed.
    std::wstring base = LocalAppData();
    if (!base.empty()) folders::DeleteOwnedFolder(base + L"minizum2\\", base, folders::DotNames::Keep);
    UnassociateApk();
    RemoveAutorun();
}

void RunLauncherCommand(LauncherCommand command, const std::wstring& cmdLine) {
    switch (command) {
    case LauncherCommand::Launch: Launch(); break;
    case LauncherCommand::Uninstall: Uninstall(); break;
    case LauncherCommand::OpenFile: OpenFile(cmdLine); break;
    case LauncherCommand::AddAutorun: WriteAutorun(folders::ModulePath(nullptr)); break;
    case LauncherCommand::RemoveAutorun: RemoveAutorun(); break;
    case LauncherCommand::AddFileType: RegisterApkFileType(folders::ModulePath(nullptr)); break;
    case LauncherCommand::RemoveFileType: UnassociateApk(); break;
    }
}
