// The one way the program reaches the phone engine (linkcore.dll). Every call takes a copy of
// the phone it is for, hands back plain values, releases what the engine returned, and leaves a
// log line when the phone or the adb server refused. The engine bounds every call itself.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linkcore/linkcore.h"

using zum::linkcore::DeviceInfo;

namespace engine {

// Install locations of the "installmethod" setting.
enum Location { kAutomatic = 0, kExternal = 2, kInternal = 4 };

struct InstallAnswer {
    bool ok = false;
    bool answered = false;  // the engine returned a text (the phone's verdict or a failure code)
    std::string text;       // "INSTALL_FAILED_..." and the like when not ok
};

using EventCallback = zum::linkcore::DeviceEventCallback;

void StartListening(EventCallback callback, const char* client, const char* key, void* context);
void StopListening();
// Asks the server to bring an attached phone on line.
void Connect(const DeviceInfo& phone);

InstallAnswer Install(const DeviceInfo& phone, const std::wstring& apkPath, int location);
// An app made of several APKs, the base APK first, installed in one session.
InstallAnswer InstallBundle(const DeviceInfo& phone, const std::vector<std::wstring>& apkPaths, int location);
// Refused (false, with a "refused:" line) for a name that breaks Android's package rule.
bool Uninstall(const DeviceInfo& phone, const std::string& packageName);
// zum::linkcore::PushResult codes.
int Push(const DeviceInfo& phone, const std::wstring& localPath, const std::string& remotePath);
// Asks the phone's media scanner to index a pushed file (the gallery then shows it). False, with
// a log line giving the phone's answer, when the phone refused or could not be asked.
bool ScanMedia(const DeviceInfo& phone, const std::string& remotePath);
// Copies a file from the phone, handing its bytes to `sink` as they arrive (false stops it). A
// zum::linkcore::PushResult code (kPullStopped when stopped); a failure leaves a log line.
using PullSink = std::function<bool(const char* data, size_t size)>;
int Pull(const DeviceInfo& phone, const std::string& remotePath, const PullSink& sink);
// A regular file's size on the phone; -1 when there is none or no answer.
int64_t FileSize(const DeviceInfo& phone, const std::string& remotePath);
// The regular files below a folder on the phone, recursively: size and path relative to it (as
// the phone names them: check before use). Empty for a missing folder; `ok` false when the phone
// could not be asked.
struct PhoneFile {
    uint64_t size = 0;
    std::string path;
};
std::vector<PhoneFile> ListFiles(const DeviceInfo& phone, const std::string& folder, bool* ok);
// The answer of an adb service ("shell:getprop ..."), in the ANSI code page; empty when none.
std::string Query(const DeviceInfo& phone, const char* request);
// Package names; `ok` false when the engine gave no list.
std::vector<std::string> Packages(const DeviceInfo& phone, bool all, bool* ok = nullptr);
int BatteryLevel(const DeviceInfo& phone);
// The adb server's word for the phone ("device", "offline", "unauthorized", ...); empty when it is
// not listed.
std::string AdbState(const DeviceInfo& phone);

// The server's word for a phone known by its serial ("192.168.1.23:5555"), asked now (the
// server does not tell its followers when a network phone drops); empty when it is not listed.
std::string ServerStateOf(const std::string& serial);
// host:connect and host:disconnect of a phone on the network ("192.168.1.23:5555"). Connect is
// true when the server says it is connected (the phone is then listed, "offline" until its
// handshake is done); `answer` gets the server's words ("failed to connect to ...").
bool ConnectNetwork(const std::string& serial, std::string* answer);
bool DisconnectNetwork(const std::string& serial);

// zum::linkcore::ServerTroubleCode: whether the adb server answered, or what kept it away. Never waits.
int ServerTrouble();

}  // namespace engine
