// Registration chores shared by the main program and the launcher: the ".apk" file type and
// the per-user start-with-Windows value. Only the standard library, the registry wrapper and
// the shell are used here, so the launcher can compile this file on its own.
#pragma once
#include <string>

extern const wchar_t kApkFileType[];      // "minizumapkfile"
extern const wchar_t kRunKeyPath[];       // the per-user start-up list under HKEY_CURRENT_USER
extern const wchar_t kAutorunValue[];     // "ZedoKorvessa", holding the launcher's path
extern const wchar_t kUserClassesPath[];  // "Software\Classes" under HKEY_CURRENT_USER
// The extensions tied to the file type: ".apk" and the app bundles ".apks", ".xapk", ".apkm".
extern const wchar_t* const kApkExtensions[];
extern const int kApkExtensionCount;

// The open command of the file type:  "C:\Program Files\Minizum\kickoff.exe" "--open-apk-file" "%1"
// A percent sign in the path is doubled, so the shell does not take it for a placeholder.
std::wstring ApkOpenCommand(const std::wstring& launcherPath);

// The system's own cmd.exe, by its full path (never looked up by name).
std::wstring SystemCmdPath();

// Ties each of kApkExtensions to the file type with `launcherPath` as its open command: first in the user's
// classes (what Windows uses for a per-user install), then machine-wide, which only works with
// administrator rights (or under Wine, which reads only those), and "cmd /c assoc", not waited
// for. True when the user's classes were written.
bool RegisterApkFileType(const std::wstring& launcherPath);
// Clears the user's type of each of kApkExtensions when it is ours, removes our type from the
// user's classes, then sets the machine-wide type of each extension to an empty text with "cmd /c assoc", not waited
// for. The machine-wide file type itself stays registered.
void UnassociateApk();
// The type named by the user's ".apk" class, or empty.
std::wstring UserApkType();

// The start-with-Windows value, or empty when missing or unreadable.
std::wstring ReadAutorun();
void WriteAutorun(const std::wstring& launcherPath);
void RemoveAutorun();
