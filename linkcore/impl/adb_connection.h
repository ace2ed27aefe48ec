// One connection to the adb server on this PC, speaking its host protocol. Every read and write
// is bounded by the stall timeout; Cancel (from any thread) makes a blocked call fail at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zum {
namespace linkcore {

enum class AdbError {
    None,
    NoServer,  // nothing answers on the server's port (after one attempt to start it)
    Refused,   // the server answered FAIL; FailMessage() says why
    Broken,    // the connection closed, stalled past the timeout, or was cancelled
    Protocol,  // the server sent something that is not its protocol
    TooLong,   // an answer passed its cap (logged)
};

// Caps on what is read into memory. The adb server's own answers are length-prefixed with four
// hex digits (64 KiB at most), well inside their cap; the phone's shell answers are read to
// their end, and `dumpsys package` runs to tens of MB on real phones.
constexpr size_t kMaxServerAnswer = 1024 * 1024;
constexpr size_t kMaxShellAnswer = 64 * 1024 * 1024;

// How long one read or write may stall, in milliseconds.
int StallTimeoutMs();
void SetStallTimeoutMs(int ms);

// The server's port: ANDROID_ADB_SERVER_PORT when set to a valid port, else 5037. Read each time.
int AdbServerPort();

class AdbConnection {
  public:
    AdbConnection();
    ~AdbConnection();
    AdbConnection(const AdbConnection&) = delete;
    AdbConnection& operator=(const AdbConnection&) = delete;

    // Connects to the server; when nothing answers, starts it (see StartAdbServer) and retries.
    bool Connect(bool startServer = true);
    // Sends a host request and reads the server's OKAY or FAIL.
    bool Request(const std::string& request);
    // host:transport:<serial> and then `service`: the connection then speaks to the phone.
    bool OpenService(const std::string& serial, const std::string& service);

    // Waits up to `ms` for bytes (or the other side's close); false when none came in time or the
    // connection was cancelled. The next read tells which it was.
    bool WaitReadable(int ms);
    bool ReadExact(void* buffer, size_t size);
    // Some bytes, up to `size`: what has arrived, or with `wait` at least one byte once it
    // comes. 0 when nothing has arrived and `wait` is false; -1 on failure.
    int ReadAvailable(void* buffer, size_t size, bool wait);
    // A length-prefixed text (four hex digits, then the text).
    bool ReadHexString(std::string* out);
    // Everything until the other side closes; past `cap` bytes it fails with TooLong, *out
    // emptied, and a line in the log naming the service.
    bool ReadToEnd(std::string* out, size_t cap = kMaxShellAnswer);
    bool WriteAll(const void* data, size_t size);
    // Starts sending `size` bytes and returns at once, so that the caller can prepare the next
    // bytes meanwhile; FinishWrite waits for them (bounded by the stall timeout). The bytes must
    // stay put until FinishWrite returns; one such write at a time. FinishWrite(true) abandons
    // the write instead (the connection is then unusable).
    bool StartWrite(const void* data, size_t size);
    bool FinishWrite(bool abandon = false);

    // The per-call stall bound, when a step may take longer than usual (installs).
    void SetTimeout(int ms);
    // Makes a blocked call fail and closes the connection. Safe from any thread.
    void Cancel();
    void Close();

    AdbError Error() const { return error_; }
    const std::string& FailMessage() const { return fail_; }

  private:
    struct PendingWrite;
    bool Fail(AdbError e);
    bool ServerAnswered();
    bool IssueWrite();
    void AbandonWrite();
    bool ConnectOnce(int port);
    bool ReadStatus();
    bool WaitReady(bool write);

    std::mutex socket_lock_;  // guards s_ against Cancel from another thread
    uintptr_t s_ = kNoSocket;  // a SOCKET; kept out of this header so includers need no winsock2.h
    static constexpr uintptr_t kNoSocket = ~(uintptr_t)0;
    std::atomic<bool> cancelled_{false};
    int timeout_ms_ = 0;  // 0: the global stall timeout
    AdbError error_ = AdbError::None;
    std::string fail_;
    std::string service_;  // the last service opened, for the log
    std::unique_ptr<PendingWrite> pending_;
};

// The link to the server broke: the next server that answers may be another one, and its
// version is logged again.
void ForgetServerVersion();
// What the last connection that could start the server found (the ServerTrouble codes).
int LastServerTrouble();

// Runs "adb.exe start-server" from the first place AdbCandidates names where the file exists
// (logging which place it was) and waits for it, at most once every few seconds across the
// process. False when there is no adb or it did not start.
bool StartAdbServer();

}  // namespace linkcore
}  // namespace zum
