/*
 * Wraps each linkcore call the program makes in a function that takes the phone and plain C++
 * strings. Wide paths become UTF-8 before they reach the engine. Text the engine allocates is
 * copied into a std::string and then handed back with lc::Release or lc::ReleaseArray. Failures
 * leave a log line. Most calls name the phone by its serial, but Connect, Push and AdbState use
 * its device_id.
 */
#include "device/phone_engine.h"

#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"

namespace lc = zum::linkcore;

namespace engine {

void StartListening(EventCallback callback, const char* client, const char* key, void* context) {
    lc::StartListenDeviceEvent(callback, client, key, context);
}

void StopListening() { lc::StopListenDeviceEvent(); }

void Connect(const DeviceInfo& phone) { lc::ConnectDevice(phone.device_id, nullptr, nullptr, nullptr); }

// The engine sets answer.ok through its pointer. The text, when there is any, is copied before it
// is released, so the log line below can still quote it.
InstallAnswer Install(const DeviceInfo& phone, const std::wstring& apkPath, int location) {
    InstallAnswer answer;
    char* text = lc::Install(phone.serial, str::WideToUtf8(apkPath).c_str(), true, (lc::AdbInstallLocation)location,
                             &answer.ok);
    if (text) {
        answer.answered = true;
        answer.text = text;
        lc::Release(text);
    }
    if (!answer.ok)
        zlog::Error(str::Format(L"install of %ls on %hs (location %d) failed: %hs", apkPath.c_str(), phone.serial,
                                location, answer.answered ? answer.text.c_str() : "no answer from the engine"));
    return answer;
}

InstallAnswer InstallBundle(const DeviceInfo& phone, const std::vector<std::wstring>& apkPaths, int location) {
    InstallAnswer answer;
    std::vector<std::string> paths;
    for (const std::wstring& p : apkPaths) paths.push_back(str::WideToUtf8(p));
    // Every UTF-8 path is built before any pointer is taken, because growing `paths` later could
    // move its strings and leave the pointers in `args` dangling.
    std::vector<const char*> args;
    for (const std::string& p : paths) args.push_back(p.c_str());
    char* text = lc::InstallBundle(phone.serial, args.data(), (int)args.size(), (lc::AdbInstallLocation)location, &answer.ok);
    if (text) {
        answer.answered = true;
        answer.text = text;
        lc::Release(text);
    }
    if (!answer.ok)
        zlog::Error(str::Format(L"install of %d APKs (base %ls) on %hs (location %d) failed: %hs", (int)apkPaths.size(),
                                apkPaths.empty() ? L"" : apkPaths[0].c_str(), phone.serial, location,
                                answer.answered ? answer.text.c_str() : "no answer from the engine"));
    return answer;
}

bool Uninstall(const DeviceInfo& phone, const std::string& packageName) {
    // The name is checked before the engine sees it, so a bad name never reaches the phone.
    if (!pkg::IsValidPackageName(packageName)) {
        zlog::Refused(str::FormatA("uninstall of \"%s\" on %s: not an Android package name", packageName.c_str(), phone.serial));
        return false;
    }
    bool removed = lc::Uninstall(phone.serial, packageName.c_str());
    if (!removed)
        zlog::Warn(str::FormatA("uninstall of %s on %s failed", packageName.c_str(), phone.serial));
    return removed;
}

// Gives words for each PushResult code in the error log. A code without a case reads "unknown
// result".
static const char* PushResultText(int code) {
    switch (code) {
        case lc::kPushBadArgument: return "bad argument";
        case lc::kPushLocalMissing: return "the local file or folder cannot be read";
        case lc::kPushNoServer: return "no adb server answers";
        case lc::kPushNoDevice: return "the phone is not on line";
        case lc::kPushRefused: return "the phone refused a file";
        case lc::kPushBroken: return "the link broke or stopped answering";
        default: return "unknown result";
    }
}

int Push(const DeviceInfo& phone, const std::wstring& localPath, const std::string& remotePath) {
    // Any code but kPushOk is logged with both its number and its words, and the code goes back to
    // the caller unchanged.
    int code = lc::PushFile(phone.device_id, str::WideToUtf8(localPath).c_str(), remotePath.c_str());
    if (code != lc::kPushOk)
        zlog::Error(str::Format(L"push of %ls to %hs on %hs failed: %d (%hs)", localPath.c_str(), remotePath.c_str(),
                                phone.device_id, code, PushResultText(code)));
    return code;
}

std::string Query(const DeviceInfo& phone, const char* request) {
    char* answer = lc::QueryData(phone.serial, request);
    // Only a null answer is logged. A null answer and an empty one both come back as an empty
    // string.
    if (!answer) {
        zlog::Warn(str::FormatA("%s on %s gave no answer", request, phone.serial));
        return std::string();
    }
    std::string text = answer;
    lc::ReleaseArray(answer);
    return text;
}

std::vector<std::string> Packages(const DeviceInfo& phone, bool all, bool* ok) {
    std::vector<std::string> names;
    lc::PackageList* list = lc::FetchPackages(phone.serial, all);
    // `ok` may be null. When it is given, it is false exactly when no list came back, which tells
    // a failed read apart from a phone with no packages.
    if (ok) *ok = list != nullptr;
    if (!list) {
        zlog::Warn(str::FormatA("package list of %s could not be read", phone.serial));
        return names;
    }
    // Each name is copied before the list is released.
    for (int i = 0; i < list->count; ++i) names.push_back(list->names[i]);
    lc::Release(list);
    return names;
}

int BatteryLevel(const DeviceInfo& phone) { return lc::BatteryLevel(phone.serial); }

std::string AdbState(const DeviceInfo& phone) {
    char state[64] = {};
    // The buffer starts zeroed. A false return gives an empty string whatever the buffer holds.
    return lc::DeviceState(phone.device_id, state, sizeof(state)) ? std::string(state) : std::string();
}

std::string ServerStateOf(const std::string& serial) {
    char state[64] = {};
    return lc::ServerDeviceState(serial.c_str(), state, sizeof(state)) ? std::string(state) : std::string();
}

bool ConnectNetwork(const std::string& serial, std::string* answer) {
    char text[512] = {};
    // `answer` must not be null. It gets the server's words even when connecting failed, and it is
    // empty when nothing was written into the zeroed buffer.
    bool connected = lc::ConnectNetworkDevice(serial.c_str(), text, sizeof(text));
    *answer = text;
    return connected;
}

bool DisconnectNetwork(const std::string& serial) { return lc::DisconnectNetworkDevice(serial.c_str()); }

int ServerTrouble() { return lc::ServerTrouble(); }

}  // namespace engine
