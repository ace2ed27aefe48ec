#include "shell/shell_chores.h"

#include <windows.h>

#include "base/log.h"
#include "base/process.h"
#include "base/reg_key.h"
#include "base/strings.h"

const wchar_t kApkFileType[] = L"minizumapkfile";
const wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kAutorunValue[] = L"ZedoKorvessa";
const wchar_t kUserClassesPath[] = L"Software\\Classes";
const wchar_t* const kApkExtensions[] = {L".apk", L".apks", L".xapk", L".apkm"};
const int kApkExtensionCount = sizeof(kApkExtensions) / sizeof(kApkExtensions[0]);

// The fixed cmd lines for each extension (only fixed texts go to cmd, see RunHiddenCmd).
static const wchar_t* const kAssocCommands[] = {L"/c assoc .apk=minizumapkfile", L"/c assoc .apks=minizumapkfile",
                                                L"/c assoc .xapk=minizumapkfile", L"/c assoc .apkm=minizumapkfile"};
static const wchar_t* const kUnassocCommands[] = {L"/c assoc .apk=\"\"", L"/c assoc .apks=\"\"",
                                                  L"/c assoc .xapk=\"\"", L"/c assoc .apkm=\"\""};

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

std::wstring SystemCmdPath() {
    wchar_t system[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
    return std::wstring(system) + L"\\cmd.exe";
}

// Runs the system's cmd.exe hidden with `params` and does not wait. Only fixed texts go through
// here: cmd expands "%name%" even inside double quotes (Wine's cmd even expands the result
// again), so a path or registry text in a cmd line could turn into another command.
static void RunHiddenCmd(const wchar_t* params) {
    std::wstring cmd = SystemCmdPath();
    StartOptions options;
    options.hidden = true;
    StartProcess(cmd, CommandLineFor(cmd, params), options);  // logs a start that fails
}

static std::wstring UserClassKey(const std::wstring& sub) { return std::wstring(kUserClassesPath) + L"\\" + sub; }

// The per-user classes, which Windows reads before the machine-wide ones and which a user
// without administrator rights may write.
static bool WriteUserClasses(const std::wstring& launcherPath) {
    LONG a = ERROR_SUCCESS;
    for (int i = 0; i < kApkExtensionCount && a == ERROR_SUCCESS; ++i) {
        RegKey ext(HKEY_CURRENT_USER, UserClassKey(kApkExtensions[i]), KEY_READ | KEY_WRITE);
        a = ext.IsOpen() ? ext.WriteString(L"", kApkFileType) : ERROR_INVALID_HANDLE;
    }
    RegKey command(HKEY_CURRENT_USER, UserClassKey(kOpenCommandKey), KEY_READ | KEY_WRITE);
    LONG b = command.IsOpen() ? command.WriteString(L"", ApkOpenCommand(launcherPath)) : ERROR_INVALID_HANDLE;
    if (a != ERROR_SUCCESS || b != ERROR_SUCCESS) {
        zlog::Error("cannot write the .apk type into the user's classes: " + zlog::ErrorText(a ? a : b));
        return false;
    }
    return true;
}

bool RegisterApkFileType(const std::wstring& launcherPath) {
    bool user = WriteUserClasses(launcherPath);
    // The machine-wide classes as well: Wine reads only those. Without administrator rights
    // Windows refuses this, which the user's classes above make up for.
    RegKey command;
    LONG rc = command.Open(HKEY_CLASSES_ROOT, kOpenCommandKey, KEY_READ | KEY_WRITE);
    if (rc == ERROR_SUCCESS) rc = command.WriteString(L"", ApkOpenCommand(launcherPath));
    if (rc != ERROR_SUCCESS)
        zlog::Warn("cannot write the machine-wide .apk open command (no administrator rights?): " + zlog::ErrorText(rc));
    for (const wchar_t* params : kAssocCommands) RunHiddenCmd(params);
    return user;
}

void UnassociateApk() {
    for (int i = 0; i < kApkExtensionCount; ++i) {
        RegKey ext(HKEY_CURRENT_USER, UserClassKey(kApkExtensions[i]), KEY_READ | KEY_WRITE);
        // Another program's choice stays.
        if (ext.IsOpen() && ext.StringOrEmpty(L"") == kApkFileType) ext.DeleteValue(L"");
    }
    LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, UserClassKey(kApkFileType).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        zlog::Warn("cannot remove the .apk type from the user's classes: " + zlog::ErrorText(rc));
    for (const wchar_t* params : kUnassocCommands) RunHiddenCmd(params);
}

std::wstring UserApkType() {
    RegKey ext(HKEY_CURRENT_USER, UserClassKey(L".apk"), KEY_READ);
    return ext.StringOrEmpty(L"");
}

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
