// The "pcid" cookie start-up gives WinINet for the API address reaches Chromium too: a page
// served from that address (a loopback server of the test) sees it and sends it.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <wininet.h>

#include "base/strings.h"
#include "shell/settings.h"
#include "tests/support/test_support.h"
#include "web/chromium_engine.h"
#include "web/html_ctrl.h"

using testing_support::PumpUntil;

namespace {

constexpr int kPort = 16017;

// Answers every request on 127.0.0.1:kPort with a page that reports its cookies as an app:
// request, and keeps the Cookie header of each request.
class CookiePageServer {
  public:
    CookiePageServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = bind(listening_, (sockaddr*)&addr, sizeof(addr)) == 0 && listen(listening_, 4) == 0;
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~CookiePageServer() {
        closesocket(listening_);  // ends the accept
        if (thread_.joinable()) thread_.join();
    }
    bool Ok() const { return ok_; }
    std::vector<std::string> cookieHeaders;  // read after the page reported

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
            while (request.find("\r\n\r\n") == std::string::npos && (n = recv(s, buf, sizeof(buf), 0)) > 0)
                request.append(buf, n);
            size_t at = request.find("\r\nCookie: ");
            cookieHeaders.push_back(at == std::string::npos ? "" : request.substr(at + 10, request.find("\r\n", at + 2) - at - 10));
            std::string body = "<html><body><script>location.href = 'app:cookie=' + document.cookie</script></body></html>";
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
            send(s, answer.data(), (int)answer.size(), 0);
            closesocket(s);
        }
    }
    SOCKET listening_ = INVALID_SOCKET;
    bool ok_ = false;
    std::thread thread_;
};

class RequestsCtrl : public CHtmlCtrl {
  public:
    std::vector<std::wstring> requests;

  protected:
    void OnAppRequest(const std::wstring& request) override { requests.push_back(request); }
};

}  // namespace

TEST(ChromiumCookie, ThePcidCookieOfTheApiAddressReachesThePages) {
    CookiePageServer server;
    ASSERT_TRUE(server.Ok());
    const std::wstring api = str::Format(L"http://127.0.0.1:%d", kPort);
    bool had = false;
    std::wstring old = GlobalSettings().getString(L"ApiServer", L"", &had);
    GlobalSettings().setString(L"ApiServer", api);
    ASSERT_TRUE(InternetSetCookieW(api.c_str(), L"pcid", L"5f3c0a"));  // as start-up does

    // As start-up does: Chromium for the controls, the cookie of the configured API address.
    CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kChromium);
    ChromiumEngine::Get().SetCookieAddress([] { return ApiServer(); });
    HWND window = CreateWindowExW(0, L"STATIC", L"cookie test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    {
        RequestsCtrl ctrl;
        ASSERT_TRUE(ctrl.Create(RECT{0, 0, 200, 100}, window, 1));
        ctrl.Navigate2(api + L"/page.html");
        EXPECT_TRUE(PumpUntil([&] { return !ctrl.requests.empty(); }, 60000));
        ASSERT_EQ(ctrl.requests.size(), 1u);
        EXPECT_EQ(ctrl.requests[0], L"cookie=pcid=5f3c0a");
        ASSERT_FALSE(server.cookieHeaders.empty());
        EXPECT_EQ(server.cookieHeaders[0], "pcid=5f3c0a");
    }
    DestroyWindow(window);
    CHtmlCtrl::UseEngine(CHtmlCtrl::Engine::kSystem);
    if (had)
        GlobalSettings().setString(L"ApiServer", old);
    else
        WritePrivateProfileStringW(GlobalSettings().section().c_str(), L"ApiServer", nullptr, GlobalSettings().file().c_str());
}
