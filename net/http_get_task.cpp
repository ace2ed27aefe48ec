/*
 * Runs one download per CHttpGetTask on a worker thread of its own. Open makes the WinINet session
 * and sets its timeouts. SetTarget stops any current run, copies the target and settings into a
 * DownloadRun and starts a thread that executes it. Stop asks the run to end, waits, and keeps its
 * counts. While a run exists the getters read its live values, and after Stop they read the copies
 * the task kept; a started SetTarget needs Open first, since the run is handed root_, window_ and
 * message_ as Open set them.
 */
#include "net/http_get_task.h"

#include <atomic>

#include "base/log.h"
#include "base/strings.h"
#include "net/download_run.h"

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
    switch (status) {
    case 200:
    case 206: return StatusAction::GoOn;
    case 301:
    case 302:
    case 303:
    case 307:
    case 308: return StatusAction::Redirect;
    case 416: return StatusAction::Restart;
    default: return StatusAction::Fail;
    }
}

// "bytes 5000-9999/10000" -> 5000; -1 when the text has another form.
int64_t ContentRangeStart(const std::wstring& text) {
    if (!str::StartsWith(text, L"bytes ")) return -1;
    const wchar_t* p = text.c_str() + 6;
    if (!iswdigit(*p)) return -1;
    wchar_t* end = nullptr;
    int64_t start = (int64_t)_wcstoui64(p, &end, 10);
    // The number must be followed by "-": "bytes 5000/10000" gives -1.
    return *end == L'-' ? start : -1;
}

}  // namespace httpget

// Bound of each connect, send and receive step; a stalled server ends the run as incomplete.
static constexpr DWORD kNetTimeoutMs = 30000;

// Process-wide settings that every task's Stop reads and SetStopWaits writes; atomic because they
// may be set and read on different threads.
static std::atomic<DWORD> stopWaitMs{500};
static std::atomic<DWORD> closeWaitMs{1000};
static std::atomic<bool> closeOnStop{true};

void CHttpGetTask::SetStopWaits(DWORD first, DWORD afterClose, bool closeConnection) {
    stopWaitMs = first;
    closeWaitMs = afterClose;
    closeOnStop = closeConnection;
}

int CHttpGetTask::WorkersAlive() { return httpget::DownloadRun::Alive(); }

CHttpGetTask::CHttpGetTask() = default;

// The root handle closes when the last worker holding it is done.
CHttpGetTask::~CHttpGetTask() { Stop(); }

bool CHttpGetTask::Open(HWND window, UINT message, const std::wstring& agent, const std::wstring& proxy,
                        const std::wstring& proxyUser, const std::wstring& proxyPassword) {
    // Drops this task's share of any earlier session first; a worker still holding that session
    // keeps it open until the worker ends.
    root_.reset();
    window_ = window;
    message_ = message;
    useProxy_ = !proxy.empty();
    DWORD type = useProxy_ ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG;
    HINTERNET root = InternetOpenW(agent.c_str(), type, useProxy_ ? proxy.c_str() : nullptr, nullptr, 0);
    if (!root) {
        zlog::Error("downloads: no WinINet session: " + zlog::ErrorText(GetLastError()));
        return false;
    }
    // The deleter closes the session only when its last owner lets go: the task, or a run that
    // SetTarget gave it to.
    root_.reset(root, [](void* h) { InternetCloseHandle((HINTERNET)h); });
    if (useProxy_) {
        // Credentials are stored only when a proxy is used, and only when not empty.
        if (!proxyUser.empty()) proxyUser_ = proxyUser;
        if (!proxyPassword.empty()) proxyPassword_ = proxyPassword;
    }
    DWORD timeout = kNetTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(root, option, &timeout, sizeof(timeout));
    return true;
}

void CHttpGetTask::SetTarget(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                             bool startNow) {
    // Stop comes first, so two workers never write the same part file, and downloaded_, just kept
    // by Stop, seeds the new run's count.
    Stop();
    url_ = url;
    folder_ = folder;
    // "C:\dl" becomes "C:\dl\", so folder + name is a path; an empty folder stays empty.
    if (!folder_.empty() && folder_.back() != L'\\' && folder_.back() != L'/') folder_ += L'\\';
    fileName_ = fileName;
    if (!startNow) return;

    httpget::RunSetup setup;
    setup.window = window_;
    setup.message = message_;
    // The task's address is the lParam of the codes that carry the task (kStopped, kIncomplete,
    // kComplete).
    setup.task = (LPARAM)this;
    setup.root = root_;
    setup.url = url_;
    setup.folder = folder_;
    setup.fileName = fileName_;
    setup.useProxy = useProxy_;
    setup.proxyUser = proxyUser_;
    setup.proxyPassword = proxyPassword_;
    setup.downloaded = downloaded_;
    setup.maxBytes = maxBytes_;
    // Runs on the worker thread.
    setup.onFileComplete = [this] { OnFileComplete(); };
    auto run = std::make_shared<httpget::DownloadRun>(std::move(setup));
    // The worker holds the run too: it outlives the task if Stop has to let it go.
    if (!thread_.Start([run] {
            run->Execute();
            return (DWORD)0;
        })) {
        zlog::Error("download of " + str::WideToUtf8(url_) + ": no thread: " + zlog::ErrorText(GetLastError()));
        return;
    }
    // run_ is set only after the thread started. On failure it stays null, so IsRunning is false
    // and Stop has nothing to do.
    run_ = run;
}

void CHttpGetTask::Stop() {
    if (!run_) return;
    run_->RequestStop();
    // First wait: the run was asked to end and may finish its current step by itself.
    if (!thread_.Wait(stopWaitMs)) {
        if (closeOnStop) run_->CloseRequest();  // how WinINet cancels: a blocked send or read gives up
        if (!thread_.Wait(closeWaitMs)) {
            // The thread's lambda still holds its own shared pointer to the run, so the run lives
            // until the worker returns.
            run_->Abandon();
            zlog::Warn("download of " + str::WideToUtf8(run_->Url()) +
                       ": the worker did not stop in time; it is let go and ends by itself");
        }
    }
    thread_.Release();
    // Counts and name are read before the run is dropped, so the getters keep answering after
    // Stop.
    total_ = run_->Total();
    downloaded_ = run_->Downloaded();
    fileName_ = run_->FileName();
    run_.reset();
    url_.clear();
}

bool CHttpGetTask::IsRunning() const { return run_ && run_->IsRunning(); }
int64_t CHttpGetTask::GetTotal() const { return run_ ? run_->Total() : total_; }
int64_t CHttpGetTask::GetDownloaded() const { return run_ ? run_->Downloaded() : downloaded_; }
std::wstring CHttpGetTask::GetFileName() const { return run_ ? run_->FileName() : fileName_; }

bool CHttpGetTask::DeletePartFile() {
    std::wstring name = GetFileName();
    if (name.empty()) return false;
    // The part file lives in folder_, which SetTarget gave a trailing separator.
    return DeleteFileW((folder_ + name + L".part").c_str()) != FALSE;
}

int CHttpGetTask::GetPercent() const {
    int64_t total = GetTotal();
    // total is 0 when the size is unknown; this also keeps the division below from dividing by
    // zero.
    if (!IsRunning() || total == 0) return -1;
    // Multiplying first keeps the fraction: 2500 of 10000 gives 250000 / 10000 = 25.
    return (int)(GetDownloaded() * 100 / total);
}
