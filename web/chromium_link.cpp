#include <winsock2.h>

#include "web/chromium_link.h"

#include <bcrypt.h>


#include "base/log.h"
#include "base/process.h"
#include "base/threads.h"
#include "base/strings.h"

namespace {

constexpr DWORD kAcceptMs = 20000;  // node and the bridge start well within this
constexpr DWORD kGreetingMs = 10000;
constexpr DWORD kSendMs = 10000;

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string RandomToken() {
    unsigned char bytes[16] = {};
    BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::string token;
    for (unsigned char b : bytes) token += str::FormatA("%02x", b);
    return token;
}

// A socket listening on a free port of 127.0.0.1; INVALID_SOCKET (logged) when none.
SOCKET ListenOnLoopback(int* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    if (s == INVALID_SOCKET || bind(s, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(s, 4) != 0 ||
        getsockname(s, (sockaddr*)&addr, &len) != 0) {
        zlog::Error(str::FormatA("page engine: cannot listen on 127.0.0.1: WSA error %d", WSAGetLastError()));
        if (s != INVALID_SOCKET) closesocket(s);
        return INVALID_SOCKET;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

bool WaitReadable(SOCKET s, DWORD ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv = {(long)(ms / 1000), (long)(ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

std::wstring Arg(const std::string& utf8) { return QuoteArgument(str::Utf8ToWide(utf8)); }

}  // namespace

bool StartDetached(const std::wstring& program, const std::wstring& commandLine) {
    StartOptions options;
    options.hidden = true;
    RunEnd end = StartProcess(program, commandLine, options).end;  // a start that fails is logged
    return end == RunEnd::Started || end == RunEnd::NotWaitable;
}

std::shared_ptr<ChromiumLink> ChromiumLink::Start(const BridgeCommand& command, int serial, Listener* listener) {
    if (!StartWinsock()) {
        zlog::Error("page engine: Winsock did not start");
        return nullptr;
    }
    if (command.script.empty()) {
        zlog::Error("page engine: the bridge's folder has no Linux path (not running under Wine?)");
        return nullptr;
    }
    int port = 0;
    SOCKET listening = ListenOnLoopback(&port);
    if (listening == INVALID_SOCKET) return nullptr;
    std::string token = RandomToken();
    std::wstring line = QuoteArgument(command.node) + L" --no-warnings " + Arg(command.script) +
                        str::Format(L" --link-port %d --token ", port) + Arg(token) + L" --state-dir " +
                        Arg(command.stateDir) + L" --log " + Arg(command.logFile);
    if (command.devtoolsPort) line += str::Format(L" --devtools-port %d", command.devtoolsPort);
    if (!StartDetached(command.node, line)) {
        closesocket(listening);
        return nullptr;
    }
    zlog::Info(str::FormatA("page engine: started %s, waiting on 127.0.0.1:%d", str::WideToUtf8(command.node).c_str(), port));
    std::shared_ptr<ChromiumLink> link(new ChromiumLink(serial, listener));
    WorkerThread reader;  // the link's own thread; it ends when the bridge's connection closes
    if (!reader.Start([link, listening, token]() -> DWORD {
            link->Run(listening, token);
            return 0;
        })) {
        zlog::Error("page engine: no thread for the bridge's connection");
        closesocket(listening);
        return nullptr;
    }
    reader.Release();
    return link;
}

ChromiumLink::~ChromiumLink() { Close(); }

void ChromiumLink::Run(UINT_PTR listening, std::string token) {
    std::string why = "the bridge did not connect within 20 s";
    std::string rest;
    SOCKET s = INVALID_SOCKET;
    if (WaitReadable(listening, kAcceptMs)) s = accept(listening, nullptr, nullptr);
    closesocket(listening);  // one bridge per link
    if (s != INVALID_SOCKET && !Greeted(s, token, &rest)) {
        why = "the connection did not greet with the token";
        closesocket(s);
        s = INVALID_SOCKET;
    }
    if (s == INVALID_SOCKET) {
        closed_ = true;
        listener_->OnLinkClosed(serial_, why);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) shutdown(s, SD_BOTH);  // closed while the bridge was starting: end it at once
        socket_ = s;
        DWORD ms = kSendMs;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&ms, sizeof(ms));
        // Lines are small and answer the bridge's questions: without this a second line waits for
        // the first one's acknowledgement (tens of milliseconds on every navigation answer).
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
        for (const std::string& line : queued_)
            if (!SendLine(line)) break;
        queued_.clear();
    }
    ReadLines(rest);
}

// The first line must be {"ev":"hello","token":<ours>,…}; whatever came after it is left in *rest.
bool ChromiumLink::Greeted(UINT_PTR s, const std::string& token, std::string* rest) {
    std::string got;
    DWORD start = GetTickCount();
    char buf[4096];
    while (got.find('\n') == std::string::npos && got.size() < 4096) {
        DWORD spent = GetTickCount() - start;
        if (spent >= kGreetingMs || !WaitReadable(s, kGreetingMs - spent)) return false;
        int n = recv(s, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        got.append(buf, n);
    }
    size_t eol = got.find('\n');
    if (eol == std::string::npos) return false;
    Json::Value hello;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(got.data(), got.data() + eol, &hello, nullptr) || hello["token"].asString() != token) return false;
    bridgePid_ = hello["pid"].asInt();
    zlog::Info(str::FormatA("page engine: bridge %d connected", bridgePid_.load()));
    *rest = got.substr(eol + 1);
    return true;
}

void ChromiumLink::ReadLines(std::string pending) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string why = "the bridge closed the connection";
    char buf[64 * 1024];
    for (;;) {
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            Json::Value message;
            if (reader->parse(pending.data(), pending.data() + eol, &message, nullptr))
                listener_->OnLinkMessage(serial_, message);
            pending.erase(0, eol + 1);
        }
        // Blocks until the bridge writes or the link is closed (Close() ends the wait).
        int n = recv(socket_, buf, sizeof(buf), 0);
        if (n <= 0) {
            if (n < 0 && !closed_) why = str::FormatA("reading failed: WSA error %d", WSAGetLastError());
            break;
        }
        pending.append(buf, n);
    }
    bool wasClosed = closed_.exchange(true);
    {
        std::lock_guard<std::mutex> hold(lock_);
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    listener_->OnLinkClosed(serial_, wasClosed ? "closed by the program" : why);
}

void ChromiumLink::Send(const Json::Value& message) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string line = Json::writeString(builder, message) + "\n";
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    if (socket_ == INVALID_SOCKET) {
        queued_.push_back(std::move(line));
        return;
    }
    SendLine(line);
}

bool ChromiumLink::SendLine(const std::string& line) {
    for (size_t sent = 0; sent < line.size();) {
        int n = send(socket_, line.data() + sent, (int)(line.size() - sent), 0);
        if (n <= 0) {
            zlog::Error(str::FormatA("page engine: sending to the bridge failed: WSA error %d", WSAGetLastError()));
            shutdown(socket_, SD_BOTH);  // the reader sees the end and reports it
            return false;
        }
        sent += n;
    }
    return true;
}

void ChromiumLink::Close() {
    closed_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}
