#include "linkcore/impl/device_ops.h"

#include <windows.h>

#include <atomic>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/impl/sync_push.h"
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

// The package manager may take minutes for a big app (dex optimisation).
static constexpr int kInstallStallFactor = 10;
// Bringing a phone on line is a quick question; the tracker thread waits for it.
static constexpr int kConnectTimeoutMs = 5000;
static constexpr int kNetworkConnectTimeoutMs = 15000;
// Bytes of the APK read and sent at a time in a streamed install.
static constexpr DWORD kStreamChunk = 1024 * 1024;

bool RunService(const std::string& serial, const std::string& request, std::string* out, int timeoutMs) {
    AdbConnection c;
    c.SetTimeout(timeoutMs);
    return c.OpenService(serial, request) && c.ReadToEnd(out);
}

int ReadBatteryLevel(const std::string& serial) {
    std::string out;
    if (!RunService(serial, "shell:dumpsys battery", &out)) return 0;
    return ParseBatteryLevel(out);
}

bool ListPackages(const std::string& serial, bool all, std::vector<std::string>* names) {
    std::string out;
    if (!RunService(serial, all ? "shell:pm list packages" : "shell:pm list packages -3", &out)) return false;
    *names = ParsePackageList(out);
    return true;
}

static const char* CodeForLinkFailure(const AdbConnection& c) {
    switch (c.Error()) {
    case AdbError::NoServer: return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case AdbError::Refused:
        if (c.FailMessage().find("offline") != std::string::npos ||
            c.FailMessage().find("unauthorized") != std::string::npos) {
            return "INSTALL_FAILED_DEVICE_OFFLINE";
        }
        return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case AdbError::Protocol: return "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE";
    default: return "INSTALL_FAILED_DEVICE_NOTRESPONSE";
    }
}

static const char* CodeForPushFailure(int code, const std::string& phoneMessage) {
    switch (code) {
    case kPushNoServer: return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case kPushNoDevice:
        if (phoneMessage.find("offline") != std::string::npos || phoneMessage.find("unauthorized") != std::string::npos) {
            return "INSTALL_FAILED_DEVICE_OFFLINE";
        }
        return "INSTALL_FAILED_DEVICE_NOTFOUND";
    case kPushBroken: return "INSTALL_FAILED_DEVICE_NOTRESPONSE";
    case kPushRefused:
        if (phoneMessage.find("No space") != std::string::npos) return "INSTALL_FAILED_INSUFFICIENT_STORAGE";
        return "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
    default: return "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
    }
}

// A name of our own for the copy on the phone, unique across threads and processes.
static std::string TemporaryApkPath() {
    static std::atomic<unsigned> counter{0};
    char name[96];
    snprintf(name, sizeof(name), "/data/local/tmp/linkcore_%lu_%u_%llu.apk", GetCurrentProcessId(), ++counter,
             (unsigned long long)GetTickCount64());
    return name;
}

static std::string LocationFlag(int location) {
    switch (location) {
    case kInstallExternal: return " -s";
    case kInstallInternal: return " -f";
    default: return "";
    }
}

// The phone's features as the server learned them in the handshake:
//   shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir
static bool PhoneHasFeature(const std::string& serial, const std::string& feature) {
    AdbConnection c;
    c.SetTimeout(kConnectTimeoutMs);
    std::string list;
    if (!c.Connect() || !c.Request("host-serial:" + serial + ":features") || !c.ReadHexString(&list)) {
        // Servers before version 33 have no features query: the older forms then serve.
        if (c.Error() == AdbError::Refused)
            zlog::Info(str::FormatA("the adb server did not tell the features of %s (%s): using the older form",
                                    serial.c_str(), c.FailMessage().substr(0, 200).c_str()));
        return false;
    }
    return ("," + list + ",").find("," + feature + ",") != std::string::npos;
}

// Reads the package manager's verdict until the phone closes the stream.
static PmResult ReadVerdict(AdbConnection& c) {
    PmResult result;
    std::string out;
    if (!c.ReadToEnd(&out) && out.empty()) {
        result.message = CodeForLinkFailure(c);
        return result;
    }
    result = ParsePmResult(out);
    if (result.message.empty()) result.message = "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE";
    return result;
}

// The APK streamed into `cmd package install -S <size>`: no copy on the phone, one pass. The file
// is read into one buffer while the other is being sent.
static PmResult StreamInstall(const std::string& serial, const std::wstring& apkPath, bool replace, int location) {
    PmResult result;
    UniqueFile file(CreateFileW(apkPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size)) {
        result.message = "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
        return result;
    }
    std::string command = "exec:cmd package 'install' -S " + std::to_string(size.QuadPart) + (replace ? " -r" : "") +
                          LocationFlag(location);
    AdbConnection c;
    if (!c.OpenService(serial, command)) {
        result.message = CodeForLinkFailure(c);
        return result;
    }
    c.SetTimeout(StallTimeoutMs() * kInstallStallFactor);  // the verdict may take minutes
    std::vector<char> buffers[2] = {std::vector<char>(kStreamChunk), std::vector<char>(kStreamChunk)};
    int filling = 0;
    LONGLONG left = size.QuadPart;
    while (left > 0) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffers[filling].data(), kStreamChunk, &got, nullptr) || got == 0) {
            result.message = "INSTALL_FAILED_PACKAGE_USAGE_FAILED";  // the file shrank or cannot be read
            return result;
        }
        got = (DWORD)(got > left ? left : got);
        // A phone that refuses early closes the stream: its verdict is still the answer.
        if (!c.StartWrite(buffers[filling].data(), got)) break;
        filling ^= 1;
        left -= got;
    }
    if (left == 0) c.FinishWrite();
    return ReadVerdict(c);
}

// The APK copied to a file of our own on the phone, `pm install`ed from there, the copy removed.
static PmResult PushAndInstall(const std::string& serial, const std::wstring& apkPath, bool replace, int location) {
    PmResult result;
    std::string remote = TemporaryApkPath();
    std::string phoneMessage;
    int pushed = PushItems(serial, {{apkPath, remote}}, &phoneMessage);
    std::string ignored;
    if (pushed != kPushOk) {
        RunService(serial, "shell:rm -f " + ShellQuote(remote), &ignored, kConnectTimeoutMs);
        result.message = CodeForPushFailure(pushed, phoneMessage);
        return result;
    }
    std::string command = std::string("shell:pm install") + (replace ? " -r" : "") + LocationFlag(location) + " " +
                          ShellQuote(remote);
    AdbConnection c;
    c.SetTimeout(StallTimeoutMs() * kInstallStallFactor);
    if (c.OpenService(serial, command)) {
        result = ReadVerdict(c);
    } else {
        result.message = CodeForLinkFailure(c);
    }
    RunService(serial, "shell:rm -f " + ShellQuote(remote), &ignored, kConnectTimeoutMs);
    return result;
}

PmResult InstallApk(const std::string& serial, const std::wstring& apkPath, bool replace, int location) {
    PmResult result;
    DWORD attrs = GetFileAttributesW(apkPath.c_str());
    if (apkPath.empty() || attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        result.message = "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
        zlog::Error(str::Format(L"install on %hs: no APK at %ls", serial.c_str(), apkPath.c_str()));
        return result;
    }
    bool streamed = PhoneHasFeature(serial, "cmd");
    result = streamed ? StreamInstall(serial, apkPath, replace, location)
                      : PushAndInstall(serial, apkPath, replace, location);
    if (!result.ok) {
        zlog::Error(str::Format(L"install of %ls on %hs (%hs) failed: %hs", apkPath.c_str(), serial.c_str(),
                                streamed ? "streamed" : "pushed, pm install", result.message.c_str()));
    }
    return result;
}

bool UninstallPackage(const std::string& serial, const std::string& packageName) {
    if (packageName.empty()) return false;
    std::string out;
    if (!RunService(serial, "shell:pm uninstall " + ShellQuote(packageName), &out)) return false;
    return ParsePmResult(out).ok;
}

bool ListDevices(std::vector<DeviceEntry>* devices) {
    AdbConnection c;
    c.SetTimeout(kConnectTimeoutMs);
    std::string list;
    bool asked = c.Connect() && c.Request("host:devices-l");
    // Servers before version 29 have only the short list.
    if (!asked && c.Error() == AdbError::Refused) asked = c.Connect() && c.Request("host:devices");
    if (!asked || !c.ReadHexString(&list)) return false;
    *devices = ParseDeviceList(list);
    return true;
}

// host:connect answers once its TCP connect to the phone has succeeded or failed (the server
// bounds it); the handshake that follows shows in the device list.
bool ConnectNetwork(const std::string& address, std::string* answer) {
    AdbConnection c;
    c.SetTimeout(kNetworkConnectTimeoutMs);
    answer->clear();
    if (!c.Connect() || !c.Request("host:connect:" + address) || !c.ReadHexString(answer)) {
        *answer = c.FailMessage().empty() ? "no answer from the adb server" : c.FailMessage();
        zlog::Warn(str::FormatA("host:connect:%s: %s", address.c_str(), answer->substr(0, 200).c_str()));
        return false;
    }
    // The server's words go back to the caller, which tells them (a phone out of reach is tried
    // every minute: one line each time would fill the log).
    return ConnectAnswerSucceeded(*answer);
}

bool DisconnectNetwork(const std::string& address, std::string* answer) {
    AdbConnection c;
    c.SetTimeout(kConnectTimeoutMs);
    answer->clear();
    // Its OKAY carries a text on newer servers ("disconnected 192.168.1.5:5555") and none on older ones.
    bool done = c.Connect(false) && c.Request("host:disconnect:" + address);
    if (done) c.ReadHexString(answer);
    else *answer = c.FailMessage().empty() ? "no answer from the adb server" : c.FailMessage();
    zlog::Info(str::FormatA("host:disconnect:%s: %s%s", address.c_str(), done ? "done " : "refused: ",
                            answer->substr(0, 200).c_str()));
    return done;
}

void BringOnLine(AdbConnection& c, const std::string& serial, LinkAction action) {
    if (action == LinkAction::None) return;
    // host:connect answers after its TCP connect to the phone (bounded by the server).
    c.SetTimeout(action == LinkAction::Connect ? kNetworkConnectTimeoutMs : kConnectTimeoutMs);
    std::string request = action == LinkAction::Connect ? "host:connect:" + serial : "host-serial:" + serial + ":reconnect";
    std::string answer;
    if (c.Connect(false) && c.Request(request) && c.ReadHexString(&answer)) {
        zlog::Info(str::FormatA("%s stayed offline: asked the adb server %s (%s)", serial.c_str(), request.c_str(),
                                answer.c_str()));
    } else {
        zlog::Warn(str::FormatA("%s stayed offline: the adb server did not take %s: %s", serial.c_str(),
                                request.c_str(), c.FailMessage().empty() ? "no answer" : c.FailMessage().c_str()));
    }
}

}  // namespace linkcore
}  // namespace zum
