// What the APK dialog shows about a package: read from "aapt dump badging" output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ApkInfo {
    std::string package_name;   // UTF-8, as the device engine takes it
    std::wstring label;         // the default-configuration label; empty when the APK has none
    std::wstring version_name;
};

// Reads the lines of "aapt dump badging" that the dialog needs, for example:
//   package: name='com.example.app' versionCode='7' versionName='1.0 'beta'' platformBuildVersionName='10.0.0'
//   application-label:'Tom 'n' Jerry & \"Friends\"'
// Values may hold quotes (aapt does not escape them), so a value ends at the quote that ends the
// line or is followed by the next " key='"; aapt's escapes (\\ \" \n) are undone.
ApkInfo ParseBadging(std::string_view output);

// The size as the dialog shows it: above 1,048,576 bytes "%.2f MB", otherwise "%.2f KB".
std::wstring FormatApkSize(uint64_t bytes);
