#include "shell/shell_integration.h"

#include <windows.h>

#include "base/handles.h"
#include "shell/folders.h"
#include "shell/reg_key.h"
#include "shell/shell_chores.h"

static const wchar_t* const kChoiceKeys[] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk\\UserChoice",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk",
};

// "assoc" answers at once; the bound only guards against a cmd that never ends.
static const DWORD kAssocTimeoutMs = 15000;

std::wstring LauncherPath(const std::wstring& installFolder) {
    return folders::WithBackslash(installFolder) + L"kickoff.exe";
}

void SetApkAssociation() {
    RegisterApkFileType(LauncherPath(folders::InstallFolder()));
    for (const wchar_t* path : kChoiceKeys) {
        RegKey key(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
        if (key.IsOpen()) key.WriteString(L"Progid", kApkFileType);
    }
}

void ClearApkAssociation() { UnassociateApk(); }

// A fresh empty file in the user's temporary folder, opened so that a child can write to it,
// and deleted when the handle closes.
static UniqueFile CreateInheritableTempFile() {
    wchar_t folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"minizum", 0, path)) return UniqueFile();
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    UniqueFile file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) DeleteFileW(path);
    return file;
}

// Runs "cmd.exe /c assoc .apk" hidden with its output going to `out`, and waits (bounded).
// The output goes through the standard handle rather than a "> file" in the command line, so
// a temporary folder whose name holds "&" or "%" cannot change the command.
static bool RunAssocInto(HANDLE out) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring cmdExe = std::wstring(system) + L"\\cmd.exe";
    std::wstring cmdLine = L"cmd.exe /c assoc .apk";
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(cmdExe.c_str(), cmdLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                        &si, &pi))
        return false;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(process.Get(), kAssocTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return false;
    }
    return true;
}

std::string ApkAssocOutput() {
    UniqueFile file = CreateInheritableTempFile();
    if (!file || !RunAssocInto(file.Get())) return std::string();
    SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
    std::string text;
    std::string piece(64 * 1024, '\0');
    DWORD n = 0;
    while (ReadFile(file.Get(), piece.data(), (DWORD)piece.size(), &n, nullptr) && n > 0) text.append(piece, 0, n);
    return text;
}

// The type name is plain ASCII, so it reads the same in UTF-8 and in the console code page.
bool IsApkAssociated() { return ApkAssocOutput().find("minizumapkfile") != std::string::npos; }

bool IsAutorunPresent() { return !ReadAutorun().empty(); }
