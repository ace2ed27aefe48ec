#include "shell/shell_chores.h"

#include <windows.h>

#include "base/process.h"
#include "base/reg_key.h"

const wchar_t kApkFileType[] = L"minizumapkfile";
const wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kAutorunValue[] = L"ZedoKorvessa";

// Where "ftype minizumapkfile=..." keeps the open command.
static const wchar_t kOpenCommandKey[] = L"minizumapkfile\\shell\\open\\command";

// The shell reads "%" in an open command as a placeholder ("%1") or an environment reference
// ("%PATH%"), even inside quotes; "%%" stands for one percent sign.
static std::wstring EscapePercent(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        if (c == L'%') out += L'%';
    }
    return out;
}

std::wstring ApkOpenCommand(const std::wstring& launcherPath) {
    return L"\"" + EscapePercent(launcherPath) + L"\" \"--open-apk-file\" \"%1\"";
}

// Runs the system's cmd.exe hidden with `params` and does not wait. Only fixed texts go through
// here: cmd expands "%name%" even inside double quotes (Wine's cmd even expands the result
// again), so a path or registry text in a cmd line could turn into another command.
static void RunHiddenCmd(const wchar_t* params) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    StartOptions options;
    options.hidden = true;
    StartProcess(cmd, CommandLineFor(cmd, params), options);
}

void RegisterApkFileType(const std::wstring& launcherPath) {
    // The value "ftype" would store, written directly so that no path passes through cmd.
    RegKey command(HKEY_CLASSES_ROOT, kOpenCommandKey, KEY_READ | KEY_WRITE);
    command.WriteString(L"", ApkOpenCommand(launcherPath));
    RunHiddenCmd(L"/c assoc .apk=minizumapkfile");
}

void UnassociateApk() { RunHiddenCmd(L"/c assoc .apk=\"\""); }

std::wstring ReadAutorun() {
    RegKey run(HKEY_CURRENT_USER, kRunKeyPath, KEY_READ);
    return run.StringOrEmpty(kAutorunValue);
}

void WriteAutorun(const std::wstring& launcherPath) {
    RegKey run(HKEY_CURRENT_USER, kRunKeyPath, KEY_READ | KEY_WRITE);
    run.WriteString(kAutorunValue, launcherPath);
}

void RemoveAutorun() {
    RegKey run(HKEY_CURRENT_USER, kRunKeyPath, KEY_READ | KEY_WRITE);
    run.DeleteValue(kAutorunValue);
}
