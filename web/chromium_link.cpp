#include <winsock2.h>

#include "web/chromium_link.h"

#include <bcrypt.h>

#include <algorithm>

#include "base/log.h"
#include "base/process.h"
#include "base/threads.h"
#include "base/strings.h"

namespace {

// Send timeout that Run sets on the bridge's socket, so a bridge that stops reading makes SendLine
// fail after 10 s instead of blocking the sender, which holds lock_, indefinitely.
constexpr DWORD kSendMs = 10000;

// Winsock is started on the first call only; the static local's initializer runs once even when
// threads race, and its result, success or failure, is kept for every later call.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// 32 hexadecimal digits from the system's random source; false (logged) when it gives none.
bool RandomToken(std::string* token) {
    // The 16 random bytes become 32 lowercase hex digits, two per byte; for example, a byte of
    // 0x9f appends "9f".
    unsigned char bytes[16] = {};
    NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        zlog::Error(str::FormatA("page engine: not started: no random token for the bridge's link "
                                 "(BCryptGenRandom failed with status 0x%08lx)",
                                 (unsigned long)status));
        return false;
    }
    token->clear();
    for (unsigned char b : bytes) *token += str::FormatA("%02x", b);
    return true;
}

// A socket listening on a free port of 127.0.0.1; INVALID_SOCKET (logged) when none.
SOCKET ListenOnLoopback(int* port) {
    // Binding port 0 with sin_port left zero lets the system pick a free port; getsockname then
    // writes the chosen one back into addr, and ntohs turns it from network byte order.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    // Each call runs only if the one before it succeeded, so WSAGetLastError reports the step that
    // failed; the backlog of 8 holds connections until AwaitBridge accepts them.
    if (s == INVALID_SOCKET || bind(s, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(s, 8) != 0 ||
        getsockname(s, (sockaddr*)&addr, &len) != 0) {
        zlog::Error(str::FormatA("page engine: cannot listen on 127.0.0.1: WSA error %d", WSAGetLastError()));
        if (s != INVALID_SOCKET) closesocket(s);
        return INVALID_SOCKET;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

// Converts a UTF-8 path to UTF-16 and passes it through QuoteArgument, so a path with spaces stays
// one argument.
std::wstring Arg(const std::string& utf8) { return QuoteArgument(str::Utf8ToWide(utf8)); }

// The fields the program reads from the bridge's lines, by their type.
const char* const kTextFields[] = {"ev", "url", "text", "why", "data", "frame", "token"};
// ReadLine checks these names only when they are present; a missing field passes, and fields not
// named here pass with any type.
const char* const kNumberFields[] = {"page", "pid", "status", "progress", "max", "chromium", "devtoolsPort"};
const char* const kFlagFields[] = {"top", "userInitiated"};

// A connection that has not greeted yet.
struct Candidate {
    SOCKET s;
    // GetTickCount at accept time; AwaitBridge drops the connection once kGreetingMs have passed
    // since then without a full greeting.
    DWORD since;
    // Bytes received so far, searched for the greeting's newline; more than kMaxGreeting of them
    // without a newline drops the connection.
    std::string got;
};

}  // namespace

namespace chromium_link {

// Differing lengths return at once and reveal only the length; otherwise the XOR of every byte
// pair is ORed together instead of stopping at the first difference, so equal-length inputs take
// the same time however early they differ.
bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

bool ReadLine(std::string_view line, Json::Value* message, std::string* why) {
    try {
        Json::CharReaderBuilder builder;
        // Limits JSON nesting to 64 levels; a deeper line makes the reader throw, and the catch
        // below turns that into a refusal instead of deep recursion.
        builder["stackLimit"] = 64;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        std::string errors;
        if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) {
            *why = "not JSON";
            return false;
        }
        if (!value.isObject()) {
            *why = "not a JSON object";
            return false;
        }
        // A field of the wrong type refuses the whole line; for example, {"page":"3"} fails with
        // "page" is not a whole number.
        for (const char* name : kTextFields)
            if (value.isMember(name) && !value[name].isString()) {
                *why = std::string("\"") + name + "\" is not text";
                return false;
            }
        for (const char* name : kNumberFields)
            if (value.isMember(name) && !value[name].isInt()) {
                *why = std::string("\"") + name + "\" is not a whole number";
                return false;
            }
        for (const char* name : kFlagFields)
            if (value.isMember(name) && !value[name].isBool()) {
                *why = std::string("\"") + name + "\" is not true or false";
                return false;
            }
        *message = std::move(value);
        return true;
    } catch (const std::exception& e) {
        *why = std::string("unreadable: ") + e.what();
        return false;
    }
}

bool IsGreeting(std::string_view line, const std::string& token, int* pid, std::string* why) {
    Json::Value hello;
    if (!ReadLine(line, &hello, why)) return false;
    // asString on a missing "ev" yields an empty string, so such a line is no greeting; ReadLine
    // has already ensured that a present "token" is text and a present "pid" a whole number.
    if (hello["ev"].asString() != "hello" || !hello.isMember("token") || !hello.isMember("pid")) {
        *why = "not a greeting";
        return false;
    }
    if (!SameSecret(hello["token"].asString(), token)) {
        *why = "a wrong token";
        return false;
    }
    *pid = hello["pid"].asInt();
    return true;
}

}  // namespace chromium_link

bool StartDetached(const std::wstring& program, const std::wstring& commandLine,
                   const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    StartOptions options;
    options.hidden = true;
    options.environment = environment;
    // A Linux program started under Wine cannot be waited for, so NotWaitable still counts as
    // started.
    RunEnd end = StartProcess(program, commandLine, options).end;  // a start that fails is logged
    return end == RunEnd::Started || end == RunEnd::NotWaitable;
}

std::shared_ptr<ChromiumLink> ChromiumLink::Listen(int serial, Listener* listener, const std::string& token, int* port) {
    if (!StartWinsock()) {
        zlog::Error("page engine: Winsock did not start");
        return nullptr;
    }
    SOCKET listening = ListenOnLoopback(port);
    if (listening == INVALID_SOCKET) return nullptr;
    // The shared_ptr is copied into the thread's lambda, so the link lives at least until Run
    // returns, even after every caller has let go of it.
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
    // The thread is left running on its own; the link's end is reported through OnLinkClosed
    // rather than by waiting for the thread.
    reader.Release();
    return link;
}

std::shared_ptr<ChromiumLink> ChromiumLink::Start(const BridgeCommand& command, int serial, Listener* listener) {
    if (command.script.empty()) {
        zlog::Error("page engine: the bridge's folder has no Linux path (not running under Wine?)");
        return nullptr;
    }
    std::string token;
    if (!RandomToken(&token)) return nullptr;
    int port = 0;
    std::shared_ptr<ChromiumLink> link = Listen(serial, listener, token, &port);
    if (!link) return nullptr;
    // The port and token travel in the environment only; for example, devtoolsPort 9222 adds "
    // --devtools-port 9222" to this line.
    std::wstring line = QuoteArgument(command.node) + L" --no-warnings " + Arg(command.script) + L" --state-dir " +
                        Arg(command.stateDir) + L" --log " + Arg(command.logFile);
    if (command.devtoolsPort) line += str::Format(L" --devtools-port %d", command.devtoolsPort);
    if (command.resume) line += L" --resume 1";
    if (!StartDetached(command.node, line,
                       {{chromium_link::kPortVariable, std::to_wstring(port)},
                        {chromium_link::kTokenVariable, str::Utf8ToWide(token)}})) {
        link->Close();  // its thread gives up when nobody greets
        return nullptr;
    }
    zlog::Info(str::FormatA("page engine: started %s, waiting on 127.0.0.1:%d", str::WideToUtf8(command.node).c_str(), port));
    return link;
}

ChromiumLink::~ChromiumLink() { Close(); }

// The thread's whole life: waits for the greeting, installs the socket, flushes queued lines, then
// reads until the end.
void ChromiumLink::Run(UINT_PTR listening, std::string token) {
    std::string rest;
    SOCKET s = AwaitBridge(listening, token, &rest);
    closesocket(listening);  // one bridge per link
    if (s == INVALID_SOCKET) {
        // exchange marks the link closed and tells whether Close got there first, so the reason
        // names the program rather than the timeout.
        bool wasClosed = closed_.exchange(true);
        listener_->OnLinkClosed(serial_, wasClosed ? "closed by the program" : "the bridge did not connect and greet within 20 s");
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) shutdown(s, SD_BOTH);  // closed while the bridge was starting: end it at once
        // socket_ is set even after Close, so ReadLines reads the shut-down socket, sees its end
        // and reports closure; Send meanwhile drops lines because closed_ is set.
        socket_ = s;
        DWORD ms = kSendMs;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&ms, sizeof(ms));
        // Lines are small and answer the bridge's questions: without this a second line waits for
        // the first one's acknowledgement (tens of milliseconds on every navigation answer).
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
        // Queued lines go out in their order before any later Send, because Send waits for lock_
        // and then finds socket_ set; after a failed send the rest are discarded.
        for (const std::string& line : queued_)
            if (!SendLine(line)) break;
        queued_.clear();
    }
    // rest holds whatever bytes the bridge sent after its greeting within the same reads.
    ReadLines(rest);
}

// Accepts connections until one greets with the token ({"ev":"hello","token":<ours>,"pid":…}
// as its first line) and returns it, with whatever came after its greeting in *rest. Every
// connection gets kGreetingMs and kMaxGreeting bytes for its greeting, all of them at once, so
// a silent or slow one holds nobody up; one that fails is dropped and logged. INVALID_SOCKET
// when none greeted within kAcceptMs, or the link was closed meanwhile.
UINT_PTR ChromiumLink::AwaitBridge(UINT_PTR listening, const std::string& token, std::string* rest) {
    // At most 16 connections wait to greet at once; while that many wait, the listening socket is
    // left out of select, so newer connections stay in the backlog.
    constexpr size_t kMaxCandidates = 16;
    std::vector<Candidate> candidates;
    // drop erases by index, which is why the loops below walk candidates from the end.
    auto drop = [&](size_t i, const std::string& why) {
        zlog::Refused("page engine link: a connection to 127.0.0.1 that did not greet as our bridge: " + why);
        closesocket(candidates[i].s);
        candidates.erase(candidates.begin() + i);
    };
    const DWORD start = GetTickCount();
    SOCKET bridge = INVALID_SOCKET;
    while (bridge == INVALID_SOCKET && !closed_) {
        DWORD now = GetTickCount();
        // Unsigned subtraction of tick counts stays correct across GetTickCount's wraparound after
        // about 49.7 days.
        if (now - start >= kAcceptMs) break;
        for (size_t i = candidates.size(); i-- > 0;)
            if (now - candidates[i].since >= kGreetingMs) drop(i, "no greeting within 5 s");
        fd_set set;
        FD_ZERO(&set);
        if (candidates.size() < kMaxCandidates) FD_SET((SOCKET)listening, &set);
        for (const Candidate& c : candidates) FD_SET(c.s, &set);
        timeval tv = {0, 200 * 1000};  // short, so that the bounds and Close take effect
        // Winsock ignores select's first argument; a timeout or an error just goes round again,
        // rechecking the time limits and closed_.
        if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
        for (size_t i = candidates.size(); i-- > 0;) {
            Candidate& c = candidates[i];
            if (!FD_ISSET(c.s, &set)) continue;
            char buf[kMaxGreeting];
            // Reads at most one byte past kMaxGreeting in total; for example, with 4000 bytes held
            // it asks for 97, enough to see the greeting is too long without buffering more.
            int n = recv(c.s, buf, (int)std::min(sizeof(buf), kMaxGreeting + 1 - c.got.size()), 0);
            if (n <= 0) {
                drop(i, "closed before greeting");
                continue;
            }
            c.got.append(buf, n);
            size_t eol = c.got.find('\n');
            if (eol == std::string::npos) {
                if (c.got.size() > kMaxGreeting) drop(i, "a greeting over 4096 bytes");
                continue;
            }
            int pid = 0;
            std::string why;
            if (!chromium_link::IsGreeting(std::string_view(c.got).substr(0, eol), token, &pid, &why)) {
                drop(i, why);
                continue;
            }
            bridge = c.s;
            *rest = c.got.substr(eol + 1);
            bridgePid_ = pid;
            candidates.erase(candidates.begin() + i);
            zlog::Info(str::FormatA("page engine: bridge %d connected", pid));
            break;
        }
        // A new connection is accepted only in a round where none greeted; it gets its own
        // greeting clock.
        if (bridge == INVALID_SOCKET && FD_ISSET((SOCKET)listening, &set)) {
            SOCKET s = accept((SOCKET)listening, nullptr, nullptr);
            if (s != INVALID_SOCKET) candidates.push_back(Candidate{s, GetTickCount(), {}});
        }
    }
    // Closes every connection still waiting, both on a timeout and after the bridge greeted.
    for (size_t i = candidates.size(); i-- > 0;) drop(i, "another connection greeted first, or the wait ended");
    return bridge;
}

// Complete lines are handled in arrival order; scanned lets each newline search skip bytes already
// known to hold none.
void ChromiumLink::ReadLines(std::string pending) {
    std::string why = "the bridge closed the connection";
    bool skipping = false;  // within a line over the cap: dropped up to its end
    size_t scanned = 0;     // bytes of `pending` known to hold no newline
    char buf[64 * 1024];
    for (;;) {
        size_t eol;
        while ((eol = pending.find('\n', scanned)) != std::string::npos) {
            if (skipping) {
                skipping = false;
            } else if (eol > kMaxLine) {
                zlog::Refused("page engine link: a line from the bridge over 16 MiB: dropped");
            } else {
                Json::Value message;
                std::string refusal;
                if (chromium_link::ReadLine(std::string_view(pending).substr(0, eol), &message, &refusal)) {
                    listener_->OnLinkMessage(serial_, message);
                } else {
                    zlog::Refused("page engine link: a line from the bridge: " + refusal + ": " +
                                  pending.substr(0, std::min<size_t>(eol, 80)));
                }
            }
            pending.erase(0, eol + 1);
            scanned = 0;
        }
        scanned = pending.size();
        // Past kMaxLine with no newline, pending is cleared and skipping stays set, so the rest of
        // that line is thrown away as it arrives and its newline ends the skipping; a 20 MiB line
        // is thus dropped one 64 KiB read at a time.
        if (!skipping && pending.size() > kMaxLine) {
            zlog::Refused("page engine link: a line from the bridge over 16 MiB: dropped");
            skipping = true;
        }
        if (skipping) {
            pending.clear();
            scanned = 0;
        }
        // Blocks until the bridge writes or the link is closed (Close() ends the wait).
        int n = recv(socket_, buf, sizeof(buf), 0);
        if (n <= 0) {
            // An orderly end (n == 0), or an error after Close, keeps the default reason; the
            // closed_ exchange below then picks "closed by the program" when Close came first.
            if (n < 0 && !closed_) why = str::FormatA("reading failed: WSA error %d", WSAGetLastError());
            break;
        }
        pending.append(buf, n);
    }
    bool wasClosed = closed_.exchange(true);
    {
        // socket_ is closed and reset under lock_, so a Send that gets the lock afterwards finds
        // closed_ set and returns without touching the handle.
        std::lock_guard<std::mutex> hold(lock_);
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    listener_->OnLinkClosed(serial_, wasClosed ? "closed by the program" : why);
}

void ChromiumLink::Send(const Json::Value& message) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Empty indentation makes the writer put the message on one line; newlines inside strings are
    // escaped by the writer, so the added "\n" is the only line end.
    std::string line = Json::writeString(builder, message) + "\n";
    if (line.size() > kMaxLine) {  // the bridge would drop it
        zlog::Error("page engine: a command of " + std::to_string(line.size()) + " bytes is over the link's 16 MiB: not sent");
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    // Before the greeting, socket_ is still INVALID_SOCKET, so the line waits in queued_ for Run
    // to flush.
    if (socket_ == INVALID_SOCKET) {
        queued_.push_back(std::move(line));
        return;
    }
    SendLine(line);
}

bool ChromiumLink::SendLine(const std::string& line) {
    // send may accept only part of the line, so it loops until all of it is written; the
    // SO_SNDTIMEO set in Run makes a stalled bridge fail here after kSendMs.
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
    // closed_ is set before lock_ is taken, so AwaitBridge sees it within one 200 ms select round;
    // shutting the socket down wakes the blocking recv in ReadLines, which then closes the socket
    // and reports.
    closed_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}
