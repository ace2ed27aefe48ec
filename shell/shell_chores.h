// Registration chores shared by the main program and the launcher: the ".apk" file type and
// the per-user start-with-Windows value. Only the standard library, the registry wrapper and
// the shell are used here, so the launcher can compile this file on its own.
#pragma once
#include <string>

extern const wchar_t kApkFileType[];   // "minizumapkfile"
extern const wchar_t kRunKeyPath[];    // the per-user start-up list under HKEY_CURRENT_USER
extern const wchar_t kAutorunValue[];  // "ZedoKorvessa", holding the launcher's path

// The open command of the file type:  "C:\Program Files\Minizum\kickoff.exe" "--open-apk-file" "%1"
// A percent sign in the path is doubled, so the shell does not take it for a placeholder.
std::wstring ApkOpenCommand(const std::wstring& launcherPath);

// Registers the file type with `launcherPath` as its open command, then ties ".apk" to it with
// "cmd /c assoc", which is not waited for.
void RegisterApkFileType(const std::wstring& launcherPath);
// Sets the type of ".apk" to an empty text with "cmd /c assoc", not waited for. The file type
// itself stays registered.
void UnassociateApk();

// The start-with-Windows value, or empty when missing or unreadable.
std::wstring ReadAutorun();
void WriteAutorun(const std::wstring& launcherPath);
void RemoveAutorun();
