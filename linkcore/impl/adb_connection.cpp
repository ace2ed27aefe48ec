#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "linkcore/impl/adb_connection.h"
#include "linkcore/linkcore.h"

#include <cstdlib>
#include <vector>

#include "base/adb_port.h"
#include "base/folders.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/process.h"
#include "base/strings.h"
#include "linkcore/impl/adb_locate.h"
#include "linkcore/impl/adb_parsers.h"

namespace zum {
namespace linkcore {

static std::atomic<int> g_stall_ms{30000};
static std::atomic<bool> g_server_missing{false};  // a failure to reach the server was logged
static std::atomic<bool> g_version_asked{false};   // the answering server's version was asked for
static std::atomic<bool> g_adb_missing{false};     // the last search for adb.exe found none
static std::atomic<int> g_server_trouble{kServerFine};  // as ServerTrouble tells it
static constexpr int kConnectTimeoutMs = 3000;
static constexpr ULONGLONG kPollSliceMs = 200;
static constexpr DWORD kAbandonWaitMs = 1000;
static constexpr DWORD kServerStartWaitMs = 10000;
static constexpr DWORD kServerStartSpacingMs = 5000;

int StallTimeoutMs() { return g_stall_ms.load(); }
void SetStallTimeoutMs(int ms) { g_stall_ms = ms > 0 ? ms : 30000; }

int AdbServerPort() { return adbport::ServerPort(); }

static bool WinsockReady() {
    static bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// An overlapped send in flight.
struct AdbConnection::PendingWrite {
    OVERLAPPED ov = {};
    const char* next = nullptr;
    size_t left = 0;
    bool active = false;
    PendingWrite() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~PendingWrite() { CloseHandle(ov.hEvent); }
};

AdbConnection::AdbConnection() = default;
AdbConnection::~AdbConnection() { Close(); }

bool AdbConnection::Fail(AdbError e) {
    error_ = e;
    return false;
}

void AdbConnection::SetTimeout(int ms) { timeout_ms_ = ms; }

// Waits until the socket can be read (or written) in short slices, so that Cancel from another
// thread and the stall bound both take effect whatever the socket layer does with a blocked call.
bool AdbConnection::WaitReady(bool write) {
    const ULONGLONG limit = (ULONGLONG)(timeout_ms_ > 0 ? timeout_ms_ : StallTimeoutMs());
    const ULONGLONG start = GetTickCount64();
    while (!cancelled_) {
        ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= limit) return Fail(AdbError::Broken);
        ULONGLONG slice = limit - elapsed < kPollSliceMs ? limit - elapsed : kPollSliceMs;
        fd_set set, failed;
        FD_ZERO(&set);
        FD_ZERO(&failed);
        FD_SET((SOCKET)s_, &set);
        FD_SET((SOCKET)s_, &failed);
        timeval tv = {0, (long)(slice * 1000)};
        int n = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &tv);
        if (n < 0) return Fail(AdbError::Broken);
        if (n > 0) return true;  // ready, or failed: the following call tells which
    }
    return Fail(AdbError::Broken);
}

bool AdbConnection::WaitReadable(int ms) {
    if (cancelled_ || s_ == kNoSocket) return false;
    fd_set set, failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET((SOCKET)s_, &set);
    FD_SET((SOCKET)s_, &failed);
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, &failed, &tv) != 0 && !cancelled_;  // an error reads as ready
}

void AdbConnection::Cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> hold(socket_lock_);
    if (s_ != kNoSocket) shutdown((SOCKET)s_, SD_BOTH);  // wakes a blocked recv or send
}

void AdbConnection::Close() {
    FinishWrite(true);
    std::lock_guard<std::mutex> hold(socket_lock_);
    if (s_ != kNoSocket) closesocket((SOCKET)s_);
    s_ = kNoSocket;
}

// A connect bounded in time: non-blocking connect, then wait for it to finish. The socket
// stays non-blocking (see WriteAll).
bool AdbConnection::ConnectOnce(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv = {kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
        ok = select(0, nullptr, &writable, &failed, &tv) == 1 && FD_ISSET(s, &writable);
    }
    if (!ok) {
        closesocket(s);
        return false;
    }
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
    int buffer = 512 * 1024;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&buffer, sizeof(buffer));
    std::lock_guard<std::mutex> hold(socket_lock_);
    s_ = (uintptr_t)s;
    return true;
}

bool AdbConnection::Connect(bool startServer) {
    Close();
    error_ = AdbError::None;
    fail_.clear();
    if (!WinsockReady()) return Fail(AdbError::NoServer);
    int port = AdbServerPort();
    if (ConnectOnce(port)) return ServerAnswered();
    if (!startServer || cancelled_) return Fail(AdbError::NoServer);
    bool started = StartAdbServer();
    if (started && ConnectOnce(port)) return ServerAnswered();
    // One line while the server stays away: the tracker retries every few seconds. The server
    // that answers next may be another one, whose version is then logged again.
    g_version_asked = false;
    if (!g_server_missing.exchange(true)) {
        zlog::Error(str::FormatA("no adb server answers at 127.0.0.1:%d; %s", port,
                                 started ? "adb.exe start-server ran but the server does not answer"
                                         : "adb.exe could not be started (not found, failed, or tried moments ago)"));
    }
    g_server_trouble = g_adb_missing ? kServerNoAdb : kServerSilent;
    return Fail(AdbError::NoServer);
}

// The server that answers is used whatever its version: other tools on this PC share it, and
// restarting it (as adb's own client does on a version mismatch) would drop their phones. Its
// version is logged once, so that a missing host service can be told from a fault; requests an
// older server lacks fall back to their older form where they are made.
static void LogServerVersion() {
    AdbConnection c;
    c.SetTimeout(3000);
    std::string text;
    const int port = AdbServerPort();
    if (c.Connect(false) && c.Request("host:version") && c.ReadHexString(&text) && DecodeHexLength(text) >= 0) {
        zlog::Info(str::FormatA("the adb server at 127.0.0.1:%d is version %d; using it as it is", port, DecodeHexLength(text)));
    } else {
        zlog::Warn(str::FormatA("the adb server at 127.0.0.1:%d did not say its version (%s); using it as it is", port,
                                c.FailMessage().empty() ? "no answer" : c.FailMessage().substr(0, 200).c_str()));
    }
}

void ForgetServerVersion() { g_version_asked = false; }

int LastServerTrouble() { return g_server_trouble.load(); }

bool AdbConnection::ServerAnswered() {
    g_server_trouble = kServerFine;
    if (g_server_missing.exchange(false)) zlog::Info(str::FormatA("the adb server answers at 127.0.0.1:%d", AdbServerPort()));
    if (!g_version_asked.exchange(true)) LogServerVersion();
    return true;
}

// The socket is non-blocking: each call first tries the operation and waits only when the
// socket layer says it would block, so a busy link costs one socket call per read or write
// instead of two (each is a round trip to the Wine server).
static bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

bool AdbConnection::WriteAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (cancelled_) return Fail(AdbError::Broken);
        int chunk = size > (1 << 20) ? (1 << 20) : (int)size;
        int n = send((SOCKET)s_, p, chunk, 0);
        if (n > 0) {
            p += n;
            size -= n;
        } else if (n == 0 || !WouldBlock() || !WaitReady(true)) {
            return Fail(AdbError::Broken);
        }
    }
    return true;
}

bool AdbConnection::IssueWrite() {
    PendingWrite& w = *pending_;
    WSABUF buffer = {(ULONG)(w.left > (1 << 20) ? (1 << 20) : w.left), const_cast<char*>(w.next)};
    ResetEvent(w.ov.hEvent);
    DWORD sent = 0;
    w.active = WSASend((SOCKET)s_, &buffer, 1, &sent, 0, &w.ov, nullptr) == 0 || WSAGetLastError() == WSA_IO_PENDING;
    return w.active || Fail(AdbError::Broken);
}

// Stops a send in flight: its bytes must not be touched once we return. Cancelling is enough
// on a live socket; closing it ends the send in any case.
void AdbConnection::AbandonWrite() {
    PendingWrite& w = *pending_;
    CancelIoEx((HANDLE)s_, &w.ov);
    if (WaitForSingleObject(w.ov.hEvent, kAbandonWaitMs) != WAIT_OBJECT_0) {
        std::lock_guard<std::mutex> hold(socket_lock_);
        closesocket((SOCKET)s_);
        s_ = kNoSocket;
    }
    WaitForSingleObject(w.ov.hEvent, kAbandonWaitMs);  // closing the socket completes the send
    w.active = false;
}

bool AdbConnection::StartWrite(const void* data, size_t size) {
    if (!FinishWrite()) return false;
    if (size == 0) return true;
    if (!pending_) pending_ = std::make_unique<PendingWrite>();
    pending_->next = static_cast<const char*>(data);
    pending_->left = size;
    return IssueWrite();
}

bool AdbConnection::FinishWrite(bool abandon) {
    if (!pending_ || !pending_->active) return true;
    PendingWrite& w = *pending_;
    const ULONGLONG limit = (ULONGLONG)(timeout_ms_ > 0 ? timeout_ms_ : StallTimeoutMs());
    ULONGLONG start = GetTickCount64();
    while (true) {
        // Short slices, so that Cancel from another thread takes effect.
        DWORD waited = abandon || cancelled_ ? WAIT_TIMEOUT : WaitForSingleObject(w.ov.hEvent, (DWORD)kPollSliceMs);
        DWORD sent = 0, flags = 0;
        if (waited == WAIT_OBJECT_0) {
            bool ok = WSAGetOverlappedResult((SOCKET)s_, &w.ov, &sent, FALSE, &flags) && sent > 0;
            w.active = false;
            if (!ok) return Fail(AdbError::Broken);
            w.next += sent;
            w.left -= sent;
            if (w.left == 0) return true;
            if (!IssueWrite()) return false;
            start = GetTickCount64();
        } else if (abandon || cancelled_ || GetTickCount64() - start >= limit) {
            AbandonWrite();
            return Fail(AdbError::Broken);
        }
    }
}

int AdbConnection::ReadAvailable(void* buffer, size_t size, bool wait) {
    while (!cancelled_) {
        int n = recv((SOCKET)s_, static_cast<char*>(buffer), size > (1 << 20) ? (1 << 20) : (int)size, 0);
        if (n > 0) return n;
        if (n == 0 || !WouldBlock()) break;  // closed by the other side, or failed
        if (!wait) return 0;
        if (!WaitReady(false)) return -1;
    }
    Fail(AdbError::Broken);
    return -1;
}

bool AdbConnection::ReadExact(void* buffer, size_t size) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        int n = ReadAvailable(p, size, true);
        if (n < 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

bool AdbConnection::ReadToEnd(std::string* out, size_t cap) {
    std::vector<char> chunk(64 * 1024);
    while (!cancelled_) {
        int n = recv((SOCKET)s_, chunk.data(), (int)chunk.size(), 0);
        if (n == 0) return true;
        if (n > 0) {
            if (out->size() + n > cap) {
                zlog::Refused(str::FormatA("the phone's answer to \"%s\": over %zu MiB; the call fails",
                                           service_.substr(0, 120).c_str(), cap >> 20));
                out->clear();
                out->shrink_to_fit();
                Close();
                return Fail(AdbError::TooLong);
            }
            out->append(chunk.data(), n);
        } else if (!WouldBlock() || !WaitReady(false)) {
            return Fail(AdbError::Broken);
        }
    }
    return Fail(AdbError::Broken);
}

bool AdbConnection::ReadHexString(std::string* out) {
    char four[4];
    if (!ReadExact(four, 4)) return false;
    int length = DecodeHexLength(std::string_view(four, 4));
    if (length < 0) return Fail(AdbError::Protocol);
    static_assert(0xFFFF <= kMaxServerAnswer, "four hex digits stay within the server answers' cap");
    out->assign(length, '\0');
    return length == 0 || ReadExact(out->data(), length);
}

bool AdbConnection::ReadStatus() {
    char status[4];
    if (!ReadExact(status, 4)) return false;
    if (memcmp(status, "OKAY", 4) == 0) return true;
    if (memcmp(status, "FAIL", 4) != 0) return Fail(AdbError::Protocol);
    std::string message;
    if (!ReadHexString(&message)) return false;
    fail_ = message;
    return Fail(AdbError::Refused);
}

bool AdbConnection::Request(const std::string& request) {
    if (s_ == kNoSocket) return Fail(AdbError::Broken);
    if (request.empty() || request.size() > 0xFFFF) return Fail(AdbError::Protocol);
    std::string wire = EncodeHostRequest(request);
    return WriteAll(wire.data(), wire.size()) && ReadStatus();
}

bool AdbConnection::OpenService(const std::string& serial, const std::string& service) {
    if (serial.empty()) {
        fail_ = "no device";
        return Fail(AdbError::Refused);
    }
    service_ = service;
    return Connect() && Request("host:transport:" + serial) && Request(service);
}

// --- starting the server ---

static std::wstring Variable(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    DWORD n = GetEnvironmentVariableW(name, value.data(), (DWORD)value.size());
    value.resize(n < value.size() ? n : 0);
    return value;
}

// The first adb.exe that exists among the places to look, or an empty program.
static AdbPlace FindAdb() {
    AdbSearchInputs in;
    in.engineFolder = folders::ModuleFolder(folders::ModuleOf(reinterpret_cast<const void*>(&FindAdb)));
    in.androidHome = Variable(L"ANDROID_HOME");
    in.androidSdkRoot = Variable(L"ANDROID_SDK_ROOT");
    in.localAppData = Variable(L"LOCALAPPDATA");
    in.path = Variable(L"PATH");
    for (AdbPlace& place : AdbCandidates(in)) {
        DWORD attributes = GetFileAttributesW(place.program.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return place;
    }
    return {};
}

bool StartAdbServer() {
    static std::mutex start_lock;
    static ULONGLONG last_start = 0;
    std::lock_guard<std::mutex> hold(start_lock);
    ULONGLONG now = GetTickCount64();
    if (last_start != 0 && now - last_start < kServerStartSpacingMs) return false;
    last_start = now;

    AdbPlace found = FindAdb();
    const std::wstring& adb = found.program;
    static bool told_no_adb = false;
    if (adb.empty()) {
        if (!told_no_adb)
            zlog::Warn("cannot start the adb server: no adb.exe beside the engine, in %ANDROID_HOME%\\platform-tools or "
                       "%ANDROID_SDK_ROOT%\\platform-tools, in %LOCALAPPDATA%\\Android\\Sdk\\platform-tools or on the PATH");
        told_no_adb = true;
        g_adb_missing = true;
        return false;
    }
    told_no_adb = false;
    g_adb_missing = false;
    zlog::Info(L"starting the adb server with " + adb + L" (found " + str::Utf8ToWide(found.where) + L")");
    StartOptions options;
    options.hidden = true;
    options.waitMs = kServerStartWaitMs;
    ProcessRun run = StartProcess(adb, CommandLineFor(adb, L"start-server"), options);
    // A program that cannot be waited for said nothing about the server: the next connect tells.
    if (run.end == RunEnd::NotWaitable) return true;
    return run.end == RunEnd::Finished && run.exitCode == 0;
}

}  // namespace linkcore
}  // namespace zum
