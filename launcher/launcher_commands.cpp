#include "launcher/launcher_commands.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/command_line.h"
#include "base/folders.h"
#include "base/process.h"
#include "base/folder_delete.h"
#include "launcher/launcher_values.h"
#include "launcher/start_program.h"
#include "shell/shell_chores.h"

LauncherChoice ChooseCommand(const std::wstring& cmdLine) {
    std::vector<std::wstring> args = cmdline::SplitArguments(cmdLine);
    if (args.size() == 1 && args[0] == L"launch") return {LauncherCommand::Launch, L""};
    if (args.size() == 1 && args[0] == L"uninstall") return {LauncherCommand::Uninstall, L""};
    // The file's switch comes first in the table: the arguments after it are the file alone.
    auto open = std::find(args.begin(), args.end(), L"--open-apk-file");
    if (open != args.end()) {
        LauncherChoice choice{LauncherCommand::OpenFile, L""};
        for (auto f = open + 1; f != args.end(); ++f) choice.file += (f > open + 1 ? L" " : L"") + *f;
        return choice;
    }
    static const struct {
        const wchar_t* text;
        LauncherCommand command;
    } switches[] = {
        {L"--add-autorun", LauncherCommand::AddAutorun},   {L"--remove-autorun", LauncherCommand::RemoveAutorun},
        {L"--add-open-apk", LauncherCommand::AddFileType}, {L"--remove-open-apk", LauncherCommand::RemoveFileType},
    };
    for (const auto& s : switches)
        if (std::find(args.begin(), args.end(), s.text) != args.end()) return {s.command, L""};
    return {LauncherCommand::Launch, L""};
}

std::wstring OpenFileParameters(const std::wstring& file) {
    return file.empty() ? L"\"--open-apk-file\"" : L"\"--open-apk-file\" " + QuoteArgument(file);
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

// The main program gets the switch and the one file, quoted so that it reads them back as they are.
static void OpenFile(const std::wstring& file) {
    std::wstring path = ReadLauncherValue(L"Path");
    if (IsExistingFile(path)) StartProgram(path, OpenFileParameters(file));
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

void RunLauncherCommand(const LauncherChoice& choice) {
    switch (choice.command) {
    case LauncherCommand::Launch: Launch(); break;
    case LauncherCommand::Uninstall: Uninstall(); break;
    case LauncherCommand::OpenFile: OpenFile(choice.file); break;
    case LauncherCommand::AddAutorun: WriteAutorun(folders::ModulePath(nullptr)); break;
    case LauncherCommand::RemoveAutorun: RemoveAutorun(); break;
    case LauncherCommand::AddFileType: RegisterApkFileType(folders::ModulePath(nullptr)); break;
    case LauncherCommand::RemoveFileType: UnassociateApk(); break;
    }
}
