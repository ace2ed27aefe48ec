/*
 * Talks to the fake adb server over loopback TCP using adb's host framing. Each call opens a
 * connection, sends four hex digits of length and then the request, reads until the server closes,
 * and takes the text after an OKAY. The control methods wrap their words in "fake:" requests,
 * hex-encode any text that may hold spaces, and succeed only when the answer is "ok". The query
 * methods parse JSON answers into plain structures. No state is kept between calls except the port
 * chosen at construction.
 */
#include "tests/adb_fake/fake_adb.h"

#include <winsock2.h>
#include <windows.h>

#include <json/json.h>

#include <cstdio>
#include <memory>

// Two lowercase hex digits per byte, so "a b" becomes "612062". The server can then split a
// control line on spaces while commands and outputs keep their own spaces.
static std::string Hex(const std::string& text) {
    std::string out;
    char two[3];
    for (unsigned char c : text) {
        snprintf(two, sizeof(two), "%02x", c);
        out += two;
    }
    return out.empty() ? "00" : out;  // never an empty word; "00" is one NUL, unused in tests
}

FakeAdb::FakeAdb() : port_(5037) {
    char value[16] = {};
    // GetEnvironmentVariableA returns 0 when the variable is unset, and then the port stays 5037.
    if (GetEnvironmentVariableA("ANDROID_ADB_SERVER_PORT", value, sizeof(value))) port_ = atoi(value);
}

bool FakeAdb::Query(const std::string& request, std::string* answer) {
    // The static initializer runs WSAStartup only once per process, and every later call reuses
    // its result.
    static bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!ready) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 10000;
    // The 10-second receive timeout ends the read loop when a server never closes the connection,
    // instead of blocking the test.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
    char length[5];
    // The length is four lowercase hex digits: "fake:reset", which is 10 characters, is sent as
    // "000afake:reset".
    snprintf(length, sizeof(length), "%04x", (unsigned)request.size());
    std::string wire = length + request;
    ok = ok && send(s, wire.data(), (int)wire.size(), 0) == (int)wire.size();
    std::string got;
    char buf[65536];
    // Reads until the server closes the connection (recv gives 0) or until an error or the
    // timeout.
    for (int n; ok && (n = recv(s, buf, sizeof(buf), 0)) > 0;) got.append(buf, n);
    closesocket(s);
    if (got.size() < 4 || got.compare(0, 4, "OKAY") != 0) return false;
    // The answer skips "OKAY" and the four length digits. A reply of only "OKAY" gives an empty
    // answer.
    if (answer) *answer = got.size() >= 8 ? got.substr(8) : std::string();
    return true;
}

bool FakeAdb::Control(const std::string& command) {
    std::string answer;
    return Query("fake:" + command, &answer) && answer == "ok";
}

bool FakeAdb::Reset() { return Control("reset"); }
bool FakeAdb::SetDevice(const std::string& serial, const std::string& state, const std::string& model) {
    return Control("device " + serial + " " + state + " " + model);
}
bool FakeAdb::Remove(const std::string& serial) { return Control("remove " + serial); }
bool FakeAdb::SetBattery(const std::string& serial, int level) {
    return Control("battery " + serial + " " + std::to_string(level));
}
bool FakeAdb::SetPackage(const std::string& serial, const std::string& name, int versionCode) {
    return Control("package " + serial + " " + name + " " + std::to_string(versionCode));
}
bool FakeAdb::SetAnswer(const std::string& serial, const std::string& command, const std::string& output) {
    return Control("answer " + serial + " " + Hex(command) + " " + Hex(output));
}
bool FakeAdb::Flood(const std::string& serial, const std::string& command, unsigned long long bytes,
                    const std::string& tail) {
    // The tail is sent only when it is not empty, so the server sees either three words or four
    // after "flood".
    return Control("flood " + serial + " " + Hex(command) + " " + std::to_string(bytes) + (tail.empty() ? "" : " " + Hex(tail)));
}
bool FakeAdb::SetFeatures(const std::string& serial, const std::string& features) {
    return Control("features " + serial + " " + Hex(features));
}

bool FakeAdb::SetPmResult(const std::string& serial, const std::string& text) {
    return Control("pm-result " + serial + " " + Hex(text));
}
bool FakeAdb::Hang(const std::string& serial, const std::string& prefix) {
    return Control("hang " + serial + " " + Hex(prefix));
}
bool FakeAdb::RefusePath(const std::string& serial, const std::string& prefix) {
    return Control("refuse-path " + serial + " " + Hex(prefix));
}
bool FakeAdb::Restart() { return Control("restart"); }
bool FakeAdb::Die() {
    // Die returns true whatever Query reports, since the server ends without an OKAY.
    Query("fake:die", nullptr);  // no answer comes: the server is gone
    return true;
}

static Json::Value ParseJson(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Parse errors are ignored. Bad text leaves root null, and iterating a null value yields
    // nothing, so the callers return empty results.
    reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    return root;
}

std::vector<FakeAdb::ShellCall> FakeAdb::ShellLog() {
    std::string text;
    std::vector<ShellCall> calls;
    if (!Query("fake:log", &text)) return calls;
    // Each log entry is an object with serial, command, argv and operators. Members that are
    // missing read as empty strings, an empty list or false.
    for (const Json::Value& entry : ParseJson(text)) {
        ShellCall call;
        call.serial = entry["serial"].asString();
        call.command = entry["command"].asString();
        for (const Json::Value& arg : entry["argv"]) call.argv.push_back(arg.asString());
        call.operators = entry["operators"].asBool();
        calls.push_back(call);
    }
    return calls;
}

std::map<std::string, FakeAdb::PushedFile> FakeAdb::Files(const std::string& serial) {
    std::string text;
    std::map<std::string, PushedFile> files;
    if (!Query("fake:files " + serial, &text)) return files;
    Json::Value root = ParseJson(text);
    // An answer that is not a JSON object gives an empty map.
    if (!root.isObject()) return files;
    for (const std::string& path : root.getMemberNames()) {
        files[path] = {root[path]["size"].asUInt64(), root[path]["md5"].asString()};
    }
    return files;
}

static int CountOf(FakeAdb& adb, const char* key) {
    std::string text;
    if (!adb.Query("fake:counts", &text)) return -1;
    // -1 tells a failed query apart from a count of zero. A key missing from the answer reads as
    // 0.
    return ParseJson(text)[key].asInt();
}

int FakeAdb::ReconnectCount() { return CountOf(*this, "reconnect"); }
int FakeAdb::TrackCount() { return CountOf(*this, "track"); }
int FakeAdb::KillCount() { return CountOf(*this, "kill"); }
bool FakeAdb::SetServerVersion(int version) { return Control("server-version " + std::to_string(version)); }

// This uses the same "fake:counts" reply as the counters, taking its "reconnected" array in order.
std::vector<std::string> FakeAdb::Reconnected() {
    std::string text;
    std::vector<std::string> serials;
    if (!Query("fake:counts", &text)) return serials;
    Json::Value root = ParseJson(text);
    for (const Json::Value& serial : root["reconnected"]) serials.push_back(serial.asString());
    return serials;
}
