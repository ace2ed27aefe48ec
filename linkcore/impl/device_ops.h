// The engine's work on one phone, in C++ types. Each call opens its own connections, so calls
// from many threads at once are fine; each is bounded by the stall timeout.
#pragma once
#include <string>
#include <vector>

#include "linkcore/impl/adb_parsers.h"

namespace zum {
namespace linkcore {

// The output of an adb service request ("shell:getprop ro.build.version.sdk"); false on failure.
bool RunService(const std::string& serial, const std::string& request, std::string* out, int timeoutMs = 0);

int ReadBatteryLevel(const std::string& serial);
bool ListPackages(const std::string& serial, bool all, std::vector<std::string>* names);

// Copies, installs and removes the copy; the message as linkcore.h describes for Install.
PmResult InstallApk(const std::string& serial, const std::wstring& apkPath, bool replace, int location);
bool UninstallPackage(const std::string& serial, const std::string& packageName);

// Asks the server to reconnect a phone that shows as "offline"; other states need nothing (an
// "unauthorized" phone waits for its user). `knownState` empty: ask the server.
void ReconnectIfOffline(const std::string& serial, const std::string& knownState);

// The device's state as the server sees it ("device", "offline", ...), empty when unknown.
std::string DeviceState(const std::string& serial);

}  // namespace linkcore
}  // namespace zum
