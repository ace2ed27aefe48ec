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
    if (!pkg::IsValidPackageName(packageName)) {
        zlog::Refused(str::FormatA("uninstall of \"%s\" on %s: not an Android package name", packageName.c_str(), phone.serial));
        return false;
    }
    bool removed = lc::Uninstall(phone.serial, packageName.c_str());
    if (!removed)
        zlog::Warn(str::FormatA("uninstall of %s on %s failed", packageName.c_str(), phone.serial));
    return removed;
}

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
    int code = lc::PushFile(phone.device_id, str::WideToUtf8(localPath).c_str(), remotePath.c_str());
    if (code != lc::kPushOk)
        zlog::Error(str::Format(L"push of %ls to %hs on %hs failed: %d (%hs)", localPath.c_str(), remotePath.c_str(),
                                phone.device_id, code, PushResultText(code)));
    return code;
}

bool ScanMedia(const DeviceInfo& phone, const std::string& remotePath) {
    bool ok = false;
    char* answer = lc::ScanMediaFile(phone.serial, remotePath.c_str(), &ok);
    if (!answer) {
        zlog::Warn(str::FormatA("media scan of %s on %s not asked: the phone could not be reached", remotePath.c_str(),
                                phone.serial));
        return false;
    }
    std::string text = answer;
    lc::Release(answer);
    if (!ok) {
        // The last line says why ("Security exception: ...", "am: not found").
        size_t end = text.find_last_not_of("\r\n ");
        std::string last = end == std::string::npos ? std::string() : text.substr(0, end + 1);
        last = last.substr(last.find_last_of('\n') == std::string::npos ? 0 : last.find_last_of('\n') + 1);
        zlog::Warn(str::FormatA("media scan of %s on %s refused by the phone: %s", remotePath.c_str(), phone.serial,
                                last.empty() ? "no answer" : last.substr(0, 300).c_str()));
    }
    return ok;
}

namespace {
bool CallSink(const char* data, int size, void* context) {
    return (*static_cast<const PullSink*>(context))(data, (size_t)size);
}
}  // namespace

int Pull(const DeviceInfo& phone, const std::string& remotePath, const PullSink& sink) {
    int code = lc::PullFile(phone.serial, remotePath.c_str(), CallSink, const_cast<PullSink*>(&sink));
    if (code != lc::kPushOk && code != lc::kPullStopped)
        zlog::Error(str::FormatA("pull of %s from %s failed: %d (%s)", remotePath.c_str(), phone.serial, code,
                                 PushResultText(code)));
    return code;
}

int64_t FileSize(const DeviceInfo& phone, const std::string& remotePath) {
    return lc::RemoteFileSize(phone.serial, remotePath.c_str());
}

std::vector<PhoneFile> ListFiles(const DeviceInfo& phone, const std::string& folder, bool* ok) {
    std::vector<PhoneFile> files;
    char* text = lc::ListFiles(phone.serial, folder.c_str());
    *ok = text != nullptr;
    if (!text) {
        zlog::Warn(str::FormatA("files below %s on %s could not be listed", folder.c_str(), phone.serial));
        return files;
    }
    // "<size> <path>\n" a file
    std::string all = text;
    lc::ReleaseArray(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0) continue;
        files.push_back({strtoull(line.substr(0, blank).c_str(), nullptr, 10), line.substr(blank + 1)});
    }
    return files;
}

std::string Query(const DeviceInfo& phone, const char* request) {
    char* answer = lc::QueryData(phone.serial, request);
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
    if (ok) *ok = list != nullptr;
    if (!list) {
        zlog::Warn(str::FormatA("package list of %s could not be read", phone.serial));
        return names;
    }
    for (int i = 0; i < list->count; ++i) names.push_back(list->names[i]);
    lc::Release(list);
    return names;
}

int BatteryLevel(const DeviceInfo& phone) { return lc::BatteryLevel(phone.serial); }

std::string AdbState(const DeviceInfo& phone) {
    char state[64] = {};
    return lc::DeviceState(phone.device_id, state, sizeof(state)) ? std::string(state) : std::string();
}

std::string ServerStateOf(const std::string& serial) {
    char state[64] = {};
    return lc::ServerDeviceState(serial.c_str(), state, sizeof(state)) ? std::string(state) : std::string();
}

bool ConnectNetwork(const std::string& serial, std::string* answer) {
    char text[512] = {};
    bool connected = lc::ConnectNetworkDevice(serial.c_str(), text, sizeof(text));
    *answer = text;
    return connected;
}

bool DisconnectNetwork(const std::string& serial) { return lc::DisconnectNetworkDevice(serial.c_str()); }

int ServerTrouble() { return lc::ServerTrouble(); }

}  // namespace engine
