#include "launcher/launcher_commands.h"

#include <windows.h>
#include <shlobj.h>

#include "base/folders.h"
#include "launcher/delete_folder.h"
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

// The main program's data folder, which the uninstall clean-up removes (it is not created here).
static std::wstring DataFolderPath() {
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || !*base)
        return std::wstring();
    return std::wstring(base) + L"\\minizum2\\";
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
    std::wstring data = DataFolderPath();
    if (!data.empty() && GetFileAttributesW(data.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFolderWithContents(data);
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
