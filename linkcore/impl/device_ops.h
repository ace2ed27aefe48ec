// The engine's work on one phone, in C++ types. Each call opens its own connections, so calls
// from many threads at once are fine; each is bounded by the stall timeout.
#pragma once
#include <string>
#include <vector>

#include "linkcore/impl/adb_parsers.h"
#include "linkcore/impl/reconnect_policy.h"

namespace zum {
namespace linkcore {

class AdbConnection;

// The output of an adb service request ("shell:getprop ro.build.version.sdk"); false on failure.
bool RunService(const std::string& serial, const std::string& request, std::string* out, int timeoutMs = 0);

int ReadBatteryLevel(const std::string& serial);
bool ListPackages(const std::string& serial, bool all, std::vector<std::string>* names);

// Copies, installs and removes the copy; the message as linkcore.h describes for Install.
PmResult InstallApk(const std::string& serial, const std::wstring& apkPath, bool replace, int location);
bool UninstallPackage(const std::string& serial, const std::string& packageName);

// The server's device list (host:devices-l); false when no server answers.
bool ListDevices(std::vector<DeviceEntry>* devices);

// host:connect:<address> and host:disconnect:<address> for a phone on the network; `answer` gets
// the server's text. Connect is true when the server says it is connected (or already was).
bool ConnectNetwork(const std::string& address, std::string* answer);
bool DisconnectNetwork(const std::string& address, std::string* answer);

// Carries out what ReconnectPolicy decided for a phone, over `c` (so that another thread may
// cancel it): Reset asks the server to reconnect a USB phone, Connect connects a network phone
// again. Leaves a log line when the server refused or did not answer.
void BringOnLine(AdbConnection& c, const std::string& serial, LinkAction action);

}  // namespace linkcore
}  // namespace zum
