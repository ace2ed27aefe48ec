// Which app an APK belongs to and which part of it it is, as our aapt reads its manifest.
#pragma once
#include <string>
#include <string_view>

#include "base/process.h"

struct ApkIdentity {
    bool read = false;         // aapt printed a package line
    std::string package;       // UTF-8
    std::string version_code;
    std::string split;         // empty for a base APK
};

// "aapt.exe" in the program folder.
std::wstring AaptPath();

// Reads the package line of "aapt dump badging":
//   package: name='com.example.app' versionCode='7' versionName='1.0' split='config.arm64_v8a' platformBuildVersionName='10'
ApkIdentity ParsePackageLine(std::string_view badging);

// Runs aapt on the APK (directly, never through cmd.exe) and parses its package line.
ApkIdentity ReadApkIdentity(const std::wstring& apk, const std::wstring& aapt = AaptPath(),
                            const RunOptions& options = RunOptions());
