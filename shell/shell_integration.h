// The .apk association and the start-with-Windows entry, as the main program sees them.
#pragma once
#include <windows.h>

#include <string>

// "--assoc": ties .apk files (and the app bundles .apks, .xapk, .apkm) to the launcher in the install folder (user's classes first, then
// machine-wide) and sets the per-user choice. True when the user's classes were written.
bool SetApkAssociation();
// "--disassoc": unties .apk files and the bundles; the file type and the per-user choice stay.
void ClearApkAssociation();
// Whether the user's ".apk" class names our file type, else whether "assoc .apk" does (bounded;
// setting `cancel`, an event, ends the wait and the command early, and then gives false).
bool IsApkAssociated(HANDLE cancel = nullptr);
// What "cmd /c assoc .apk" prints, such as ".apk=minizumapkfile"; empty when cmd cannot run or
// `cancel` was set.
std::string ApkAssocOutput(HANDLE cancel = nullptr);
// Whether the start-with-Windows value exists and is not empty.
bool IsAutorunPresent();

// The launcher beside the main program: `installFolder` + "\kickoff.exe", one backslash between.
std::wstring LauncherPath(const std::wstring& installFolder);
