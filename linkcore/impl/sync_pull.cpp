/*
 * Pulls a file, stats one, or lists a folder tree over the adb sync service. Each call opens its
 * own sync: session and sends an 8-byte request header (a four-letter id and a little-endian
 * 32-bit length), followed by the path. It then reads the phone's fixed-layout answers and writes
 * QUIT only after it finished cleanly. Failures to open a session are logged and mapped to push
 * result codes. Pulled data passes through FrameReader, which batches socket reads; STAT and LIST
 * replies use exact-size reads.
 */
#include "linkcore/impl/sync_pull.h"

#include <windows.h>

#include <cstring>

#include "base/log.h"
#include "base/strings.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

// The largest DATA body accepted; FrameReader's buffer is sized so that such a frame fits whole.
static constexpr size_t kMaxData = 64 * 1024;
static constexpr size_t kMaxRemotePath = 1024;
static constexpr size_t kMaxName = 255;
static constexpr size_t kMaxFailMessage = 64 * 1024;

// Example: the bytes 00 00 01 00 give 65536.
static uint32_t GetLE32(const char* p) {
    return (uint32_t)(unsigned char)p[0] | (uint32_t)(unsigned char)p[1] << 8 | (uint32_t)(unsigned char)p[2] << 16 |
           (uint32_t)(unsigned char)p[3] << 24;
}

// Example: RECV for "/sdcard/a.txt" sends "RECV", then 0D 00 00 00, then the 13 path bytes.
static bool SendRequest(AdbConnection& c, const char* id, const std::string& path) {
    char header[8];
    memcpy(header, id, 4);
    uint32_t n = (uint32_t)path.size();
    for (int i = 0; i < 4; ++i) header[4 + i] = (char)((n >> (8 * i)) & 0xFF);
    return c.WriteAll(header, 8) && c.WriteAll(path.data(), path.size());
}

static int OpenFailure(const AdbConnection& c, const std::string& serial, std::string* failMessage) {
    if (failMessage) *failMessage = c.FailMessage();
    zlog::Error(str::FormatA("no file session with phone %s: %s", serial.c_str(),
                             c.FailMessage().empty() ? "no answer" : c.FailMessage().c_str()));
    // A server that does not answer gives kPushNoServer, a refused service gives kPushNoDevice,
    // and anything else gives kPushBroken.
    switch (c.Error()) {
    case AdbError::NoServer: return kPushNoServer;
    case AdbError::Refused: return kPushNoDevice;
    default: return kPushBroken;
    }
}


namespace {

// The phone's answers, read from the socket in large pieces (each read under Wine costs far more
// than copying the bytes), handed out frame by frame.
class FrameReader {
  public:
    // The buffer is 1 MiB plus one largest frame, so once Need has moved leftovers to the front
    // there is room for any frame of up to 8 + kMaxData bytes.
    explicit FrameReader(AdbConnection& c) : c_(c), bytes_(kReadPiece + 8 + kMaxData) {}
    // At least `n` bytes at Data(); false when the link broke first.
    bool Need(size_t n) {
        if (end_ - begin_ >= n) return true;
        // Moves the unread bytes to the front; pointers taken from Data() before this no longer
        // point at them.
        if (begin_ > 0) {
            memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        while (end_ < n) {
            // Takes whatever has arrived, up to the free tail, so one call can bring in many
            // frames.
            int got = c_.ReadAvailable(bytes_.data() + end_, bytes_.size() - end_, true);
            if (got <= 0) return false;
            end_ += (size_t)got;
        }
        return true;
    }
    const char* Data() const { return bytes_.data() + begin_; }
    void Take(size_t n) { begin_ += n; }

  private:
    static constexpr size_t kReadPiece = 1 << 20;
    AdbConnection& c_;
    std::vector<char> bytes_;
    size_t begin_ = 0, end_ = 0;
};

}  // namespace

int PullPath(const std::string& serial, const std::string& remote, const PullSinkFn& sink, std::string* failMessage) {
    if (remote.empty() || remote.size() > kMaxRemotePath) return kPushBadArgument;
    AdbConnection c;
    if (!c.OpenService(serial, "sync:")) return OpenFailure(c, serial, failMessage);
    if (!SendRequest(c, "RECV", remote)) return kPushBroken;
    FrameReader in(c);
    auto broke = [&] {
        zlog::Error(str::FormatA("pull of %s from phone %s broke off", remote.c_str(), serial.c_str()));
        return kPushBroken;
    };
    while (true) {
        if (!in.Need(8)) return broke();
        char header[8];
        // The header is copied because Need below may move the bytes it points to.
        memcpy(header, in.Data(), 8);
        uint32_t length = GetLE32(header + 4);
        if (memcmp(header, "DATA", 4) == 0) {
            if (length > kMaxData) return kPushBroken;
            if (!in.Need(8 + (size_t)length)) return broke();
            // The sink's pointer is valid only during the call; the frame is taken only after the
            // sink returns.
            if (!sink(in.Data() + 8, length)) {
                c.Cancel();  // the phone's remaining DATA is not wanted
                return kPullStopped;
            }
            in.Take(8 + (size_t)length);
        } else if (memcmp(header, "DONE", 4) == 0) {
            in.Take(8);
            // QUIT carries a zero length, since the rest of the array is zero-filled; the file is
            // already complete, so the write's result is not checked.
            char quit[8] = {'Q', 'U', 'I', 'T'};
            c.WriteAll(quit, sizeof(quit));
            return kPushOk;
        } else if (memcmp(header, "FAIL", 4) == 0) {
            if (length > kMaxFailMessage || !in.Need(8 + (size_t)length)) return kPushBroken;
            std::string message(in.Data() + 8, length);
            zlog::Error(str::FormatA("phone %s refused to send %s: %s", serial.c_str(), remote.c_str(), message.c_str()));
            if (failMessage) *failMessage = message;
            return kPushRefused;
        } else {
            zlog::Error(str::FormatA("pull of %s from phone %s: not a sync answer", remote.c_str(), serial.c_str()));
            return kPushBroken;
        }
    }
}

int64_t RemoteFileSize(const std::string& serial, const std::string& remote) {
    if (remote.empty() || remote.size() > kMaxRemotePath) return -1;
    AdbConnection c;
    if (!c.OpenService(serial, "sync:")) {
        OpenFailure(c, serial, nullptr);
        return -1;
    }
    char reply[16];
    if (!SendRequest(c, "STAT", remote) || !c.ReadExact(reply, sizeof(reply)) || memcmp(reply, "STAT", 4) != 0) return -1;
    char quit[8] = {'Q', 'U', 'I', 'T'};
    c.WriteAll(quit, sizeof(quit));
    // The 16-byte reply holds the id, mode, size and mtime. Only a regular file (S_IFREG in the
    // S_IFMT bits) gives a size; a folder, a link or any other kind gives -1.
    if ((GetLE32(reply + 4) & 0170000) != 0100000) return -1;
    return GetLE32(reply + 8);
}

namespace {

struct Entry {
    uint32_t mode;
    uint32_t size;
    std::string name;
};

// One folder's entries; false when the link broke or the answer is not a listing.
bool ListOne(AdbConnection& c, const std::string& folder, std::vector<Entry>* entries) {
    if (folder.size() > kMaxRemotePath || !SendRequest(c, "LIST", folder)) return false;
    while (true) {
        char header[20];
        if (!c.ReadExact(header, 4)) return false;
        // A listing ends with a DONE frame as long as a DENT; its 16 trailing bytes are read and
        // dropped.
        if (memcmp(header, "DONE", 4) == 0) return c.ReadExact(header + 4, 16);
        // DENT fields: mode at offset 4, size at 8, mtime at 12 (unused), and name length at 16.
        if (memcmp(header, "DENT", 4) != 0 || !c.ReadExact(header + 4, 16)) return false;
        uint32_t nameLength = GetLE32(header + 16);
        if (nameLength > kMaxName) return false;
        Entry e{GetLE32(header + 4), GetLE32(header + 8), std::string(nameLength, '\0')};
        if (nameLength && !c.ReadExact(&e.name[0], nameLength)) return false;
        // Entries past twice kMaxListedFiles are still read, which keeps the stream in step, but
        // are dropped.
        if (entries->size() < kMaxListedFiles * 2) entries->push_back(std::move(e));
    }
}

// Rejecting these keeps every relative path inside the listed folder and every name a single path
// part.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

// Lists depth-first from a stack of pending folders, all over one session. Any failed folder ends
// the whole listing; files already added stay in `files`.
bool ListRemoteFiles(const std::string& serial, const std::string& folder, std::vector<RemoteFile>* files) {
    AdbConnection c;
    if (!c.OpenService(serial, "sync:")) {
        OpenFailure(c, serial, nullptr);
        return false;
    }
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    struct Pending {
        std::string relative;
        int depth;
    };
    std::vector<Pending> todo = {{"", 0}};
    while (!todo.empty()) {
        Pending at = todo.back();
        todo.pop_back();
        std::vector<Entry> entries;
        if (!ListOne(c, at.relative.empty() ? root : root + "/" + at.relative, &entries)) {
            zlog::Error(str::FormatA("listing %s on phone %s failed", folder.c_str(), serial.c_str()));
            return false;
        }
        for (const Entry& e : entries) {
            if (!PlainName(e.name)) continue;
            std::string relative = at.relative.empty() ? e.name : at.relative + "/" + e.name;
            // In the S_IFMT bits, 0040000 is a folder and 0100000 a regular file; links and other
            // kinds are skipped.
            unsigned kind = e.mode & 0170000;
            if (kind == 0040000) {
                // The root is depth 0, so with kMaxListDepth 16, folders down to depth 15 are
                // listed and their subfolders are not.
                if (at.depth + 1 < kMaxListDepth) todo.push_back({relative, at.depth + 1});
            } else if (kind == 0100000) {
                if (files->size() >= kMaxListedFiles) {
                    zlog::Error(str::FormatA("listing %s on phone %s: more than %zu files", folder.c_str(),
                                             serial.c_str(), kMaxListedFiles));
                    return false;
                }
                files->push_back({relative, e.size});
            }
        }
    }
    // QUIT is sent only after every folder has been listed.
    char quit[8] = {'Q', 'U', 'I', 'T'};
    c.WriteAll(quit, sizeof(quit));
    return true;
}

}  // namespace linkcore
}  // namespace zum
