#include "net/http_get_task.h"

#include <vector>

#include "base/handles.h"
#include "base/strings.h"
#include "net/http_client.h"

namespace httpget {

std::wstring FileNameFromUrl(std::wstring_view url) {
    std::wstring_view path = url.substr(0, url.find(L'?'));
    size_t slash = path.rfind(L'/');
    std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    for (wchar_t& c : name)
        if (wcschr(L"\"*/:<>?\\|", c)) c = L'_';
    return name;
}

StatusAction ActionForStatus(int status) {
    if (status == 100 || (status >= 200 && status <= 206)) return StatusAction::GoOn;
    if (status >= 300 && status <= 307) return StatusAction::Redirect;
    if (status == 416) return StatusAction::Restart;
    if (status >= 400 && status <= 504) return StatusAction::Fail;
    return StatusAction::GoOn;
}

// "bytes 5000-9999/10000" -> 5000; -1 when the text has another form.
int64_t ContentRangeStart(const std::wstring& text) {
    if (!str::StartsWith(text, L"bytes ")) return -1;
    const wchar_t* p = text.c_str() + 6;
    if (!iswdigit(*p)) return -1;
    wchar_t* end = nullptr;
    int64_t start = (int64_t)_wcstoui64(p, &end, 10);
    return *end == L'-' ? start : -1;
}

}  // namespace httpget

using httpget::StatusAction;

// Bound of each connect, send and receive step; a stalled server ends the run as incomplete.
static constexpr DWORD kNetTimeoutMs = 30000;

CHttpGetTask::CHttpGetTask() { InitializeCriticalSection(&lock_); }

CHttpGetTask::~CHttpGetTask() {
    Stop();
    if (root_) InternetCloseHandle(root_);
    DeleteCriticalSection(&lock_);
}

bool CHttpGetTask::Open(HWND window, UINT message, const std::wstring& agent, const std::wstring& proxy,
                        const std::wstring& proxyUser, const std::wstring& proxyPassword) {
    if (root_) InternetCloseHandle(root_);
    window_ = window;
    message_ = message;
    useProxy_ = !proxy.empty();
    DWORD type = useProxy_ ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG;
    root_ = InternetOpenW(agent.c_str(), type, useProxy_ ? proxy.c_str() : nullptr, nullptr, 0);
    if (!root_) return false;
    if (useProxy_) {
        if (!proxyUser.empty()) proxyUser_ = proxyUser;
        if (!proxyPassword.empty()) proxyPassword_ = proxyPassword;
    }
    DWORD timeout = kNetTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(root_, option, &timeout, sizeof(timeout));
    return true;
}

void CHttpGetTask::SetTarget(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                             bool startNow) {
    Stop();
    {
        CritSecLock hold(lock_);
        url_ = url;
        folder_ = folder;
        if (!folder_.empty() && folder_.back() != L'\\' && folder_.back() != L'/') folder_ += L'\\';
        fileName_ = fileName;
    }
    if (!startNow) return;
    running_ = 1;
    thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, &threadId_);
    if (!thread_) running_ = 0;
}

void CHttpGetTask::Stop() {
    if (!thread_) return;
    running_ = 0;
    if (WaitForSingleObject(thread_, 500) == WAIT_TIMEOUT) {
        // Closing the handles makes a blocked send or read give up.
        CloseRequest();
        if (WaitForSingleObject(thread_, 1000) == WAIT_TIMEOUT) {
            TerminateThread(thread_, 1);
            CloseFile();
        }
    }
    CloseHandle(thread_);
    thread_ = nullptr;
    threadId_ = 0;
    CritSecLock hold(lock_);
    url_.clear();
}

bool CHttpGetTask::DeletePartFile() {
    CritSecLock hold(lock_);
    if (fileName_.empty()) return false;
    return DeleteFileW((folder_ + fileName_ + L".part").c_str()) != FALSE;
}

std::wstring CHttpGetTask::GetFileName() const {
    CritSecLock hold(lock_);
    return fileName_;
}

std::wstring CHttpGetTask::Url() const {
    CritSecLock hold(lock_);
    return url_;
}

int CHttpGetTask::GetPercent() const {
    int64_t total = total_.load();
    if (!IsRunning() || total == 0) return -1;
    return (int)(downloaded_.load() * 100 / total);
}

DWORD WINAPI CHttpGetTask::ThreadEntry(void* self) {
    auto* task = static_cast<CHttpGetTask*>(self);
    task->Run();
    task->running_ = 0;
    return 0;
}

void CHttpGetTask::Post(WPARAM code, LPARAM value) {
    if (window_) PostMessageW(window_, message_, code, value);
}

void CHttpGetTask::CloseRequest() {
    if (HINTERNET h = request_.exchange(nullptr)) InternetCloseHandle(h);
    if (HINTERNET h = connection_.exchange(nullptr)) InternetCloseHandle(h);
}

void CHttpGetTask::CloseFile() {
    HANDLE h = file_.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// A new part file that everyone may use: the download folder is shared by every account
// that runs the program.
static HANDLE CreateSharedFile(const std::wstring& path) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    wchar_t domain[256];
    DWORD domainSize = 256;
    SID_NAME_USE use;
    std::vector<BYTE> acl(1024);
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), &sd, FALSE};
    bool haveSd = LookupAccountNameW(nullptr, L"everyone", sid, &sidSize, domain, &domainSize, &use) &&
                  InitializeAcl((PACL)acl.data(), (DWORD)acl.size(), ACL_REVISION2) &&
                  AddAccessAllowedAce((PACL)acl.data(), ACL_REVISION2, GENERIC_ALL, sid) &&
                  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
                  SetSecurityDescriptorDacl(&sd, TRUE, (PACL)acl.data(), FALSE);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (haveSd)
        h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    return h;
}

// Opens the part file to append to it, or creates it. Fills the request's header lines.
bool CHttpGetTask::OpenPartFile(const std::wstring& partPath, std::wstring& headers) {
    HANDLE h = CreateFileW(partPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_INVALID_NAME || err == ERROR_FILENAME_EXCED_RANGE) return false;
        h = CreateSharedFile(partPath);
        if (h == INVALID_HANDLE_VALUE) return false;
        file_ = h;
        downloaded_ = 0;
        headers = L"Accept: */*\r\n";
        return true;
    }
    file_ = h;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    LARGE_INTEGER zero = {};
    SetFilePointerEx(h, zero, nullptr, FILE_END);
    downloaded_ = size.QuadPart;
    headers = str::Format(L"Accept: */*\r\nRange: bytes=%llu-\r\n", (unsigned long long)size.QuadPart);
    Post(kResuming, (LPARAM)size.QuadPart);
    return true;
}

bool CHttpGetTask::MakeRequest(const std::wstring& url, const std::wstring& headers) {
    http::UrlParts parts;
    if (!http::SplitUrl(url, parts) || parts.scheme != INTERNET_SCHEME_HTTP) return false;
    CloseRequest();
    HINTERNET connection =
        InternetConnectW(root_, parts.server.c_str(), parts.port, parts.user.empty() ? nullptr : parts.user.c_str(),
                         parts.password.empty() ? nullptr : parts.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) return false;
    connection_ = connection;
    // Redirects are followed by the attempt loop, which bounds them; the cache is bypassed so
    // a resumed request is never answered from a stale copy and large files are written once.
    DWORD flags = INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE;
    HINTERNET request = HttpOpenRequestW(connection, L"GET", parts.object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (!request) {
        CloseRequest();
        return false;
    }
    request_ = request;
    bool ok = HttpAddRequestHeadersW(request, headers.c_str(), (DWORD)-1, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (ok && useProxy_) {
        if (!proxyUser_.empty())
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_USERNAME, (void*)proxyUser_.c_str(),
                               (DWORD)proxyUser_.size() * 2 + 2);
        if (!proxyPassword_.empty())
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_PASSWORD, (void*)proxyPassword_.c_str(),
                               (DWORD)proxyPassword_.size() * 2 + 2);
    }
    ok = ok && HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    if (!ok) CloseRequest();
    return ok;
}

static std::wstring QueryText(HINTERNET request, DWORD what) {
    wchar_t buf[1024];
    DWORD size = sizeof(buf);
    DWORD index = 0;
    if (!HttpQueryInfoW(request, what, buf, &size, &index)) return {};
    return std::wstring(buf, size / sizeof(wchar_t));
}

// A relative Location is taken against the address that answered.
static std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location) {
    wchar_t buf[INTERNET_MAX_URL_LENGTH];
    DWORD size = INTERNET_MAX_URL_LENGTH;
    if (InternetCombineUrlW(base.c_str(), location.c_str(), buf, &size, ICU_BROWSER_MODE)) return std::wstring(buf, size);
    return location;
}

// Empties the part file: the server sent the whole resource instead of the part asked for.
bool CHttpGetTask::TruncatePartFile() {
    LARGE_INTEGER zero = {};
    HANDLE h = file_.load();
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return false;
    downloaded_ = 0;
    return true;
}

// The attempt loop: opens the part file, asks for what is missing and follows redirects and
// restarts until an answer can be read. False when it ended the run with a notification.
bool CHttpGetTask::Connect(const std::wstring& partPath) {
    int redirects = 0, restarts = 0;
    // Ends the run: closes what is open and, where nothing was kept, removes the part file.
    auto fail = [&](WPARAM code, LPARAM value) {
        CloseFile();
        CloseRequest();
        if (downloaded_ == 0) DeleteFileW(partPath.c_str());
        if (!running_) return true;  // a failure caused by Stop reads as stopped
        Post(code, value);
        return false;
    };
    auto restart = [&](int status) {
        CloseFile();
        CloseRequest();
        if (!DeleteFileW(partPath.c_str())) {
            Post(kFileError, status);
            return false;
        }
        downloaded_ = 0;
        if (++restarts > kMaxRestarts) return fail(kHttpError, status);
        return true;
    };
    while (running_) {
        std::wstring headers;
        if (!OpenPartFile(partPath, headers)) {
            Post(kFileError, 0);
            return false;
        }
        std::wstring url = Url();
        if (!MakeRequest(url, headers)) return fail(kRequestFailed, 0);

        HINTERNET request = request_.load();
        int status = _wtoi(QueryText(request, HTTP_QUERY_STATUS_CODE).c_str());
        switch (httpget::ActionForStatus(status)) {
        case StatusAction::GoOn: break;
        case StatusAction::Redirect: {
            std::wstring location = QueryText(request, HTTP_QUERY_LOCATION);
            if (location.empty()) break;
            if (++redirects > kMaxRedirects) return fail(kHttpError, status);
            {
                CritSecLock hold(lock_);
                url_ = ResolveLocation(url, location);
            }
            CloseFile();
            CloseRequest();
            continue;
        }
        case StatusAction::Restart:
            if (!restart(status)) return false;
            continue;
        case StatusAction::Fail: return fail(kHttpError, status);
        }

        int64_t have = downloaded_;
        if (have > 0 && status == 200) {
            // The server ignored the range and sends the whole resource: start the file over
            // rather than append a second copy.
            if (!TruncatePartFile()) return fail(kFileError, status);
            have = 0;
        } else if (have > 0 && status == 206) {
            int64_t start = httpget::ContentRangeStart(QueryText(request, HTTP_QUERY_CONTENT_RANGE));
            if (start >= 0 && start != have) {
                if (!restart(status)) return false;
                continue;
            }
        }
        std::wstring length = QueryText(request, HTTP_QUERY_CONTENT_LENGTH);
        if (!length.empty() && iswdigit(length[0])) {
            total_ = (int64_t)_wcstoui64(length.c_str(), nullptr, 10) + have;
        } else if (have > 0) {
            // A resumed answer of unknown length cannot be checked: start over.
            if (!restart(status)) return false;
            continue;
        } else {
            total_ = 0;
        }
        Post(kSizeKnown, (LPARAM)total_.load());
        return true;
    }
    return true;
}

// The read loop: appends the body to the part file.
CHttpGetTask::ReadEnd CHttpGetTask::ReadBody(std::vector<char>& buffer) {
    HINTERNET request = request_.load();
    while (running_) {
        DWORD n = 0;
        if (!InternetReadFile(request, buffer.data(), (DWORD)buffer.size(), &n)) return running_ ? ReadEnd::Failed : ReadEnd::Stopped;
        // Never more than the announced size: extra bytes from a faulty server are dropped.
        int64_t total = total_, have = downloaded_;
        if (total > 0 && have + n > total) n = (DWORD)(total - have);
        if (n > 0) {
            DWORD written = 0;
            if (!WriteFile(file_.load(), buffer.data(), n, &written, nullptr) || written != n) return ReadEnd::WriteFailed;
            downloaded_ = have + n;
        }
        Post(kProgress, (LPARAM)downloaded_.load());
        if (n == 0 || (total > 0 && downloaded_ == total)) return ReadEnd::Ended;
    }
    return ReadEnd::Stopped;
}

void CHttpGetTask::Run() {
    CloseFile();
    CloseRequest();
    total_ = 0;
    Post(kStarted, 0);
    std::vector<char> buffer(kBufferSize);
    Post(kBufferReady, 0);

    std::wstring name = GetFileName();
    if (name.empty()) {
        name = httpget::FileNameFromUrl(Url());
        if (name.empty()) {
            Post(kRequestFailed, 0);
            return;
        }
        CritSecLock hold(lock_);
        fileName_ = name;
    }
    std::wstring partPath;
    {
        CritSecLock hold(lock_);
        partPath = folder_ + name + L".part";
    }
    if (!Connect(partPath)) return;
    ReadEnd end = request_.load() ? ReadBody(buffer) : ReadEnd::Stopped;
    CloseFile();
    CloseRequest();

    int64_t total = total_, downloaded = downloaded_;
    bool complete = total > 0 ? downloaded == total : end == ReadEnd::Ended;
    if (end == ReadEnd::WriteFailed) {
        Post(kFileError, 0);
    } else if (!complete) {
        Post(running_ ? kIncomplete : kStopped, (LPARAM)this);
    } else {
        std::wstring finalPath = partPath.substr(0, partPath.size() - 5);
        DeleteFileW(finalPath.c_str());
        if (!MoveFileW(partPath.c_str(), finalPath.c_str())) {
            Post(kRenameFailed, 0);
            return;
        }
        OnFileComplete();
        Post(kComplete, (LPARAM)this);
    }
}
