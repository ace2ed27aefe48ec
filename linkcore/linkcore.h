// linkcore.dll: the phone engine. It talks to the adb server on this PC (the one every Android
// tool shares), follows phones as they come and go, and runs adb work for the program.
//
// Text arguments are narrow: paths and package names in UTF-8. Every function may be called from
// any thread, and every call returns within a bounded time even when the adb server or the phone
// stops answering. Whatever the engine returns it also frees: hand results back with Release or
// ReleaseArray, never with free/delete.
#pragma once

#ifdef LINKCORE_BUILD
#define LINKCORE_API __declspec(dllexport)
#else
#define LINKCORE_API __declspec(dllimport)
#endif

namespace zum {
namespace linkcore {

// One phone, passed and copied whole.
struct DeviceInfo {
    char device_id[100];    // identity of the phone (its adb serial); NUL-ended
    char description[100];  // the phone's model, when the adb server knows it
    char serial[60];        // adb address for the calls that take `serial`
    bool attached;          // on the USB bus, in whatever state
    bool ready;             // on line for adb work
};

// Where the package manager puts a new app.
enum AdbInstallLocation {
    kInstallAutomatic = 0,  // the phone decides
    kInstallExternal = 2,   // prefer the SD card
    kInstallInternal = 4,   // phone memory
};

// A list of installed package names; `names[count]` is null.
struct PackageList {
    int count;
    char** names;
};

// Codes of PushFile.
enum PushResult {
    kPushOk = 0,
    kPushBadArgument = 1,    // a null or empty argument
    kPushLocalMissing = 2,   // the local file or folder cannot be read
    kPushNoServer = 3,       // no adb server answers
    kPushNoDevice = 4,       // the server does not know the phone, or it is not on line
    kPushRefused = 5,        // the phone refused a file (no space, no permission, bad path)
    kPushBroken = 6,         // the link broke or stopped answering in the middle
};

// `info` describes one change of a phone's state: attached and not ready while it is "offline",
// "unauthorized", "authorizing" and the like (DeviceState tells which), ready once it is
// "device"; both false when the phone left.
typedef void (*DeviceEventCallback)(DeviceInfo info, void* context);
// Reserved: the engine never calls it.
typedef void (*ProgressCallback)(const char* text, int done, int total, void* context);

// Starts following phones on a thread of the engine's own; `callback` runs on that thread at each
// change. `client` names the caller and `key` is its 32-hex-digit key (both only recorded).
// A second call while listening does nothing.
LINKCORE_API void StartListenDeviceEvent(DeviceEventCallback callback, const char* client, const char* key,
                                         void* context);
// Stops following; no callback runs after it returns. Must not be called from inside the callback.
LINKCORE_API void StopListenDeviceEvent();

// Brings an attached phone on line when it is stuck. Every new connection shows "offline" until
// the phone answers the handshake, so a phone is left alone at first: a USB phone still "offline"
// after 10 s is reconnected by the server, at most once every 30 s; a network phone (serial
// "host:port") is never reset but connected again when it stays "offline"; an "unauthorized" phone
// waits for its user to accept the prompt on the phone. While listening, the engine does the same
// by itself. Success shows as a later callback with `ready` set. `progress`, `text` and `context`
// are reserved (pass null).
LINKCORE_API void ConnectDevice(const char* device_id, ProgressCallback progress, const char* text, void* context);

// The adb server's word for the phone in the latest device list ("device", "offline",
// "unauthorized", "authorizing", "connecting", "no permissions", ...), copied NUL-ended into
// `state` (`size` bytes, cut to fit). While listening the list is the tracker's; otherwise the
// server is asked. False when the phone is not listed (or no server answers).
LINKCORE_API bool DeviceState(const char* device_id, char* state, int size);

// Asks the adb server to connect to a phone on the network (host:connect); `address` is
// "a.b.c.d:port" (anything else is refused before it is sent). The server's answer ("connected
// to ...", "already connected to ...", "failed to connect to '...': Connection refused") is copied
// NUL-ended into `answer` (`size` bytes, cut to fit). True when the server says it is connected:
// the phone is then listed, "offline" until its handshake is done. Bounded (15 s).
LINKCORE_API bool ConnectNetworkDevice(const char* address, char* answer, int size);
// Asks the server to let go of a network phone (host:disconnect); true when it did so.
LINKCORE_API bool DisconnectNetworkDevice(const char* address);

// The same word, always from the server's list asked now (host:devices-l), never from the
// tracker's: the server does not tell its followers when a network phone drops and it starts
// connecting it again, so only asking shows that. Bounded (5 s).
LINKCORE_API bool ServerDeviceState(const char* device_id, char* state, int size);

// Codes of ServerTrouble.
enum ServerTroubleCode {
    kServerFine = 0,    // a server answered (or none was looked for yet)
    kServerSilent = 1,  // no server answers, though adb.exe was found (or tried moments ago)
    kServerNoAdb = 2,   // no server answers and no adb.exe was found to start one
};
// How the adb server fared the last time the engine tried to reach it and start it when silent
// (the tracker does so every few seconds while listening). Never waits.
LINKCORE_API int ServerTrouble();

// Charge in percent ("level" of `dumpsys battery`); 0 when there is no answer.
LINKCORE_API int BatteryLevel(const char* serial);

// Runs an adb service request on the phone ("shell:dumpsys package") and returns its output
// unchanged as NUL-ended text, or null on failure. Free with ReleaseArray.
LINKCORE_API char* QueryData(const char* serial, const char* request);

// Installed package names (`pm list packages`), or null. `all` true lists every package, false
// only the third-party ones. Free with Release.
LINKCORE_API PackageList* FetchPackages(const char* serial, bool all);

// Copies the APK to the phone, installs it and removes the copy. Returns the package manager's
// message ("Success", or the code in "Failure [CODE...]" such as "INSTALL_FAILED_INVALID_APK"),
// or one of the engine's own codes when the phone could not be reached:
// INSTALL_FAILED_DEVICE_NOTFOUND, INSTALL_FAILED_DEVICE_OFFLINE, INSTALL_FAILED_DEVICE_NOTRESPONSE,
// INSTALL_FAILED_ERROR_PROTOCOL_FAILURE, INSTALL_FAILED_PACKAGE_USAGE_FAILED (APK unreadable or
// not copied). `*ok` is true only on "Success". `replace` keeps the app's data when it is already
// installed. Free the text with Release.
LINKCORE_API char* Install(const char* serial, const char* apk_path, bool replace, AdbInstallLocation location,
                           bool* ok);

// `pm uninstall <package>`; true only when the package manager says "Success".
LINKCORE_API bool Uninstall(const char* serial, const char* package_name);

// Copies a local file, or a folder recursively, to the phone as `adb push` does: onto an existing
// folder it lands inside it under its own name ("C:\d\com.example.game" onto
// "/sdcard/Android/obb" gives ".../obb/com.example.game/..."); onto a path that does not exist it
// takes that path, missing parent folders made (a file sent to a missing path ending in "/" goes
// inside that folder). Returns kPushOk only when every file arrived, else another PushResult
// (kPushRefused also for a folder pushed onto a file).
LINKCORE_API int PushFile(const char* device_id, const char* local_path, const char* remote_path);

LINKCORE_API void Release(PackageList* list);
LINKCORE_API void Release(char* text);
LINKCORE_API void ReleaseArray(char* data);

// Tuning for tests and tools, not used by the program: how long one read or write on the adb
// link may stall before the call fails (default 30000 ms; installs allow ten times as long).
LINKCORE_API void SetStallTimeout(int milliseconds);
// Tuning for tests and tools, not used by the program: the clock that paces bringing phones on line
// (the 10 s and 30 s above), in milliseconds from any start; null gives back the system's.
LINKCORE_API void SetClock(unsigned long long (*now_ms)());

// Installs an app made of several APKs (`apk_paths[0]` the base APK, then the splits; UTF-8)
// in one install session of the package manager, keeping the app's data when it is installed.
// Returns the verdict text and sets `*ok` as Install does; a phone below Android 5.0 (no install
// sessions) gives "INSTALL_FAILED_OLDER_SDK" before anything is sent. Free the text with Release.
LINKCORE_API char* InstallBundle(const char* serial, const char* const* apk_paths, int count,
                                 AdbInstallLocation location, bool* ok);

}  // namespace linkcore
}  // namespace zum
