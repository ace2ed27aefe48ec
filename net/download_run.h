// One run of a CHttpGetTask download: everything its worker thread uses (the WinINet session,
// connection and request, the part file, the address and names, the counters) lives here, held
// by the task and by the worker through shared pointers. So when Stop gives up waiting for a
// worker stuck in a blocking call, the worker is let go instead of ended by force: once its call
// returns it closes its WinINet handles itself and ends, and from the moment it was abandoned it
// posts nothing, calls nothing of the task (which may already be gone) and leaves the part file
// alone. The part file is closed by Abandon itself, under the lock the worker takes for every
// step on it, so the owner can delete it or resume from it right after Stop: under Wine,
// closing the request does not wake a read that waits for data, which may then take until the
// receive timeout.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httpget {

struct RunSetup {
    HWND window = nullptr;  // where notifications go
    UINT message = 0;
    LPARAM task = 0;        // the lParam of codes 4, 6 and 14: a value, never followed
    std::shared_ptr<void> root;  // the WinINet session; closed when its last holder lets go
    std::wstring url, folder, fileName;  // folder ends with a separator; empty name: from the URL
    bool useProxy = false;
    std::wstring proxyUser, proxyPassword;
    int64_t downloaded = 0;  // counted so far by earlier runs
    uint64_t maxBytes = 0;   // a larger answer ends the run with nothing kept; 0: no limit
    std::function<void()> onFileComplete;  // on the worker after the rename, unless abandoned
};

class DownloadRun {
  public:
    explicit DownloadRun(RunSetup setup);
    ~DownloadRun();  // closes whatever is still open
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // The whole run, on the worker thread. The running flag is clear when it returns.
    void Execute();

    // From the owner's thread: asks the worker to end at its next step.
    void RequestStop() { running_ = 0; }
    // Closes the connection and request, which makes a blocked send or read give up.
    void CloseRequest();
    // Posts the stop to the owner now; from then on the run posts nothing, calls nothing of its owner and does nothing more with
    // the part file, which this closes. Waits for a post, a completion hook or a file step in
    // progress.
    void Abandon();

    bool IsRunning() const { return running_.load() != 0; }
    int64_t Total() const { return total_.load(); }
    int64_t Downloaded() const { return downloaded_.load(); }
    std::wstring FileName() const;
    std::wstring Url() const;

    // Runs alive in this process (their worker, or a task, still holds them); for tests.
    static int Alive();

  private:
    enum class ReadEnd { Ended, Failed, WriteFailed, Stopped, TooLarge };
    bool Connect(const std::wstring& partPath);
    ReadEnd ReadBody(std::vector<char>& buffer);
    bool WriteChunk(const char* data, DWORD n);
    bool OpenPartFile(const std::wstring& partPath, std::wstring& headers);
    bool TruncatePartFile();
    bool MakeRequest(const std::wstring& url, const std::wstring& headers);
    void Finish(ReadEnd end, const std::wstring& partPath);
    void TooLarge(const std::wstring& partPath);
    void CloseFile();
    bool DeletePart(const std::wstring& partPath);
    bool FileShut();
    void Post(WPARAM code, LPARAM value);
    void Fail(const std::string& why);

    const RunSetup setup_;
    mutable std::mutex lock_;  // guards url_, fileName_ and abandoned_; held while posting
    std::wstring url_, fileName_;
    bool abandoned_ = false;
    std::atomic<int> running_{1};
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> downloaded_{0};
    std::atomic<HINTERNET> connection_{nullptr};
    std::atomic<HINTERNET> request_{nullptr};
    std::mutex fileLock_;  // guards file_ and fileShut_, held for every step on the part file
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool fileShut_ = false;  // set by Abandon: the part file is no longer the worker's
};

}  // namespace httpget
