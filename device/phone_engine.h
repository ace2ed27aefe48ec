// The one way the program reaches the phone engine (linkcore.dll). Every call takes a copy of
// the phone it is for, hands back plain values, releases what the engine returned, and leaves a
// log line when the phone or the adb server refused. The engine bounds every call itself.
#pragma once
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
