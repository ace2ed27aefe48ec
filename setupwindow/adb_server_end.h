// The uninstaller's care for the adb it shipped: before adb.exe leaves the install folder, an adb
// server running from that very file is asked to end ("host:kill" on its port), so the files can
// go. A server started from any other adb.exe (another tool's, the Android tools') is left alone,
// and so is one whose program cannot be told.
#pragma once
#include <windows.h>

#include <string>

namespace setupui {

enum class AdbServerEnd {
    NoServer,      // nothing listens on the adb port
    OwnerUnknown,  // something listens, but its process's program cannot be read: left alone
    NotOurs,       // the server's program is another file than <folder>\adb.exe: left alone
    Ended,         // ours: asked with host:kill, and its process has ended
    DidNotEnd,     // ours, but it refused the request or its process outlived the wait
};

// The port an adb server process serves, from its command line as adb starts its own server:
//   "C:\pt\adb.exe" -L tcp:5037 fork-server server --reply-fd 548   -> 5037
//   adb -P 15037 fork-server server                                   -> 15037
//   adb fork-server server                                            -> 5037 (adb's default)
//   adb devices   /   adb -L tcp:x fork-server server                 -> 0 (no server, or no port)
int ServedPort(const std::wstring& commandLine);

// The adb request for `service` as it goes on the wire: four hex digits of length, then the text.
//   "host:kill" -> "0009host:kill"
std::string AdbRequest(const std::string& service);

// Ends the adb server on the port adb clients use (ANDROID_ADB_SERVER_PORT, else 5037) when its
// program is `folder`\adb.exe, waiting a bounded time for its process to end. Logs what it did.
// The listener's process comes from the system's table of listening ports; where the system
// names no owner (Wine does not), the server is ours only when a process running from
// `folder`\adb.exe says on its command line that it is the server on that port.
AdbServerEnd EndAdbServerRunningFrom(const std::wstring& folder);

// The word the plug-in hands back to the script: "none", "unknown", "other", "ended", "failed".
const wchar_t* AdbServerEndWord(AdbServerEnd end);

}  // namespace setupui
