// A small synchronous HTTP client over WinINet for requests whose answer nobody reads (the
// statistics upload). HttpClient owns the session; HttpRequest is one request on one
// connection. http and https addresses. Downloads use CHttpGetTask instead.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <string>

class HttpRequest;

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();  // closes the session
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Opens the session (closing an earlier one); an empty proxy uses the system settings.
    bool Open(const std::wstring& agent, const std::wstring& proxy);
    // A new request the caller deletes, or null for a URL that is not http or https, or any failure.
    // URLs longer than 1024 characters are cut to their first 1023.
    HttpRequest* OpenRequest(const std::wstring& verb, const std::wstring& url, bool reload);
    void Close();

    // Upper bound of each connect, send and receive step of this client's requests.
    static constexpr DWORD kTimeoutMs = 30000;

  private:
    friend class HttpRequest;
    std::mutex lock_;  // guards the four strings
    HINTERNET root_ = nullptr;
    std::wstring agent_, proxy_, proxyUser_, proxyPassword_;
};

class HttpRequest {
  public:
    ~HttpRequest();  // closes the request, then its connection
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Form text sent as one byte per character (the low byte of each UTF-16 unit).
    void SetBody(const std::wstring& body) { body_ = body; }
    // Sends the request; a non-empty body goes with "Content-Type: application/x-www-form-urlencoded".
    // True only when the server answered 200; any other end leaves a line in the log.
    bool Send();

  private:
    friend class HttpClient;
    bool SendOnly(std::string& why);
    HttpRequest(HttpClient* client, HINTERNET connection, std::wstring server, INTERNET_PORT port);
    HttpClient* client_;
    HINTERNET connection_;
    std::wstring server_;
    INTERNET_PORT port_;
    std::wstring body_;
    HINTERNET request_ = nullptr;
};

// Pure pieces, exposed for tests.
namespace http {

// The URL as requested: more than 1024 characters are cut to the first 1023.
std::wstring LimitUrl(const std::wstring& url);
// The body's bytes: the low eight bits of each UTF-16 unit.
std::string BodyBytes(const std::wstring& body);

// The parts of a URL that a connection needs, split with InternetCrackUrlW.
struct UrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::wstring server, object, user, password;
    INTERNET_PORT port = 0;
};
// False when the URL does not parse. The object is the path with its query ("/" when empty).
bool SplitUrl(const std::wstring& url, UrlParts& parts);

// http and https: the schemes requests are made for.
bool IsWebScheme(INTERNET_SCHEME scheme);
// What HttpOpenRequestW needs for the scheme: INTERNET_FLAG_SECURE for https. Certificate and
// revocation checks always stay on.
DWORD SchemeFlags(INTERNET_SCHEME scheme);

// Longest answer header read (a Location of any sensible length fits many times over).
constexpr DWORD kMaxHeaderBytes = 1024 * 1024;
// One header of an answer (HTTP_QUERY_LOCATION, ...) whatever its length, up to kMaxHeaderBytes;
// empty when it is missing or longer.
std::wstring QueryHeader(HINTERNET request, DWORD what);
// The answer's status code, 0 when there is none.
int StatusCode(HINTERNET request);
// A WinINet failure for the log: "WinINet error 12029 (...)"; errors about the server's
// certificate say so first ("the server's certificate was refused (WinINet error 12057 ...)").
std::string ErrorText(DWORD code);
// A Location `target` (absolute, "//host/...", "/path", "path" or "?query", of any length) taken
// against the address `base` that answered: "http://h:1/a/b?q" with "../c?d" gives
// "http://h:1/c?d". Empty when `base` has no scheme or `target` is empty. (WinINet's own
// combining cuts long addresses.)
std::wstring ResolveLocation(const std::wstring& base, const std::wstring& target);

// WinINet lets a process hold only a few connections to one server at once (2 or 6 on Windows,
// by its version) and makes further requests wait for one to end: the update check's ten
// requests and twenty downloads from one catalogue would go in waves. Raises the process's limit
// to `connections` for HTTP/1.1 and HTTP/1.0 servers; false (logged) when WinINet refuses.
bool AllowConnectionsPerServer(DWORD connections);

}  // namespace http
