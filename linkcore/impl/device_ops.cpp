#include "linkcore/impl/device_ops.h"

#include <windows.h>

#include <atomic>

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

PmResult InstallApk(const std::string& serial, const std::wstring& apkPath, bool replace, int location) {
    PmResult result;
    DWORD attrs = GetFileAttributesW(apkPath.c_str());
    if (apkPath.empty() || attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        result.message = "INSTALL_FAILED_PACKAGE_USAGE_FAILED";
        return result;
    }
    std::string remote = TemporaryApkPath();
    std::string phoneMessage;
    int pushed = PushItems(serial, {{apkPath, remote}}, &phoneMessage);
    if (pushed != kPushOk) {
        std::string ignored;
        RunService(serial, "shell:rm -f " + ShellQuote(remote), &ignored, kConnectTimeoutMs);
        result.message = CodeForPushFailure(pushed, phoneMessage);
        return result;
    }

    std::string command = std::string("shell:pm install") + (replace ? " -r" : "") + LocationFlag(location) + " " +
                          ShellQuote(remote);
    AdbConnection c;
    c.SetTimeout(StallTimeoutMs() * kInstallStallFactor);
    std::string out;
    if (c.OpenService(serial, command) && c.ReadToEnd(&out)) {
        result = ParsePmResult(out);
        if (result.message.empty()) result.message = "INSTALL_FAILED_ERROR_PROTOCOL_FAILURE";
    } else {
        result.message = CodeForLinkFailure(c);
    }
    std::string ignored;
    RunService(serial, "shell:rm -f " + ShellQuote(remote), &ignored, kConnectTimeoutMs);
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
    if (!c.Connect() || !c.Request("host:devices-l") || !c.ReadHexString(&list)) return false;
    *devices = ParseDeviceList(list);
    return true;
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
