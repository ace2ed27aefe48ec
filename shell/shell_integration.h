// The .apk association and the start-with-Windows entry, as the main program sees them.
#pragma once
#include <string>

// "--assoc": ties .apk files to the launcher in the install folder and sets the per-user choice.
void SetApkAssociation();
// "--disassoc": unties .apk files; the file type and the per-user choice stay.
void ClearApkAssociation();
// Whether "assoc .apk" names our file type.
bool IsApkAssociated();
// What "cmd /c assoc .apk" prints, such as ".apk=minizumapkfile"; empty when cmd cannot run.
std::string ApkAssocOutput();
// Whether the start-with-Windows value exists and is not empty.
bool IsAutorunPresent();

// The launcher beside the main program: `installFolder` + "\kickoff.exe", one backslash between.
std::wstring LauncherPath(const std::wstring& installFolder);
