// winsock2.h before the header's windows.h
#include <winsock2.h>

#include "tests/adb_sim/sim_phone.h"

#include <cstdio>
#include <cstdlib>

#include "base/strings.h"
#include "tests/support/test_support.h"

namespace sim {

namespace {

// An unset variable gives an empty string. ServerPort, for example, then reads atoi("") as 0.
std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// A loopback connection to the adb server with bounded sends and receives.
SOCKET ConnectServer() {
    // The static initializer runs WSAStartup once per process. When it fails, every connection
    // attempt returns INVALID_SOCKET.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The 20-second bound applies to both sends and receives, so a silent server fails the request
    // instead of blocking the test.
    DWORD timeout = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)ServerPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed on failure, and the caller only ever sees INVALID_SOCKET.
    if (connect(s, (sockaddr*)&addr, sizeof(addr)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// recv may return fewer bytes than asked for, so the loop goes on until all n bytes arrive. It
// gives false on close, error or timeout.
bool ReadExactly(SOCKET s, char* buf, int n) {
    for (int got = 0; got < n;) {
        int r = recv(s, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

}  // namespace

std::string Serial() { return Env("MINIZUM_SIM_PHONE_SERIAL"); }
int ServerPort() { return atoi(Env("ANDROID_ADB_SERVER_PORT").c_str()); }

std::wstring HostPath(const std::string& linuxPath) {
    // A path with a drive letter is already a Windows path and only changes encoding. Any other
    // path gets "Z:" and backslashes, so "/tmp/sim/phone.json" becomes "Z:\tmp\sim\phone.json".
    if (linuxPath.size() > 1 && linuxPath[1] == ':') return str::Utf8ToWide(linuxPath);
    std::wstring path = L"Z:" + str::Utf8ToWide(linuxPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Request: 4 hex digits of length, then the text. Answer: "OKAY" or "FAIL", then (for the
// requests used here) 4 hex digits of length and the text.
bool HostRequest(const std::string& request, std::string* answer) {
    SOCKET s = ConnectServer();
    if (s == INVALID_SOCKET) return false;
    char head[5];
    snprintf(head, sizeof(head), "%04x", (unsigned)request.size());
    std::string out = std::string(head, 4) + request;
    bool ok = send(s, out.data(), (int)out.size(), 0) == (int)out.size();
    // The fifth, zero byte of size ends the four digits as a string for strtoul.
    char status[4], size[5] = {};
    // The status and length are read even on FAIL, so the failure text also reaches the answer.
    ok = ok && ReadExactly(s, status, 4) && ReadExactly(s, size, 4);
    std::string text;
    if (ok) {
        // The length is hex: "000c" gives 12 bytes to read.
        text.resize(strtoul(size, nullptr, 16));
        // A zero length skips the read, so &text[0] is never used on an empty string.
        ok = text.empty() || ReadExactly(s, &text[0], (int)text.size());
    }
    closesocket(s);
    // The answer is filled even when the request fails, with whatever text was read, possibly
    // none.
    if (answer) *answer = text;
    return ok && memcmp(status, "OKAY", 4) == 0;
}

bool Unplug(const std::string& serial) { return HostRequest("host:disconnect:" + serial); }

bool Plug(const std::string& serial) {
    std::string answer;
    // Success needs both an OKAY and "connected" somewhere in the answer text.
    return HostRequest("host:connect:" + serial, &answer) && answer.find("connected") != std::string::npos;
}

// "host:devices" answers one line per phone: "127.0.0.1:16220\tdevice".
bool WaitState(const std::string& serial, const std::string& state, DWORD timeoutMs) {
    return testing_support::WaitUntil(
        [&] {
            std::string list;
            if (!HostRequest("host:devices", &list)) return false;
            size_t at = list.find(serial + "\t");
            // A serial missing from the list counts as the state "absent", so waiting for "absent"
            // also covers an unplugged phone.
            if (at == std::string::npos) return state == "absent";
            size_t end = list.find('\n', at);
            // The state is the text between the tab and the end of the line, or the end of the
            // list when no newline follows.
            return list.substr(at + serial.size() + 1, end == std::string::npos ? std::string::npos
                                                                                : end - at - serial.size() - 1) == state;
        },
        timeoutMs);
}

int Script(const std::string& args, DWORD timeoutMs) {
    static int runs = 0;
    std::string state = Env("MINIZUM_SIM_STATE");
    // The process id and the run counter make each rc name unique across processes and across
    // calls in one process.
    std::string rc = state + "/script_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++runs) + ".rc";
    // A Linux child of a Wine program cannot be waited for: it leaves its exit code in a file.
    std::string command = "bash " + Env("MINIZUM_SIM_SCRIPT") + " --state " + state + " " + args + " >" + rc +
                          ".log 2>&1; echo $? >" + rc + ".tmp; mv " + rc + ".tmp " + rc;
    // The whole command goes to bash -c inside double quotes, so its ">", ";" and "$?" are read by
    // bash and not by Windows.
    std::wstring line = L"Z:\\bin\\bash -c \"" + str::Utf8ToWide(command) + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    // Both handles are closed at once, because the exit code comes only from the rc file.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::wstring rcPath = HostPath(rc);
    // mv makes the rc file appear only once it is whole, so the read below never sees half a code.
    // A timeout, like a failed CreateProcessW, gives -1.
    if (!testing_support::WaitUntil([&] { return testing_support::FileExists(rcPath); }, timeoutMs)) return -1;
    int code = atoi(testing_support::ReadFileText(rcPath).c_str());
    // The rc file and its log are deleted, so the state folder does not fill with them across
    // runs.
    DeleteFileW(rcPath.c_str());
    DeleteFileW(HostPath(rc + ".log").c_str());
    return code;
}

State::State() : State(Env("MINIZUM_SIM_PHONE_DIR")) {}

// The Linux folder is mapped to a Windows path once, and every Read and Set uses that path.
State::State(const std::string& linuxDir) : path_(HostPath(linuxDir + "/phone.json")) {}

Json::Value State::Read() const {
    Json::Value root;
    std::string text = testing_support::ReadFileText(path_);
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Parse errors are dropped. A missing or broken file gives a null root, which Set refuses to
    // write over.
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

bool State::Set(const std::string& key, const Json::Value& value) {
    Json::Value root = Read();
    // Set writes only over a state that parsed as an object, so a bad read never replaces the
    // phone's file with a single key.
    if (!root.isObject()) return false;
    root[key] = value;
    Json::StreamWriterBuilder writer;
    // Set reads and rewrites the whole file for each key, so other keys keep their values.
    writer["indentation"] = " ";
    // Written beside and moved over, so the phone never reads half a file.
    std::wstring tmp = path_ + L".tmpwin";
    if (!testing_support::WriteFileText(tmp, Json::writeString(writer, root))) return false;
    return MoveFileExW(tmp.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool State::AddPackage(const std::string& name, int versionCode) {
    // Takes a copy of every package, adds or replaces this one, and writes the whole set back.
    Json::Value packages = Read()["packages"];
    Json::Value p;
    p["versionCode"] = versionCode;
    p["versionName"] = std::to_string(versionCode);
    p["minSdk"] = 21;
    p["targetSdk"] = 29;
    p["label"] = name;
    p["system"] = false;
    // The installer is JSON null, not an empty string.
    p["installer"] = Json::Value();
    p["path"] = "/data/app/" + name + "-1/base.apk";
    p["splits"] = Json::Value(Json::arrayValue);
    p["installLocation"] = "auto";
    p["firstInstallTime"] = "2024-01-01 08:00:00";
    p["lastUpdateTime"] = "2024-01-01 08:00:00";
    packages[name] = p;
    return Set("packages", packages);
}

bool State::SetBattery(int level) {
    // Only the level changes; the battery's other fields are read and written back as they were.
    Json::Value battery = Read()["battery"];
    battery["level"] = level;
    return Set("battery", battery);
}

}  // namespace sim
