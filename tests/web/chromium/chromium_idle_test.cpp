// The page engine stops when no page has shown for its idle delay and starts again when one shows:
// real Node and Chromium, pages served by a loopback server of the test (cookies need http). A
// program of its own: the idle stop, once set, holds for the whole process.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "tests/support/test_support.h"
#include "web/chromium_engine.h"
#include "web/html_ctrl.h"

using testing_support::PumpUntil;

namespace {

constexpr DWORD kWaitMs = 60000;  // Node and Chromium start on the first navigation

// Serves on a free loopback port, as "localhost" (the engine keeps its profile, so the cookies
// stay away from other tests' pages on 127.0.0.1):
//   /set.html  sets a cookie that lasts ("kept", an hour) and one of the session ("sess")
//   /clear.html  expires both
//   /*.html    a page that reports its name and its cookies as app:<name>:<cookies>
// and keeps, for every request, its path and Cookie header.
class PageServer {
  public:
    PageServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(addr);
        ok_ = bind(listening_, (sockaddr*)&addr, sizeof(addr)) == 0 && listen(listening_, 8) == 0 &&
              getsockname(listening_, (sockaddr*)&addr, &len) == 0;
        port_ = ntohs(addr.sin_port);
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~PageServer() {
        closesocket(listening_);
        if (thread_.joinable()) thread_.join();
    }
    bool Ok() const { return ok_; }
    std::wstring Url(const wchar_t* path) const { return str::Format(L"http://localhost:%d/%ls", port_, path); }
    // "GET /b.html|kept=1; sess=2" for each request so far.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

  private:
    void Serve() {
        for (;;) {
            SOCKET s = accept(listening_, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            DWORD ms = 10000;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof(ms));
            std::string request;
            char buf[4096];
            int n;
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   (n = recv(s, buf, sizeof(buf), 0)) > 0)
                request.append(buf, n);
            if (request.compare(0, 4, "GET ") != 0) {
                closesocket(s);
                continue;
            }
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            size_t at = request.find("\r\nCookie: ");
            std::string cookie = at == std::string::npos ? "" : request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back("GET " + path + "|" + cookie);
            }
            std::string name = path.substr(1, path.find('.') - 1);
            std::string extra = path == "/set.html"     ? "Set-Cookie: kept=1; Max-Age=3600\r\nSet-Cookie: sess=2\r\n"
                                : path == "/clear.html" ? "Set-Cookie: kept=; Max-Age=0\r\nSet-Cookie: sess=; Max-Age=0\r\n"
                                                        : "";
            std::string body = path.find(".html") == std::string::npos
                                   ? ""
                                   : "<html><body style='background:#fff'><script>location.href = 'app:" + name +
                                         ":' + document.cookie</script></body></html>";
            std::string answer = "HTTP/1.1 " + std::string(body.empty() ? "404 Not Found" : "200 OK") +
                                 "\r\nContent-Type: text/html\r\n" + extra +
                                 "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            send(s, answer.data(), (int)answer.size(), 0);
            closesocket(s);
        }
    }
    SOCKET listening_ = INVALID_SOCKET;
    bool ok_ = false;
    int port_ = 0;
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class RequestsCtrl : public CHtmlCtrl {
  public:
    std::vector<std::wstring> requests;
    bool Heard(const std::wstring& request) const {
        return std::find(requests.begin(), requests.end(), request) != requests.end();
    }

  protected:
    void OnAppRequest(const std::wstring& request) override { requests.push_back(request); }
};

// Whether the Linux process `pid` runs (Wine shows /proc on drive Z:).
bool LinuxProcessRuns(int pid) {
    return pid > 0 && GetFileAttributesW(str::Format(L"Z:\\proc\\%d\\cmdline", pid).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SawRequest(PageServer& server, const std::string& line) {
    std::vector<std::string> all = server.Requests();
    return std::find(all.begin(), all.end(), line) != all.end();
}

struct PageWindow {
    HWND window = nullptr;
    RequestsCtrl ctrl;
    explicit PageWindow(bool visible) {
        window = CreateWindowExW(0, L"STATIC", L"idle test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0),
                                 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    ~PageWindow() { DestroyWindow(window); }
};

}  // namespace

// One story, in order: the idle stop is for the whole process.
TEST(ChromiumIdle, StopsWhenNothingShowsAndComesBackAtTheLastAddressWithItsCookies) {
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kChromium);
    ChromiumEngine& engine = ChromiumEngine::Get();

    // A DevTools port keeps the engine running: tests drive hidden pages through it.
    SetEnvironmentVariableW(L"MINIZUM_DEVTOOLS_PORT", L"17349");
    engine.SetIdleStop(1);
    EXPECT_FALSE(engine.WaitsForShow());
    SetEnvironmentVariableW(L"MINIZUM_DEVTOOLS_PORT", nullptr);
    engine.SetIdleStop(2);
    ASSERT_TRUE(engine.WaitsForShow());

    // A page in a hidden window starts nothing until it shows.
    PageWindow hidden(false);
    ASSERT_TRUE(hidden.ctrl.Create(RECT{0, 0, 200, 100}, hidden.window, 1));
    hidden.ctrl.Navigate2(server.Url(L"hidden.html"));
    PumpUntil([] { return false; }, 3000);
    EXPECT_EQ(engine.BridgePid(), 0);
    EXPECT_TRUE(server.Requests().empty());

    // A shown page starts the engine; it gets both cookies, then moves on to b.html.
    PageWindow shown(true);
    ASSERT_TRUE(shown.ctrl.Create(RECT{0, 0, 200, 100}, shown.window, 1));
    shown.ctrl.Navigate2(server.Url(L"set.html"));
    ASSERT_TRUE(PumpUntil([&] { return shown.ctrl.Heard(L"set:kept=1; sess=2"); }, kWaitMs));
    shown.ctrl.Navigate2(server.Url(L"b.html"));
    ASSERT_TRUE(PumpUntil([&] { return shown.ctrl.Heard(L"b:kept=1; sess=2"); }, kWaitMs));
    const int firstBridge = engine.BridgePid();
    ASSERT_NE(firstBridge, 0);
    EXPECT_FALSE(SawRequest(server, "GET /hidden.html|kept=1; sess=2")) << "the hidden page stayed waiting";

    // Nothing shows: the bridge (and its Chromium) end within the delay and a few looks.
    ShowWindow(shown.window, SW_HIDE);
    EXPECT_TRUE(PumpUntil([&] { return engine.BridgePid() == 0 && !LinuxProcessRuns(firstBridge); }, 30000));

    // Shown again: a new engine, the page back at b.html with the cookie that lasts and the
    // session's one. The page that never showed still waits.
    shown.ctrl.requests.clear();
    ShowWindow(shown.window, SW_SHOW);
    UpdateWindow(shown.window);
    EXPECT_TRUE(PumpUntil([&] { return shown.ctrl.Heard(L"b:kept=1; sess=2"); }, kWaitMs))
        << (shown.ctrl.requests.empty() ? "nothing heard" : str::WideToUtf8(shown.ctrl.requests.back()));
    EXPECT_NE(engine.BridgePid(), 0);
    EXPECT_NE(engine.BridgePid(), firstBridge);
    EXPECT_FALSE(shown.ctrl.Heard(L"set:kept=1; sess=2")) << "it came back at its last address, not its first";
    EXPECT_TRUE(SawRequest(server, "GET /b.html|kept=1; sess=2"));
    EXPECT_TRUE(hidden.ctrl.requests.empty());

    // The hidden page, shown at last, goes where it was sent.
    ShowWindow(hidden.window, SW_SHOW);
    UpdateWindow(hidden.window);
    EXPECT_TRUE(PumpUntil([&] { return hidden.ctrl.Heard(L"hidden:kept=1; sess=2"); }, kWaitMs));
    shown.ctrl.Navigate2(server.Url(L"clear.html"));
    EXPECT_TRUE(PumpUntil([&] { return shown.ctrl.Heard(L"clear:"); }, kWaitMs));
    CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kSystem);
}
