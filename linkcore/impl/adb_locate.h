// Where the engine looks for adb.exe when no adb server answers. The search itself is a pure
// function of the environment's values, so that its order can be checked without touching files.
#pragma once
#include <string>
#include <vector>

namespace zum {
namespace linkcore {

// The values the search reads; each may be empty (unset).
struct AdbSearchInputs {
    std::wstring engineFolder;    // the folder of linkcore.dll
    std::wstring androidHome;     // %ANDROID_HOME%
    std::wstring androidSdkRoot;  // %ANDROID_SDK_ROOT%
    std::wstring localAppData;    // %LOCALAPPDATA%
    std::wstring path;            // %PATH%, entries separated by ';'
};

// One place adb.exe may be, and the words for the log naming where it came from.
struct AdbPlace {
    std::wstring program;  // full path of adb.exe
    std::string where;     // "beside the engine", "ANDROID_HOME", ..., "PATH"
};

// The places to try, best first: beside the engine; %ANDROID_HOME%\platform-tools, then
// %ANDROID_SDK_ROOT%\platform-tools; %LOCALAPPDATA%\Android\Sdk\platform-tools; each PATH entry
// in order. Only absolute folders count ("C:\x" or "\\server\share"): a relative entry such as
// "." would run whatever adb.exe lies in the current folder. Quotes around a PATH entry are
// dropped; a folder met twice is tried once (case-insensitively, trailing backslash ignored).
std::vector<AdbPlace> AdbCandidates(const AdbSearchInputs& in);

}  // namespace linkcore
}  // namespace zum
