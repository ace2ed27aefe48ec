// The engine's exported functions: argument checks, the C-shaped results and the device callback.
#include "linkcore/linkcore.h"

#include <windows.h>

#include <cstring>
#include <mutex>

#include "base/log.h"
#include "base/strings.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/impl/bundle_install.h"
#include "linkcore/impl/device_ops.h"
#include "linkcore/impl/device_tracker.h"
#include "linkcore/impl/sync_push.h"

namespace zum {
namespace linkcore {

// Never destroyed: stopping a thread while the DLL unloads would wait under the loader lock.
static DeviceTracker& Tracker() {
    static DeviceTracker* tracker = new DeviceTracker();
    return *tracker;
}

// Null and the empty string both count as missing, so every exported function refuses them alike
// before anything reaches the adb server.
static bool Given(const char* text) { return text && *text; }

// "192.168.1.5:5555": digits and dots, a colon and a port; nothing else reaches the server.
static bool IsIpv4Endpoint(const char* text) {
    if (!Given(text) || strlen(text) > 21) return false;
    std::string address = text;
    if (address.find_first_not_of("0123456789.:") != std::string::npos) return false;
    return IsNetworkSerial(address) && address.find(':') == address.rfind(':');
}

// Zero-fills the whole buffer and copies at most size-1 bytes, so the result is always NUL-ended
// and cut to fit: size 4 and "device" give "dev". Needs size > 0, which every caller checks first.
static void CopyText(char* dest, size_t size, const std::string& text) {
    memset(dest, 0, size);
    memcpy(dest, text.data(), text.size() < size ? text.size() : size - 1);
}

// Allocated with new[], so it must come back through Release or ReleaseArray, which use delete[].
static char* NewText(const std::string& text) {
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// device_id and serial both carry the adb serial. ready needs the phone to be listed and in state
// "device"; a phone that left gives attached and ready both false.
static DeviceInfo ToDeviceInfo(const DeviceChange& change) {
    DeviceInfo info;
    CopyText(info.device_id, sizeof(info.device_id), change.entry.serial);
    CopyText(info.description, sizeof(info.description), change.entry.model);
    CopyText(info.serial, sizeof(info.serial), change.entry.serial);
    info.attached = change.listed;
    info.ready = change.listed && change.entry.state == "device";
    return info;
}

// client and key are not used. A null callback starts nothing, and callback and context are
// captured by value for the tracker's thread.
void StartListenDeviceEvent(DeviceEventCallback callback, const char* /*client*/, const char* /*key*/, void* context) {
    if (!callback) return;
    Tracker().Start([callback, context](const DeviceChange& change) {
        // A serial too long for DeviceInfo could not be told apart from others: leave it out.
        if (change.entry.serial.size() >= sizeof(DeviceInfo::serial)) return;
        callback(ToDeviceInfo(change), context);
    });
}

void StopListenDeviceEvent() { Tracker().Stop(); }

// progress, text and context are ignored; only the serial is passed on to the tracker's pacing.
void ConnectDevice(const char* device_id, ProgressCallback, const char*, void*) {
    if (!Given(device_id)) return;
    Tracker().BringOnLineIfDue(device_id);
}

bool DeviceState(const char* device_id, char* state, int size) {
    if (!Given(device_id) || !state || size <= 0) return false;
    std::string word;
    if (!Tracker().ListedState(device_id, &word)) return false;
    // The cast is sound because size was checked to be positive above.
    CopyText(state, (size_t)size, word);
    return true;
}

bool ConnectNetworkDevice(const char* address, char* answer, int size) {
    // The answer is cleared first, so a refused address leaves it empty rather than holding stale
    // text.
    if (answer && size > 0) answer[0] = '\0';
    if (!IsIpv4Endpoint(address)) {
        // %.64s keeps at most 64 characters of the caller's text in the log line.
        zlog::Refused(str::FormatA("host:connect to \"%.64s\": not an address and port", address ? address : ""));
        return false;
    }
    std::string text;
    bool connected = ConnectNetwork(address, &text);
    if (answer && size > 0) CopyText(answer, (size_t)size, text);
    return connected;
}

bool DisconnectNetworkDevice(const char* address) {
    if (!IsIpv4Endpoint(address)) {
        zlog::Refused(str::FormatA("host:disconnect of \"%.64s\": not an address and port", address ? address : ""));
        return false;
    }
    std::string text;
    return DisconnectNetwork(address, &text);
}

bool ServerDeviceState(const char* device_id, char* state, int size) {
    if (!Given(device_id) || !state || size <= 0) return false;
    std::vector<DeviceEntry> list;
    // Always asks the server now, never the tracker's list; the first entry whose serial matches
    // exactly gives the state.
    if (!ListDevices(&list)) return false;
    for (const DeviceEntry& entry : list) {
        if (entry.serial != device_id) continue;
        CopyText(state, (size_t)size, entry.state);
        return true;
    }
    return false;
}

// A missing serial gives 0, the same value as a phone that does not answer.
int BatteryLevel(const char* serial) { return Given(serial) ? ReadBatteryLevel(serial) : 0; }

char* QueryData(const char* serial, const char* request) {
    if (!Given(serial) || !Given(request)) return nullptr;
    std::string out;
    if (!RunService(serial, request, &out)) return nullptr;
    return NewText(out);
}

PackageList* FetchPackages(const char* serial, bool all) {
    if (!Given(serial)) return nullptr;
    std::vector<std::string> names;
    if (!ListPackages(serial, all, &names)) return nullptr;
    auto* list = new PackageList;
    list->count = (int)names.size();
    // One slot more than the names, so names[count] is null; an empty list gives count 0 and
    // names[0] null.
    list->names = new char*[names.size() + 1];
    for (size_t i = 0; i < names.size(); ++i) list->names[i] = NewText(names[i]);
    list->names[names.size()] = nullptr;
    return list;
}

char* Install(const char* serial, const char* apk_path, bool replace, AdbInstallLocation location, bool* ok) {
    if (ok) *ok = false;
    // Bad arguments are reported with the engine's own codes before anything is sent, and *ok
    // stays false.
    if (!Given(serial)) return NewText("INSTALL_FAILED_DEVICE_NOTFOUND");
    if (!Given(apk_path)) return NewText("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
    PmResult result = InstallApk(serial, str::Utf8ToWide(apk_path), replace, location);
    if (ok) *ok = result.ok;
    return NewText(result.message);
}

bool Uninstall(const char* serial, const char* package_name) {
    return Given(serial) && Given(package_name) && UninstallPackage(serial, package_name);
}

int PushFile(const char* device_id, const char* local_path, const char* remote_path) {
    if (!Given(device_id) || !Given(local_path) || !Given(remote_path)) return kPushBadArgument;
    // A null failMessage drops the phone's FAIL text; only the PushResult code reaches the caller.
    return PushPath(device_id, str::Utf8ToWide(local_path), remote_path, nullptr);
}

void Release(PackageList* list) {
    if (!list) return;
    // Frees in the reverse order of FetchPackages: each name, then the array, then the struct.
    for (int i = 0; i < list->count; ++i) delete[] list->names[i];
    delete[] list->names;
    delete list;
}

void Release(char* text) { delete[] text; }
void ReleaseArray(char* data) { delete[] data; }

void SetStallTimeout(int milliseconds) { SetStallTimeoutMs(milliseconds); }

int ServerTrouble() { return LastServerTrouble(); }

void SetClock(unsigned long long (*now_ms)()) { SetPacingClock(now_ms); }

char* InstallBundle(const char* serial, const char* const* apk_paths, int count, AdbInstallLocation location, bool* ok) {
    if (ok) *ok = false;
    if (!Given(serial)) return NewText("INSTALL_FAILED_DEVICE_NOTFOUND");
    if (!apk_paths || count <= 0) return NewText("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
    std::vector<std::wstring> apks;
    for (int i = 0; i < count; ++i) {
        // Any null or empty path refuses the whole set before anything is sent.
        if (!Given(apk_paths[i])) return NewText("INSTALL_FAILED_PACKAGE_USAGE_FAILED");
        apks.push_back(str::Utf8ToWide(apk_paths[i]));
    }
    // replace is always true here, so an app that is already installed keeps its data.
    PmResult result = InstallApkSet(serial, apks, true, location);
    if (ok) *ok = result.ok;
    return NewText(result.message);
}

}  // namespace linkcore
}  // namespace zum
