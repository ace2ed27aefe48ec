/*
 * A synchronous WinINet HTTP client, plus the URL and header helpers it and the download code
 * share. HttpClient::Open must come first: it creates the session with bounded timeouts, and
 * OpenRequest returns null until then. OpenRequest cuts and splits the URL, then makes a
 * connection and a request that the new HttpRequest owns; deleting it closes both. Send then posts
 * the request, with or without a form body, and logs every outcome other than status 200.
 */
#include "net/http_client.h"

#include <vector>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"

namespace http {

// A URL of exactly 1024 characters is kept whole; one of 1025 comes back as its first 1023.
std::wstring LimitUrl(const std::wstring& url) { return url.size() > 1024 ? url.substr(0, 1023) : url; }

std::string BodyBytes(const std::wstring& body) {
    std::string bytes(body.size(), '\0');
    // Only the low byte of each unit survives: U+00E9 becomes byte 0xE9, and U+20AC becomes 0xAC.
    for (size_t i = 0; i < body.size(); i++) bytes[i] = (char)(body[i] & 0xFF);
    return bytes;
}

// Canonical form in browser mode: unsafe characters of the path are escaped, the query is left
// as written ("http://h/a b?q=x y" becomes "http://h/a%20b?q=x y").
static std::wstring Canonical(const std::wstring& url) {
    // Escaping turns one character into up to three ("%20"), so most URLs fit the first buffer;
    // otherwise the retry uses the size the failed call reported.
    DWORD size = (DWORD)url.size() * 3 + 16;
    std::vector<wchar_t> buf(size);
    if (!InternetCanonicalizeUrlW(url.c_str(), buf.data(), &size, ICU_BROWSER_MODE)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buf.resize(size + 1);
        if (!InternetCanonicalizeUrlW(url.c_str(), buf.data(), &size, ICU_BROWSER_MODE)) return {};
    }
    // On success, size holds the length of the result, so the terminator is left out.
    return std::wstring(buf.data(), size);
}

bool SplitUrl(const std::wstring& url, UrlParts& parts) {
    // The URL is canonicalized first so that a path with spaces still cracks; an empty result
    // means the URL did not parse.
    std::wstring canonical = Canonical(url);
    if (canonical.empty()) return false;
    URL_COMPONENTSW uc = {};
    uc.dwStructSize = sizeof(uc);
    // Lengths of 1 ask for pointers into the text rather than copies.
    uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = 1;
    uc.dwUserNameLength = uc.dwPasswordLength = uc.dwSchemeLength = 1;
    if (!InternetCrackUrlW(canonical.c_str(), (DWORD)canonical.size(), 0, &uc)) return false;
    // A component the URL lacks comes back as a null pointer and becomes an empty string.
    auto piece = [](const wchar_t* p, DWORD n) { return p ? std::wstring(p, n) : std::wstring(); };
    parts.scheme = uc.nScheme;
    parts.server = piece(uc.lpszHostName, uc.dwHostNameLength);
    parts.object = piece(uc.lpszUrlPath, uc.dwUrlPathLength) + piece(uc.lpszExtraInfo, uc.dwExtraInfoLength);
    if (parts.object.empty() || parts.object[0] != L'/') parts.object.insert(0, L"/");
    parts.user = piece(uc.lpszUserName, uc.dwUserNameLength);
    parts.password = piece(uc.lpszPassword, uc.dwPasswordLength);
    parts.port = uc.nPort;
    // The scheme and port are already filled in, but the split counts only when a host was found.
    return !parts.server.empty();
}

bool IsWebScheme(INTERNET_SCHEME scheme) { return scheme == INTERNET_SCHEME_HTTP || scheme == INTERNET_SCHEME_HTTPS; }

// Only the secure flag is ever added; no flag that ignores certificate errors is set here.
DWORD SchemeFlags(INTERNET_SCHEME scheme) { return scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0; }

std::wstring QueryHeader(HINTERNET request, DWORD what) {
    std::vector<wchar_t> buf(1024);
    // The first call may say how much it needs; the second, with that much, reads it.
    for (int attempt = 0; attempt < 2; attempt++) {
        // The size is in bytes: the first try offers 1024 characters, which is 2048 bytes.
        DWORD size = (DWORD)(buf.size() * sizeof(wchar_t));
        DWORD index = 0;
        // On success, size is the byte count without the terminator, which is halved to give
        // characters; index 0 reads the header's first occurrence.
        if (HttpQueryInfoW(request, what, buf.data(), &size, &index)) return std::wstring(buf.data(), size / sizeof(wchar_t));
        // A missing header fails with a different error and gives empty; so does a needed size
        // above kMaxHeaderBytes.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > kMaxHeaderBytes) return {};
        buf.resize(size / sizeof(wchar_t) + 1);
    }
    return {};
}

int StatusCode(HINTERNET request) {
    DWORD status = 0, size = sizeof(status), index = 0;
    // HTTP_QUERY_FLAG_NUMBER returns the status as a DWORD rather than text; a failed query, for
    // instance when there is no answer, gives 0.
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index)) return 0;
    return (int)status;
}

std::string ErrorText(DWORD code) {
    std::string text = "WinINet error " + zlog::ErrorText(code);
    switch (code) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return "the server's certificate was refused (" + text + ")";
    default: return text;
    }
}

// RFC 3986's removal of "." and ".." segments: "/a/b/../c/./d" gives "/a/c/d".
static std::wstring RemoveDotSegments(const std::wstring& path) {
    std::vector<std::wstring> out;
    // The path must start with "/", which is skipped. "/a//b" keeps its empty segment, "/a/" gives
    // "/a/", and "/../x" gives "/x", because ".." at the root removes nothing.
    size_t at = 1;
    bool endsAsFolder = false;
    while (at <= path.size()) {
        size_t slash = path.find(L'/', at);
        std::wstring segment = path.substr(at, slash == std::wstring::npos ? std::wstring::npos : slash - at);
        // This is reset for every segment, so only the last counts: "/a/b/.." gives "/a/".
        endsAsFolder = segment == L"." || segment == L"..";
        if (segment == L"..") {
            if (!out.empty()) out.pop_back();
        } else if (segment != L".") {
            out.push_back(segment);
        }
        if (slash == std::wstring::npos) break;
        at = slash + 1;
    }
    std::wstring result;
    for (const auto& segment : out) result += L"/" + segment;
    // When every segment is removed, the result is "/" and never empty.
    if (endsAsFolder || result.empty()) result += L"/";
    return result;
}

std::wstring ResolveLocation(const std::wstring& base, const std::wstring& target) {
    if (target.empty()) return {};
    size_t schemeEnd = base.find(L"://");
    if (schemeEnd == std::wstring::npos) return {};
    // An absolute address, with a scheme of letters, digits, "+", "-" or ".".
    size_t colon = target.find(L':');
    // The text before the first colon must start with a letter and contain only scheme characters,
    // so "mailto:x" is returned as it is, while "a/b:c" is not absolute, since "/" comes before
    // the colon.
    if (colon != std::wstring::npos && colon > 0 && iswalpha(target[0]) &&
        target.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == colon)
        return target;
    if (str::StartsWith(target, L"//")) return base.substr(0, schemeEnd + 1) + target;
    size_t pathStart = base.find(L'/', schemeEnd + 3);
    std::wstring origin = base.substr(0, pathStart);
    std::wstring basePath = pathStart == std::wstring::npos ? L"/" : base.substr(pathStart);
    basePath = basePath.substr(0, basePath.find_first_of(L"?#"));
    std::wstring path = target, rest;
    size_t tail = path.find_first_of(L"?#");
    if (tail != std::wstring::npos) {
        rest = path.substr(tail);
        path.resize(tail);
    }
    if (path.empty()) {
        path = basePath;  // "?q" or "#f": the same path
    } else if (path[0] != L'/') {
        // A relative path joins the base's folder: base path "/x/y" with "z" gives "/x/z", and a
        // base with no path gives "/z".
        path = basePath.substr(0, basePath.rfind(L'/') + 1) + path;
    }
    return origin + RemoveDotSegments(path) + rest;
}

bool AllowConnectionsPerServer(DWORD connections) {
    for (DWORD option : {INTERNET_OPTION_MAX_CONNS_PER_SERVER, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER}) {
        // A null handle sets the option for the whole process; on the first refusal the function
        // stops, so the HTTP/1.1 limit may already be raised when the HTTP/1.0 one fails.
        if (!InternetSetOptionW(nullptr, option, &connections, sizeof(connections))) {
            zlog::Error(str::FormatA("WinINet refused %lu connections per server (option %lu): %s", connections,
                                     option, ErrorText(GetLastError()).c_str()));
            return false;
        }
    }
    return true;
}

}  // namespace http

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() { Close(); }

bool HttpClient::Open(const std::wstring& agent, const std::wstring& proxy) {
    // A second Open closes the earlier session first, so its handle is not leaked.
    Close();
    {
        std::lock_guard<std::mutex> hold(lock_);
        agent_ = agent;
        proxy_ = proxy;
    }
    DWORD type = proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY;
    // An empty proxy uses the system's configured settings; otherwise the named proxy is used.
    root_ = InternetOpenW(agent.c_str(), type, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
    if (!root_) return false;
    // Bound every step: a statistics server that accepts and then stalls must not keep the
    // sending thread for ever.
    DWORD timeout = kTimeoutMs;
    // The return values are not checked, so a refused option keeps WinINet's default timeout.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(root_, option, &timeout, sizeof(timeout));
    return true;
}

void HttpClient::Close() {
    if (root_) InternetCloseHandle(root_);
    // Clearing the handle lets Close run again, from the destructor for example, without closing
    // it twice.
    root_ = nullptr;
}

static bool SetStringOption(HINTERNET h, DWORD option, const std::wstring& value) {
    // The length counts the terminator, in bytes.
    return InternetSetOptionW(h, option, (void*)value.c_str(), (DWORD)(value.size() * 2 + 2)) != FALSE;
}

HttpRequest* HttpClient::OpenRequest(const std::wstring& verb, const std::wstring& url, bool reload) {
    if (!root_) return nullptr;
    http::UrlParts parts;
    // The URL is cut before it is split; schemes other than http and https get no connection.
    if (!http::SplitUrl(http::LimitUrl(url), parts) || !http::IsWebScheme(parts.scheme)) return nullptr;

    HINTERNET connection = InternetConnectW(root_, parts.server.c_str(), parts.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, INTERNET_FLAG_EXISTING_CONNECT, 0);
    if (!connection) return nullptr;
    // From here the request owns the connection and closes what was obtained on any failure.
    auto* request = new HttpRequest(this, connection, parts.server, parts.port);
    // The reload flag asks WinINet to fetch from the server rather than from its cache.
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (reload ? INTERNET_FLAG_RELOAD : 0) | http::SchemeFlags(parts.scheme);
    request->request_ = HttpOpenRequestW(connection, verb.c_str(), parts.object.c_str(), nullptr, nullptr, nullptr,
                                         flags, 0);
    bool ok = request->request_ &&
              HttpAddRequestHeadersW(request->request_, L"Accept: */*\r\n", (DWORD)-1,
                                     HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (ok) {
        std::lock_guard<std::mutex> hold(lock_);
        // Proxy credentials are set only for a named proxy; any refusal fails the whole request.
        if (!proxy_.empty()) {
            ok = SetStringOption(request->request_, INTERNET_OPTION_PROXY_USERNAME, proxyUser_) &&
                 SetStringOption(request->request_, INTERNET_OPTION_PROXY_PASSWORD, proxyPassword_);
        }
    }
    if (!ok) {
        // Deleting the request closes whichever of the request and connection handles were
        // obtained.
        delete request;
        return nullptr;
    }
    return request;
}

HttpRequest::HttpRequest(HttpClient* client, HINTERNET connection, std::wstring server, INTERNET_PORT port)
    : client_(client), connection_(connection), server_(std::move(server)), port_(port) {}

HttpRequest::~HttpRequest() {
    // The request is closed before the connection it was opened on.
    if (request_) InternetCloseHandle(request_);
    if (connection_) InternetCloseHandle(connection_);
}

bool HttpRequest::Send() {
    std::string why;
    if (!SendOnly(why)) {
        zlog::Error(str::Format(L"request to %ls:%u failed: ", server_.c_str(), (unsigned)port_) + str::Utf8ToWide(why));
        return false;
    }
    int status = http::StatusCode(request_);
    // Any other status is logged as a failure, 204 or 301 included, and so is 0 when no status
    // could be read.
    if (status != 200) {
        zlog::Error(str::Format(L"request to %ls:%u failed: HTTP %d", server_.c_str(), (unsigned)port_, status));
        return false;
    }
    return true;
}

bool HttpRequest::SendOnly(std::string& why) {
    if (body_.empty()) {
        if (HttpSendRequestW(request_, nullptr, 0, nullptr, 0)) return true;
        why = http::ErrorText(GetLastError());
        return false;
    }

    // The result of adding this header is not checked.
    HttpAddRequestHeadersW(request_, L"Content-Type: application/x-www-form-urlencoded", (DWORD)-1,
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    std::string bytes = http::BodyBytes(body_);
    INTERNET_BUFFERSW buffers = {};
    buffers.dwStructSize = sizeof(buffers);
    buffers.dwBufferLength = 1024;
    // The total byte count is declared in advance, before the body is written in a single call.
    buffers.dwBufferTotal = (DWORD)bytes.size();
    if (!HttpSendRequestExW(request_, &buffers, nullptr, 0, 0)) {
        why = http::ErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure, just as an error does.
    bool wrote = InternetWriteFile(request_, bytes.data(), (DWORD)bytes.size(), &written) && written == bytes.size();
    if (!wrote) why = "the body could not be sent: " + http::ErrorText(GetLastError());
    // The request is ended even after a failed write, and a write error keeps priority in why over
    // an end error.
    bool ended = HttpEndRequestW(request_, nullptr, 0, 0) != FALSE;
    if (wrote && !ended) why = "no answer: " + http::ErrorText(GetLastError());
    return wrote && ended;
}
