// The engine's exported functions.
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

void StartListenDeviceEvent(DeviceEventCallback, const char*, const char*, void*) {}
void StopListenDeviceEvent() {}
void ConnectDevice(const char*, ProgressCallback, const char*, void*) {}
int BatteryLevel(const char*) { return 0; }
char* QueryData(const char*, const char*) { return nullptr; }
PackageList* FetchPackages(const char*, bool) { return nullptr; }
char* Install(const char*, const char*, bool, AdbInstallLocation, bool* ok) {
    if (ok) *ok = false;
    return nullptr;
}
bool Uninstall(const char*, const char*) { return false; }
int PushFile(const char*, const char*, const char*) { return kPushNoServer; }
void Release(PackageList*) {}
void Release(char*) {}
void ReleaseArray(char*) {}
void SetStallTimeout(int) {}

}  // namespace linkcore
}  // namespace zum
