#include "shell/shell_integration.h"

#include <windows.h>

#include "base/process.h"
#include "base/folders.h"
#include "shell/settings.h"
#include "base/reg_key.h"
#include "shell/shell_chores.h"

// The per-user choice keys of each extension: "...\\FileExts\\.apk\\UserChoice" and "...\\FileExts\\.apk".
static const wchar_t kFileExtsPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// "assoc" answers at once; the bound only guards against a cmd that never ends.
static const DWORD kAssocTimeoutMs = 15000;

std::wstring LauncherPath(const std::wstring& installFolder) {
    return folders::WithBackslash(installFolder) + L"kickoff.exe";
}

bool SetApkAssociation() {
    bool registered = RegisterApkFileType(LauncherPath(folders::InstallFolder()));
    for (int i = 0; i < kApkExtensionCount; ++i) {
        std::wstring ext = std::wstring(kFileExtsPath) + kApkExtensions[i];
        for (const std::wstring& path : {ext + L"\\UserChoice", ext}) {
            RegKey key(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
            if (key.IsOpen()) key.WriteString(L"Progid", kApkFileType);
        }
    }
    return registered;
}

void ClearApkAssociation() { UnassociateApk(); }

// What "cmd.exe /c assoc .apk" prints. The output goes through the standard handle rather than
// a "> file" in the command line, so a temporary folder whose name holds "&" or "%" cannot
// change the command.
std::string ApkAssocOutput(HANDLE cancel) {
    RunOptions options;
    options.timeoutMs = kAssocTimeoutMs;
    options.cancel = cancel;
    options.captureErrors = true;
    CapturedRun run = RunCapturingOutput(SystemCmdPath(), L"cmd.exe /c assoc .apk", options);
    return run.end == RunEnd::Finished ? run.output : std::string();
}

// The user's classes decide on Windows and cost no process; "assoc" shows the machine-wide tie,
// the only one Wine reads. The type name is plain ASCII, so it reads the same in UTF-8 and in
// the console code page.
bool IsApkAssociated(HANDLE cancel) {
    if (UserApkType() == kApkFileType) return true;
    return ApkAssocOutput(cancel).find("minizumapkfile") != std::string::npos;
}

bool IsAutorunPresent() { return !ReadAutorun().empty(); }
