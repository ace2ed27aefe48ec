// The page engine's link, in-process: this test plays every peer, the real bridge included, so
// the order of hostile and real greetings is under its control.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "tests/support/test_support.h"
#include "web/chromium_link.h"

using testing_support::WaitUntil;

namespace {

// Serves both as the limit for each WaitUntil and as the receive timeout on every Peer socket, so
// a blocking read in ClosedByLink or ReadLine gives up after 30 seconds instead of hanging the
// test.
constexpr DWORD kWaitMs = 30000;

// Keeps only the "ev" field of each message the link hands over, in order of arrival; the mutex
// lets the test copy the list while the link appends to it.
class Recorder : public ChromiumLink::Listener {
  public:
    void OnLinkMessage(int, const Json::Value& message) override {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(message["ev"].asString());
    }
    // Set once the link reports its end; the test polls it after dropping the bridge's socket.
    void OnLinkClosed(int, const std::string&) override { closed = true; }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    std::mutex lock;
    std::vector<std::string> events;
    std::atomic<bool> closed{false};
};

// One peer's connection to the link.
class Peer {
  public:
    // Connects to the link's loopback port with a blocking connect; the receive timeout is set
    // afterwards, so it applies to reads only.
    explicit Peer(int port) {
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons((u_short)port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(s_, (sockaddr*)&addr, sizeof(addr)) == 0;
        DWORD ms = kWaitMs;
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof(ms));
    }
    ~Peer() { closesocket(s_); }
    bool Connected() const { return connected_; }
    // send may take fewer bytes than offered, so this loops until all are sent, passing at most 1
    // MiB per call; any failed send returns false with the rest unsent.
    bool Write(const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            int n = send(s_, bytes.data() + sent, (int)std::min<size_t>(bytes.size() - sent, 1 << 20), 0);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }
    // True when the link closed this connection (within the wait).
    bool ClosedByLink() {
        // Reads and discards one byte: 0 or an error counts as closed, while a received byte means
        // the link still talks on this connection.
        char c;
        return recv(s_, &c, 1, 0) <= 0;
    }
    // Collects bytes one at a time up to the first newline, which is dropped; on close or timeout
    // it returns whatever came before.
    std::string ReadLine() {
        std::string line;
        char c;
        while (recv(s_, &c, 1, 0) == 1 && c != '\n') line += c;
        return line;
    }

  private:
    SOCKET s_ = INVALID_SOCKET;
    bool connected_ = false;
};

// Rereads the whole log file on every call, so inside WaitUntil it polls until the text appears.
bool Logged(const std::string& text) {
    return testing_support::ReadFileText(zlog::FilePath()).find(text) != std::string::npos;
}

}  // namespace

TEST(ChromiumLinkLines, EveryLineIsReadWithoutThrowingAndTypeChecked) {
    const struct {
        std::string line;
        bool ok;
        const char* why;
    } cases[] = {
        {R"({"ev":"nav","page":3,"url":"http://h/a","top":true,"q":17})", true, ""},
        {R"({"ev":"frame","page":1,"data":"AAAA","userInitiated":false})", true, ""},
        {R"({"ev":"ready","chromium":4250,"devtoolsPort":0,"extra":[1,{"x":null}]})", true, ""},
        {"", false, "not JSON"},
        {"garbage", false, "not JSON"},
        {R"({"ev":"nav")", false, "not JSON"},
        {"[1,2]", false, "not a JSON object"},
        {R"("hello")", false, "not a JSON object"},
        {"17", false, "not a JSON object"},
        {R"({"ev":5})", false, "\"ev\" is not text"},
        {R"({"ev":"nav","url":{"a":1}})", false, "\"url\" is not text"},
        {R"({"ev":"nav","page":"3"})", false, "\"page\" is not a whole number"},
        {R"({"ev":"nav","page":1.5})", false, "\"page\" is not a whole number"},
        {R"({"ev":"nav","page":99999999999})", false, "\"page\" is not a whole number"},
        {R"({"ev":"progress","page":1,"progress":null})", false, "\"progress\" is not a whole number"},
        {R"({"ev":"done","page":1,"top":"yes"})", false, "\"top\" is not true or false"},
        {std::string(100000, '[') + std::string(100000, ']'), false, nullptr},  // too deep: refused, not a crash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        Json::Value message;
        std::string why;
        // Every failing line must give a reason; where the case's reason is null, only its
        // presence is checked, since the deeply nested input needs no exact wording.
        EXPECT_EQ(chromium_link::ReadLine(c.line, &message, &why), c.ok) << why;
        if (!c.ok && c.why) EXPECT_EQ(why, c.why);
        if (!c.ok) EXPECT_FALSE(why.empty());
    }
    // A match needs the same length and content, so a prefix ("9fe" against "9fe1") and an empty
    // secret both fail.
    EXPECT_TRUE(chromium_link::SameSecret("9fe1", "9fe1"));
    EXPECT_FALSE(chromium_link::SameSecret("9fe1", "9fe2"));
    EXPECT_FALSE(chromium_link::SameSecret("9fe1", "9fe"));
    EXPECT_FALSE(chromium_link::SameSecret("", "9fe1"));
}

// Peers that greet first with garbage, a wrong token, an oversized greeting, fields of the wrong
// types, or nothing at all are dropped and logged; the real bridge still links up after them, and
// its own bad lines are dropped without ending the link.
TEST(ChromiumLinkPeers, WrongGreetingsAreRefusedAndTheBridgeStillLinksUp) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    Recorder recorder;
    int port = 0;
    // The link listens on a free port written to port and expects greetings carrying this
    // 32-character token.
    std::shared_ptr<ChromiumLink> link = ChromiumLink::Listen(7, &recorder, token, &port);
    ASSERT_TRUE(link);
    // Sent before any bridge exists, this message waits in the link and is the first line the
    // bridge reads at the ReadLine check below.
    link->Send(Json::Value(Json::objectValue));  // queued for the bridge

    // Connected first and never writing, this peer checks that one waiting connection does not
    // block the link from reading the later ones.
    Peer silent(port);  // says nothing: it must not hold the others up
    ASSERT_TRUE(silent.Connected());
    const struct {
        const char* what;
        std::string bytes;
        const char* logged;
    } hostile[] = {
        {"garbage", "garbage\n", "did not greet as our bridge: not JSON"},
        {"not an object", "[\"hello\"]\n", "did not greet as our bridge: not a JSON object"},
        {"a wrong token", R"({"ev":"hello","token":"0123456789abcdef0123456789abcdee","pid":1})" "\n",
         "did not greet as our bridge: a wrong token"},
        {"a token's prefix", R"({"ev":"hello","token":"0123","pid":1})" "\n", "did not greet as our bridge: a wrong token"},
        {"wrong types", R"({"ev":"hello","token":12,"pid":"x"})" "\n", "did not greet as our bridge: \"token\" is not text"},
        {"no token", R"({"ev":"hello","pid":1})" "\n", "did not greet as our bridge: not a greeting"},
        {"oversized", std::string(5000, 'x'), "did not greet as our bridge: a greeting over 4096 bytes"},
    };
    // Each hostile peer must be closed and logged with its own reason, while the link itself stays
    // open for the real bridge.
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.what);
        Peer peer(port);
        ASSERT_TRUE(peer.Connected());
        peer.Write(h.bytes);
        EXPECT_TRUE(peer.ClosedByLink());
        EXPECT_TRUE(WaitUntil([&] { return Logged("refused: page engine link: a connection to 127.0.0.1 that " + std::string(h.logged)); }, kWaitMs));
        EXPECT_FALSE(link->Closed());
    }
    EXPECT_TRUE(recorder.Events().empty());

    // Held by unique_ptr so its socket can be closed on purpose after the link closes, letting the
    // link report its end.
    auto bridgePeer = std::make_unique<Peer>(port);
    Peer& bridge = *bridgePeer;
    ASSERT_TRUE(bridge.Connected());
    // The greeting and a first event arrive in one write; only "ready" reaches the recorder, so
    // the greeting is consumed by the link.
    ASSERT_TRUE(bridge.Write(R"({"ev":"hello","token":")" + token + R"(","pid":4242})" "\n" R"({"ev":"ready","chromium":1})" "\n"));
    EXPECT_EQ(bridge.ReadLine(), "{}");  // what was queued before it greeted
    ASSERT_TRUE(WaitUntil([&] { return recorder.Events().size() == 1; }, kWaitMs));
    EXPECT_EQ(link->BridgePid(), 4242);
    EXPECT_TRUE(silent.ClosedByLink()) << "waiting connections are dropped once the bridge greeted";

    // The bridge's own bad lines are dropped one by one; the link goes on.
    ASSERT_TRUE(bridge.Write("not json\n" R"({"ev":"nav","page":"1"})" "\n[]\n"));
    // A line longer than the link's limit is dropped whole; the newline after it lets the next
    // line be read normally.
    ASSERT_TRUE(bridge.Write(std::string(ChromiumLink::kMaxLine + 10, 'a') + "\n"));
    ASSERT_TRUE(bridge.Write(R"({"ev":"after","page":2})" "\n"));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Events().size() == 2; }, kWaitMs));
    // Of all the bridge lines so far, only the two well-formed events pass, in the order sent.
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"ready", "after"}));
    EXPECT_TRUE(Logged("refused: page engine link: a line from the bridge: \"page\" is not a whole number"));
    EXPECT_TRUE(Logged("refused: page engine link: a line from the bridge over 16 MiB: dropped"));
    EXPECT_FALSE(link->Closed());

    // Closing tells the bridge, which then closes its end, as the real one does.
    link->Close();
    // After Close the link ends its side, which the bridge sees as a closed connection.
    EXPECT_TRUE(bridge.ClosedByLink());
    bridgePeer.reset();
    EXPECT_TRUE(WaitUntil([&] { return recorder.closed.load(); }, kWaitMs));
}
