// CHttpGetTask: downloads one HTTP resource into "<folder><name>.part" on a worker thread of
// its own, resuming from a part file left by an earlier run, renames the part file to
// "<folder><name>" when complete, and posts every step to a notification window.
//
// Byte counts are 64-bit everywhere in the task. The notify message's lParam is pointer-sized,
// so in this 64-bit program counts reach the receiver whole (codes 9, 10, 13).
#pragma once
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/threads.h"

namespace httpget {
class DownloadRun;
}

class CHttpGetTask {
  public:
    // Notification codes: the wParam of the notify message. lParam as noted.
    static constexpr WPARAM kRequestFailed = 1;  // URL, connection or send failed, or no file name; 0
    static constexpr WPARAM kFileError = 3;      // part file cannot be created or deleted; 0 or HTTP status
    static constexpr WPARAM kStopped = 4;        // stopped on request before completion; the task
    static constexpr WPARAM kHttpError = 5;      // any status but 200, 206 (to a range request), a
                                                 // redirect with a Location or 416; too many redirects
                                                 // or restarts (then the last status); the status
    static constexpr WPARAM kIncomplete = 6;     // ended short of the expected size, or a read failed; the task
    static constexpr WPARAM kRenameFailed = 7;   // part file could not become the final file; 0
    static constexpr WPARAM kTooLarge = 8;       // the answer is larger than SetMaxBytes allows (the part
                                                 // file is deleted); the limit
    static constexpr WPARAM kSizeKnown = 9;      // total bytes expected (0 when unknown)
    static constexpr WPARAM kProgress = 10;      // bytes downloaded (earlier runs included): after the first
                                                 // read, then at most every kProgressEveryMs, and
                                                 // once more with the final count when reading ends
    static constexpr WPARAM kStarted = 11;       // the worker started; 0
    static constexpr WPARAM kBufferReady = 12;   // the read buffer is ready; 0
    static constexpr WPARAM kResuming = 13;      // resuming: bytes already in the part file
    static constexpr WPARAM kComplete = 14;      // the final file exists; the task

    // Bounds of the attempt loop: a redirect chain (301, 302, 303, 307, 308) or a server that
    // keeps answering 416 ends with kHttpError instead of looping for ever.
    static constexpr int kMaxRedirects = 5;
    static constexpr int kMaxRestarts = 3;
    // Bytes of the first read, and the least any read asks for. A read returns only when it has
    // all it asked for (or the answer ended), so reads start small: progress keeps coming on a
    // slow line.
    static constexpr DWORD kBufferSize = 64 * 1024;
    // Reads grow up to this while data comes fast: much of a read's cost is the same whatever its
    // size, and on a fast line 1 MiB reads take less than half the processor time of 64 KiB ones.
    static constexpr DWORD kMaxReadSize = 1024 * 1024;
    // A read that took less than this asks for twice as much next time; one that took longer, half.
    static constexpr DWORD kReadTargetMs = 100;
    // Progress messages go to the owner's window thread: a few a second are enough for anything
    // it shows (its timers tick once a second), one per read would flood it on a fast line.
    static constexpr DWORD kProgressEveryMs = 250;

    CHttpGetTask();
    virtual ~CHttpGetTask();  // stops the worker, closes the root handle
    CHttpGetTask(const CHttpGetTask&) = delete;
    CHttpGetTask& operator=(const CHttpGetTask&) = delete;

    // Where notifications go, and the WinINet session. An empty proxy uses the system settings.
    bool Open(HWND window, UINT message, const std::wstring& agent, const std::wstring& proxy = {},
              const std::wstring& proxyUser = {}, const std::wstring& proxyPassword = {});
    // Stops a running worker, stores the target and, with startNow, starts a worker.
    // An empty fileName derives the name from the URL. A folder without a trailing separator gets one.
    void SetTarget(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                   bool startNow);
    // Stops the worker: it is asked to end and gets 500 ms; then its connection is closed (which
    // makes a blocked read give up) and it gets 1000 ms more. A worker still busy after that is
    // let go: it ends by itself, closing its own handles and part file, and posts nothing more.
    // Counts are kept; the URL is forgotten.
    void Stop();
    // The most bytes a download started from now on may have (0, the default: no limit). A larger
    // answer, announced or sent, ends it with kTooLarge, and nothing of it is kept.
    void SetMaxBytes(uint64_t bytes) { maxBytes_ = bytes; }
    // Deletes "<folder><name>.part" when a file name is known.
    bool DeletePartFile();

    bool IsRunning() const;
    int64_t GetTotal() const;
    int64_t GetDownloaded() const;
    std::wstring GetFileName() const;
    // downloaded * 100 / total while running with a known total; otherwise -1.
    int GetPercent() const;

    // The two waits of Stop, in milliseconds, and whether Stop closes the connection between
    // them; for tests (not closing stands for a blocking call that closing does not wake).
    static void SetStopWaits(DWORD first, DWORD afterClose, bool closeConnection = true);
    // Workers (with their shared state) still alive in this process; for tests.
    static int WorkersAlive();

  protected:
    // Called on the worker after the final rename, before kComplete is posted. Not called once
    // Stop has given up on the worker.
    virtual void OnFileComplete() {}

  private:
    // The owner's thread alone touches these; the worker has its own copies in run_.
    HWND window_ = nullptr;
    UINT message_ = 0;
    std::shared_ptr<void> root_;  // the WinINet session, shared with running workers
    WorkerThread thread_;
    std::shared_ptr<httpget::DownloadRun> run_;  // the current or last run, null after Stop
    std::wstring url_, folder_, fileName_;
    int64_t total_ = 0, downloaded_ = 0;  // kept from the last run
    bool useProxy_ = false;
    uint64_t maxBytes_ = 0;
    std::wstring proxyUser_, proxyPassword_;
};

// Pure pieces of the task, exposed for tests.
namespace httpget {

// The file name a URL saves as: the text after the last "/" before any "?", with each of
// " * / : < > ? \ | replaced by "_". Empty when the URL ends with "/".
std::wstring FileNameFromUrl(std::wstring_view url);

// What the attempt loop does with an answer's status code: 200 and 206 are read, 301, 302, 303,
// 307 and 308 followed, 416 starts over, and every other status fails.
enum class StatusAction { GoOn, Redirect, Restart, Fail };
StatusAction ActionForStatus(int status);

// The first byte of a Content-Range answer ("bytes 5000-9999/10000" gives 5000); -1 otherwise.
int64_t ContentRangeStart(const std::wstring& text);

}  // namespace httpget
