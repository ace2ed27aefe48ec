// HttpClient and HttpRequest against the recording fault server on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "base/log.h"
#include "tests/servers/loopback_servers.h"
#include "net/http_client.h"

using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testservers::Requests;

// SERVER_STATE is the fixture's state folder. Requests recorded by the plain server are kept in
// its "requests" folder.
static const std::string kState = SERVER_STATE;
static const std::string kRecords = kState + "/requests";

// The port is read from the state folder's faults.port file. It is 0 when that server is not
// running.
static std::wstring Faults() { return testservers::BaseUrl(testservers::Port(kState, "faults")); }

TEST(HttpClientText, UrlsOver1024CharactersAreCut) {
    struct Case {
        size_t length, expected;
    } cases[] = {{10, 10}, {1024, 1024}, {1025, 1023}, {2000, 1023}};
    for (const auto& c : cases) EXPECT_EQ(http::LimitUrl(std::wstring(c.length, L'a')).size(), c.expected) << c.length;
}

TEST(HttpClientText, BodyIsTheLowByteOfEachCharacter) {
    // Only the low byte of each character is kept: 0x4E2D sends 0x2D and 0x00E9 sends 0xE9.
    EXPECT_EQ(http::BodyBytes(L"a=1&b=\x4E2D\x00E9"), std::string("a=1&b=\x2D\xE9"));
}

TEST(HttpClientText, SplitUrlGivesServerPortAndObjectWithQuery) {
    http::UrlParts p;
    ASSERT_TRUE(http::SplitUrl(L"http://127.0.0.1:8080/pulse/data/sink?profile=minizum", p));
    EXPECT_EQ(p.scheme, INTERNET_SCHEME_HTTP);
    EXPECT_EQ(p.server, L"127.0.0.1");
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.object, L"/pulse/data/sink?profile=minizum");
    // When the URL has no port and no path, the port defaults to 80 and the object to "/".
    ASSERT_TRUE(http::SplitUrl(L"http://host", p));
    EXPECT_EQ(p.object, L"/");
    EXPECT_EQ(p.port, 80);
    EXPECT_FALSE(http::SplitUrl(L"no url at all", p));
}

TEST(HttpClientText, ResolveLocationOfAnyLength) {
    const std::wstring base = L"http://h:1/a/b/c.bin?q=1";
    const std::wstring pad(5000, L'x');
    struct Case {
        std::wstring target, expected;
    } cases[] = {
        {L"https://other/x.bin", L"https://other/x.bin"},
        {L"//other:2/x", L"http://other:2/x"},
        {L"/x/y.bin?z=" + pad, L"http://h:1/x/y.bin?z=" + pad},
        {L"d.bin", L"http://h:1/a/b/d.bin"},
        {L"../d.bin#f", L"http://h:1/a/d.bin#f"},
        {L"../../../d.bin", L"http://h:1/d.bin"},
        {L"./", L"http://h:1/a/b/"},
        {L"?r=2", L"http://h:1/a/b/c.bin?r=2"},
        {L"", L""},
    };
    // The cases cover an absolute target, a scheme-relative one that takes the base's scheme, a
    // rooted one, plain relative ones, and ".." steps that stop at the root. The 5000-character
    // pad shows there is no length limit, and an empty target gives an empty result.
    for (const auto& c : cases) EXPECT_EQ(http::ResolveLocation(base, c.target), c.expected) << str::WideToUtf8(c.target.substr(0, 40));
    EXPECT_EQ(http::ResolveLocation(L"http://h", L"x"), L"http://h/x");
}

// Sends one POST and returns the request the server recorded for `tag`.
static testservers::Recorded Post(const std::wstring& url, const std::wstring& body, const std::string& tag,
                                  const std::string& records = kRecords) {
    HttpClient client;
    EXPECT_TRUE(client.Open(L"ZedoZUM2", L""));
    // The final argument is true in every call in this file; the meaning of that argument is not
    // shown here.
    std::unique_ptr<HttpRequest> request(client.OpenRequest(L"POST", url, true));
    EXPECT_TRUE(request);
    if (!request) return {};
    request->SetBody(body);
    EXPECT_TRUE(request->Send());
    // The request and the client are released before the server's records are read.
    request.reset();
    client.Close();
    auto found = Requests(records, tag);
    // Each tag must match exactly one recorded request line. When nothing matches, an empty
    // Recorded is returned so the checks that follow fail instead of crashing.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? testservers::Recorded() : found.back();
}

TEST(HttpClient, PostsTheFormBodyWithAgentAndContentType) {
    auto r = Post(Faults() + L"/pulse/data/sink?profile=minizum&t=form", L"a=1&b=\x4E2D", "t=form");
    EXPECT_EQ(r.requestLine, "POST /pulse/data/sink?profile=minizum&t=form HTTP/1.1");
    EXPECT_EQ(r.Header("user-agent"), "ZedoZUM2");
    EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("accept"), "*/*");
    // The body's character 0x4E2D is sent as its low byte 0x2D.
    EXPECT_EQ(r.body, "a=1&b=\x2D");
}

TEST(HttpClient, EmptyBodyGoesWithoutContentTypeOrBody) {
    auto r = Post(Faults() + L"/sink?t=empty", L"", "t=empty");
    EXPECT_FALSE(r.Has("content-type"));
    EXPECT_EQ(r.body, "");
}

TEST(HttpClient, LongUrlIsSentAsItsFirst1023Characters) {
    std::wstring url = Faults() + L"/sink?t=long&pad=";
    // Pads the whole URL to exactly 2000 characters.
    url += std::wstring(2000 - url.size(), L'x');
    auto r = Post(url, L"x=1", "t=long");
    std::string sent = r.requestLine.substr(5, r.requestLine.rfind(' ') - 5);
    EXPECT_EQ(str::Utf8ToWide(sent), url.substr(url.find(L"/sink"), 1023 - url.find(L"/sink")));
}

TEST(HttpClient, OnlyHttpAndHttpsYieldARequest) {
    HttpClient client;
    ASSERT_TRUE(client.Open(L"ZedoZUM2", L""));
    for (const wchar_t* url : {L"ftp://127.0.0.1/x", L"file:///c:/x", L"not a url"}) {
        std::unique_ptr<HttpRequest> request(client.OpenRequest(L"POST", url, true));
        EXPECT_FALSE(request) << url;
    }
}

TEST(HttpClient, PostsOverHttpsToTheTestAuthoritysServer) {
    std::wstring tls = L"https://localhost:" + std::to_wstring(testservers::Port(kState, "faults_tls"));
    // This server records its requests in a separate requests_tls folder.
    auto r = Post(tls + L"/pulse/data/sink?t=tls", L"a=1", "t=tls", kState + "/requests_tls");
    EXPECT_EQ(r.body, "a=1");
}

// Only a 200 answer counts as sent; anything else is a failure with its status in the log.
TEST(HttpClient, StatusesOtherThan200FailTheSend) {
    ScratchFolder logs;
    // The log goes to a scratch folder, and each loop checks it for the line "failed: HTTP" with
    // that status.
    zlog::SetFolder(logs.Path());
    HttpClient client;
    ASSERT_TRUE(client.Open(L"ZedoZUM2", L""));
    for (int status : {201, 204, 302, 500}) {
        std::unique_ptr<HttpRequest> request(client.OpenRequest(L"POST", Faults() + L"/status/" + std::to_wstring(status), true));
        ASSERT_TRUE(request);
        request->SetBody(L"a=1");
        EXPECT_FALSE(request->Send()) << status;
        EXPECT_NE(ReadFileText(zlog::FilePath()).find(str::FormatA("failed: HTTP %d", status)), std::string::npos) << status;
    }
}

TEST(HttpClient, UnreachableServerFailsTheSend) {
    HttpClient client;
    ASSERT_TRUE(client.Open(L"ZedoZUM2", L""));
    // Nothing is expected to listen on loopback port 1, so the send fails.
    std::unique_ptr<HttpRequest> request(client.OpenRequest(L"POST", L"http://127.0.0.1:1/sink", true));
    ASSERT_TRUE(request);  // the connection is only made when sending
    request->SetBody(L"a=1");
    EXPECT_FALSE(request->Send());
}
