#include "net/download_run.h"

#include <algorithm>

#include "base/log.h"
#include "base/strings.h"
#include "net/http_client.h"
#include "net/http_get_task.h"

namespace httpget {

using Task = CHttpGetTask;

static std::atomic<int> runsAlive{0};

int DownloadRun::Alive() { return runsAlive.load(); }

DownloadRun::DownloadRun(RunSetup setup) : setup_(std::move(setup)), url_(setup_.url), fileName_(setup_.fileName) {
    downloaded_ = setup_.downloaded;
    runsAlive++;
}

DownloadRun::~DownloadRun() {
    CloseFile();
    CloseRequest();
    runsAlive--;
}

std::wstring DownloadRun::FileName() const {
    std::lock_guard<std::mutex> hold(lock_);
    return fileName_;
}

std::wstring DownloadRun::Url() const {
    std::lock_guard<std::mutex> hold(lock_);
    return url_;
}

void DownloadRun::Abandon() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        abandoned_ = true;
        // The worker let go posts nothing more, so the stop it was asked for is told here: the
        // owner always hears how a run it stopped ended.
        if (setup_.window) PostMessageW(setup_.window, setup_.message, Task::kStopped, setup_.task);
    }
    // The part file is the owner's again at once (to delete or to resume from): closed here,
    // and the worker touches it no more.
    std::lock_guard<std::mutex> hold(fileLock_);
    fileShut_ = true;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

// Under the lock, so that Abandon cannot slip in between the check and the post.
void DownloadRun::Post(WPARAM code, LPARAM value) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!abandoned_ && setup_.window) PostMessageW(setup_.window, setup_.message, code, value);
}

void DownloadRun::Fail(const std::string& why) {
    zlog::Error("download of " + str::WideToUtf8(Url()) + " failed: " + why);
}

static std::string WinInetError(DWORD code) { return http::ErrorText(code); }

void DownloadRun::CloseRequest() {
    if (HINTERNET h = request_.exchange(nullptr)) InternetCloseHandle(h);
    if (HINTERNET h = connection_.exchange(nullptr)) InternetCloseHandle(h);
}

void DownloadRun::CloseFile() {
    std::lock_guard<std::mutex> hold(fileLock_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

// Deletes the part file unless the run was let go (the file is no longer the worker's then).
bool DownloadRun::DeletePart(const std::wstring& partPath) {
    std::lock_guard<std::mutex> hold(fileLock_);
    return !fileShut_ && DeleteFileW(partPath.c_str());
}

bool DownloadRun::FileShut() {
    std::lock_guard<std::mutex> hold(fileLock_);
    return fileShut_;
}

// Opens the part file to append to it, or creates it. Fills the request's header lines.
bool DownloadRun::OpenPartFile(const std::wstring& partPath, std::wstring& headers) {
    std::unique_lock<std::mutex> hold(fileLock_);
    if (fileShut_) return false;
    HANDLE h = CreateFileW(partPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err != ERROR_INVALID_NAME && err != ERROR_FILENAME_EXCED_RANGE) {
            // Default access rights: the file is its user's, like the folder it is made in.
            h = CreateFileW(partPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
            err = GetLastError();
        }
        if (h == INVALID_HANDLE_VALUE) {
            hold.unlock();
            Fail("cannot create the part file " + str::WideToUtf8(partPath) + ": " + zlog::ErrorText(err));
            return false;
        }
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
    // An empty part file asks for everything: a range is asked exactly when bytes are kept.
    headers = size.QuadPart == 0 ? std::wstring(L"Accept: */*\r\n")
                                 : str::Format(L"Accept: */*\r\nRange: bytes=%llu-\r\n", (unsigned long long)size.QuadPart);
    hold.unlock();
    Post(Task::kResuming, (LPARAM)size.QuadPart);
    return true;
}

bool DownloadRun::MakeRequest(const std::wstring& url, const std::wstring& headers) {
    http::UrlParts parts;
    if (!http::SplitUrl(url, parts) || !http::IsWebScheme(parts.scheme)) {
        Fail("not an http or https address");
        return false;
    }
    CloseRequest();
    HINTERNET root = (HINTERNET)setup_.root.get();
    HINTERNET connection =
        InternetConnectW(root, parts.server.c_str(), parts.port, parts.user.empty() ? nullptr : parts.user.c_str(),
                         parts.password.empty() ? nullptr : parts.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        Fail("cannot connect: " + WinInetError(GetLastError()));
        return false;
    }
    connection_ = connection;
    // Redirects are followed by the attempt loop, which bounds them; the cache is bypassed so
    // a resumed request is never answered from a stale copy and large files are written once.
    DWORD flags = INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE | http::SchemeFlags(parts.scheme);
    HINTERNET request = HttpOpenRequestW(connection, L"GET", parts.object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (!request) {
        DWORD err = GetLastError();
        CloseRequest();
        Fail("cannot open the request: " + WinInetError(err));
        return false;
    }
    request_ = request;
    bool ok = HttpAddRequestHeadersW(request, headers.c_str(), (DWORD)-1, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (ok && setup_.useProxy) {
        const std::wstring& user = setup_.proxyUser;
        const std::wstring& password = setup_.proxyPassword;
        if (!user.empty())
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_USERNAME, (void*)user.c_str(), (DWORD)user.size() * 2 + 2);
        if (!password.empty())
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_PASSWORD, (void*)password.c_str(),
                               (DWORD)password.size() * 2 + 2);
    }
    ok = ok && HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    if (!ok) {
        DWORD err = GetLastError();
        CloseRequest();
        if (running_) Fail("cannot send the request: " + WinInetError(err));
    }
    return ok;
}

static std::wstring QueryText(HINTERNET request, DWORD what) { return http::QueryHeader(request, what); }

// Empties the part file: the server sent the whole resource instead of the part asked for.
bool DownloadRun::TruncatePartFile() {
    LARGE_INTEGER zero = {};
    std::lock_guard<std::mutex> hold(fileLock_);
    if (file_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file_))
        return false;
    downloaded_ = 0;
    return true;
}

// The attempt loop: opens the part file, asks for what is missing and follows redirects and
// restarts until an answer can be read. False when it ended the run with a notification.
bool DownloadRun::Connect(const std::wstring& partPath) {
    int redirects = 0, restarts = 0;
    // Ends the run: closes what is open and, where nothing was kept, removes the part file.
    auto fail = [&](WPARAM code, LPARAM value) {
        CloseFile();
        CloseRequest();
        if (downloaded_ == 0) DeletePart(partPath);
        if (!running_) return true;  // a failure caused by Stop reads as stopped
        Post(code, value);
        return false;
    };
    auto restart = [&](int status) {
        CloseFile();
        CloseRequest();
        if (!DeletePart(partPath)) {
            DWORD err = GetLastError();
            if (FileShut()) return false;  // let go: nothing to report
            Fail(str::FormatA("HTTP %d asks to start over, but the part file %s cannot be deleted: %s", status,
                              str::WideToUtf8(partPath).c_str(), zlog::ErrorText(err).c_str()));
            Post(Task::kFileError, status);
            return false;
        }
        downloaded_ = 0;
        if (++restarts > Task::kMaxRestarts) {
            Fail(str::FormatA("HTTP %d, still after %d restarts from zero", status, Task::kMaxRestarts));
            return fail(Task::kHttpError, status);
        }
        return true;
    };
    while (running_) {
        std::wstring headers;
        if (!OpenPartFile(partPath, headers)) {
            Post(Task::kFileError, 0);
            return false;
        }
        std::wstring url = Url();
        if (!MakeRequest(url, headers)) return fail(Task::kRequestFailed, 0);

        HINTERNET request = request_.load();
        int status = http::StatusCode(request);
        switch (httpget::ActionForStatus(status)) {
        case StatusAction::GoOn: break;
        case StatusAction::Redirect: {
            std::wstring location = QueryText(request, HTTP_QUERY_LOCATION);
            if (location.empty()) {
                Fail(str::FormatA("HTTP %d without a Location", status));
                return fail(Task::kHttpError, status);
            }
            if (++redirects > Task::kMaxRedirects) {
                Fail(str::FormatA("HTTP %d, more than %d redirects", status, Task::kMaxRedirects));
                return fail(Task::kHttpError, status);
            }
            std::wstring next = http::ResolveLocation(url, location);
            if (next.empty()) {
                Fail(str::FormatA("HTTP %d to a Location that is no address (%llu characters)", status,
                                  (unsigned long long)location.size()));
                return fail(Task::kHttpError, status);
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                url_ = next;
            }
            CloseFile();
            CloseRequest();
            continue;
        }
        case StatusAction::Restart:
            if (!restart(status)) return false;
            continue;
        case StatusAction::Fail:
            Fail(str::FormatA("HTTP %d", status));
            return fail(Task::kHttpError, status);
        }
        if (status == 206 && downloaded_ == 0) {
            // Only a request for a range may be answered with a part.
            Fail("HTTP 206 to a request for the whole file");
            return fail(Task::kHttpError, status);
        }

        int64_t have = downloaded_;
        if (have > 0 && status == 200) {
            // The server ignored the range and sends the whole resource: start the file over
            // rather than append a second copy.
            if (!TruncatePartFile()) {
                DWORD err = GetLastError();
                Fail("cannot empty the part file " + str::WideToUtf8(partPath) + ": " + zlog::ErrorText(err));
                return fail(Task::kFileError, status);
            }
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
        if (setup_.maxBytes && (uint64_t)total_.load() > setup_.maxBytes) {
            TooLarge(partPath);
            return false;
        }
        Post(Task::kSizeKnown, (LPARAM)total_.load());
        return true;
    }
    return true;
}

// Ends a run whose answer is larger than the caller allows: nothing of it is kept.
void DownloadRun::TooLarge(const std::wstring& partPath) {
    zlog::Refused("the answer of " + str::WideToUtf8(Url()) +
                  str::FormatA(": larger than the %llu bytes allowed; nothing of it is kept",
                               (unsigned long long)setup_.maxBytes));
    CloseFile();
    CloseRequest();
    DeletePart(partPath);
    downloaded_ = 0;
    if (running_) Post(Task::kTooLarge, (LPARAM)setup_.maxBytes);
}

// Appends to the part file unless the run was let go. False when the write failed or the
// file is no longer the worker's (then FileShut() tells which).
bool DownloadRun::WriteChunk(const char* data, DWORD n) {
    DWORD written = 0;
    std::lock_guard<std::mutex> hold(fileLock_);
    if (fileShut_) return false;
    if (!WriteFile(file_, data, n, &written, nullptr) || written != n) return false;
    downloaded_ += n;
    return true;
}

// The size of the next read: twice the last after a quick read, half after a slow one, within
// the buffer and never below the first read's size.
static DWORD NextReadSize(DWORD size, ULONGLONG tookMs, size_t buffer) {
    if (tookMs < Task::kReadTargetMs) return (DWORD)std::min<size_t>((size_t)size * 2, buffer);
    if (tookMs > Task::kReadTargetMs) return std::max<DWORD>(size / 2, Task::kBufferSize);
    return size;
}

// The read loop: appends the body to the part file, posting progress at a bounded rate; the
// last count is always posted before the loop ends.
DownloadRun::ReadEnd DownloadRun::ReadBody(std::vector<char>& buffer) {
    HINTERNET request = request_.load();
    DWORD want = (DWORD)std::min<size_t>(Task::kBufferSize, buffer.size());
    int64_t posted = -1;
    ULONGLONG lastPost = 0;
    auto report = [&](bool now) {
        int64_t have = downloaded_;
        ULONGLONG tick = GetTickCount64();
        if (have == posted || (!now && posted >= 0 && tick - lastPost < Task::kProgressEveryMs)) return;
        Post(Task::kProgress, (LPARAM)have);
        posted = have;
        lastPost = tick;
    };
    while (running_) {
        DWORD n = 0;
        ULONGLONG start = GetTickCount64();
        if (!InternetReadFile(request, buffer.data(), want, &n)) {
            DWORD err = GetLastError();
            report(true);
            if (!running_) return ReadEnd::Stopped;
            Fail(str::FormatA("reading stopped at %lld of %lld bytes: %s", (long long)downloaded_.load(),
                              (long long)total_.load(), WinInetError(err).c_str()));
            return ReadEnd::Failed;
        }
        want = NextReadSize(want, GetTickCount64() - start, buffer.size());
        // Never more than the announced size: extra bytes from a faulty server are dropped.
        int64_t total = total_, have = downloaded_;
        if (total > 0 && have + n > total) n = (DWORD)(total - have);
        if (setup_.maxBytes && (uint64_t)(have + n) > setup_.maxBytes) {
            report(true);
            return ReadEnd::TooLarge;
        }
        if (n > 0 && !WriteChunk(buffer.data(), n)) {
            DWORD err = GetLastError();
            if (FileShut()) return ReadEnd::Stopped;
            report(true);
            SetLastError(err);
            return ReadEnd::WriteFailed;
        }
        bool last = n == 0 || (total > 0 && downloaded_ == total);
        // The first read is always reported (posted stays -1 until then).
        report(last);
        if (last) return ReadEnd::Ended;
    }
    report(true);
    return ReadEnd::Stopped;
}

void DownloadRun::Execute() {
    total_ = 0;
    Post(Task::kStarted, 0);
    std::vector<char> buffer(Task::kMaxReadSize);
    Post(Task::kBufferReady, 0);

    std::wstring name = FileName();
    if (name.empty()) {
        name = httpget::FileNameFromUrl(Url());
        if (name.empty()) {
            Fail("the address names no file");
            Post(Task::kRequestFailed, 0);
            running_ = 0;
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        fileName_ = name;
    }
    std::wstring partPath = setup_.folder + name + L".part";
    if (Connect(partPath)) {
        ReadEnd end = request_.load() ? ReadBody(buffer) : ReadEnd::Stopped;
        if (end == ReadEnd::WriteFailed) {
            DWORD err = GetLastError();
            Fail("cannot write the part file " + str::WideToUtf8(partPath) + ": " + zlog::ErrorText(err));
        }
        CloseFile();
        CloseRequest();
        if (end == ReadEnd::TooLarge)
            TooLarge(partPath);
        else
            Finish(end, partPath);
    }
    CloseFile();
    CloseRequest();
    running_ = 0;
}

// The outcome of a run whose body was read (or stopped).
void DownloadRun::Finish(ReadEnd end, const std::wstring& partPath) {
    int64_t total = total_, downloaded = downloaded_;
    bool complete = total > 0 ? downloaded == total : end == ReadEnd::Ended;
    if (end == ReadEnd::WriteFailed) {
        Post(Task::kFileError, 0);
    } else if (!complete) {
        if (running_ && end != ReadEnd::Failed)
            Fail(str::FormatA("the connection ended at %lld of %lld bytes", (long long)downloaded, (long long)total));
        Post(running_ ? Task::kIncomplete : Task::kStopped, setup_.task);
    } else {
        std::wstring finalPath = partPath.substr(0, partPath.size() - 5);
        std::unique_lock<std::mutex> fileHold(fileLock_);
        if (fileShut_) return;  // let go: the files are the owner's
        DeleteFileW(finalPath.c_str());
        bool moved = MoveFileW(partPath.c_str(), finalPath.c_str());
        DWORD err = GetLastError();
        fileHold.unlock();
        if (!moved) {
            Fail("cannot rename " + str::WideToUtf8(partPath) + " to " + str::WideToUtf8(finalPath) + ": " +
                 zlog::ErrorText(err));
            Post(Task::kRenameFailed, 0);
            return;
        }
        // The hook and the last post happen under the lock: an owner that abandons the run
        // meanwhile waits for them, and afterwards neither happens.
        std::lock_guard<std::mutex> hold(lock_);
        if (abandoned_) return;
        if (setup_.onFileComplete) setup_.onFileComplete();
        if (setup_.window) PostMessageW(setup_.window, setup_.message, Task::kComplete, setup_.task);
    }
}

}  // namespace httpget
