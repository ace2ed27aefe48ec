#include "linkcore/impl/sync_push.h"

#include <windows.h>

#include <cstring>
#include <deque>

#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/impl/adb_parsers.h"
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

static constexpr size_t kMaxData = 64 * 1024;
static constexpr size_t kMaxRemotePath = 1024;
static constexpr unsigned kFileMode = 0100644;
static constexpr size_t kWriteBatch = 1024 * 1024;
// Files sent whose verdicts have not come yet: past this the push waits for the phone. Eight
// bytes a verdict keep this far below what the socket buffers hold, so neither side can block
// the other.
static constexpr size_t kMaxUnsettled = 1024;

static uint32_t UnixSeconds(const FILETIME& time) {
    ULONGLONG ticks = ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
    return ticks > 116444736000000000ULL ? (uint32_t)((ticks - 116444736000000000ULL) / 10000000ULL) : 0;
}

static void CollectFolder(const std::wstring& folder, const std::string& remote, std::vector<PushItem>* items) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring local = folder + L"\\" + name;
        std::string phone = remote + "/" + str::WideToUtf8(name);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) CollectFolder(local, phone, items);
        } else {
            items->push_back({local, phone, UnixSeconds(data.ftLastWriteTime)});
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

bool CollectPushItems(const std::wstring& local, const std::string& remote, std::vector<PushItem>* items) {
    std::wstring path = local;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        items->push_back({path, remote, UnixSeconds(data.ftLastWriteTime)});
        return true;
    }
    std::string base = remote;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    CollectFolder(path, base, items);
    return true;
}

static void PutLE32(char* p, uint32_t v) {
    p[0] = (char)(v & 0xFF);
    p[1] = (char)((v >> 8) & 0xFF);
    p[2] = (char)((v >> 16) & 0xFF);
    p[3] = (char)((v >> 24) & 0xFF);
}

// Sync packets on their way out, gathered across files into writes of about a megabyte: each
// socket call costs far more than copying the bytes once. File data is read straight into place,
// into one buffer while the other is being sent, so reading files overlaps waiting for the phone.
class PacketBatch {
  public:
    explicit PacketBatch(AdbConnection& c) : c_(c), bytes_{std::vector<char>(kWriteBatch), std::vector<char>(kWriteBatch)} {}
    // The buffer being sent must outlive the send.
    ~PacketBatch() { c_.FinishWrite(true); }

    // Room for a packet of `size` bytes (id and length included), sending what is gathered when
    // it would not fit. False when the link broke.
    bool Reserve(size_t size) { return used_ + size <= kWriteBatch || Flush(); }
    // Where the body of the next packet goes.
    char* Body() { return Tail() + 8; }
    // Seals a packet whose `size` bytes of body were put at Body().
    void Seal(const char* id, uint32_t size) {
        Header(id, size);
        used_ += size;
    }
    // A packet of its header alone ("DONE <mtime>").
    void Header(const char* id, uint32_t value) {
        memcpy(Tail(), id, 4);
        PutLE32(Tail() + 4, value);
        used_ += 8;
    }
    // Starts sending what is gathered, once the previous batch has gone.
    bool Flush() {
        bool ok = c_.StartWrite(bytes_[filling_].data(), used_);
        filling_ ^= 1;
        used_ = 0;
        ++flushes_;
        return ok;
    }
    // Sends what is gathered and waits until all of it has gone.
    bool Drain() { return Flush() && c_.FinishWrite(); }
    size_t Flushes() const { return flushes_; }

  private:
    char* Tail() { return bytes_[filling_].data() + used_; }

    AdbConnection& c_;
    std::vector<char> bytes_[2];
    int filling_ = 0;
    size_t used_ = 0;
    size_t flushes_ = 0;
};

// The phone's verdicts, one per file and in order, taken as they arrive.
class Verdicts {
  public:
    explicit Verdicts(AdbConnection& c) : c_(c) {}
    void Expect(size_t item) {
        ++unsettled_;
        order_.push_back(item);
    }
    size_t Unsettled() const { return unsettled_; }
    // The item whose verdict comes next (the refused one after a Fail).
    size_t Next() const { return order_.empty() ? 0 : order_.front(); }

    // Settles the verdicts that have arrived; with `wait`, waits for at least one when none has.
    // kPushOk, or the first fault (a refused file, or a broken link).
    int Take(bool wait, std::string* failMessage) {
        while (unsettled_ > 0) {
            size_t used = 0;
            std::string message;
            switch (ParseSyncVerdict(std::string_view(got_).substr(start_), &used, &message)) {
            case SyncVerdict::Okay:
                start_ += used;
                --unsettled_;
                order_.pop_front();
                wait = false;
                continue;
            case SyncVerdict::Fail:
                if (failMessage) *failMessage = message;
                return kPushRefused;
            case SyncVerdict::Bad: return kPushBroken;
            case SyncVerdict::Incomplete: break;
            }
            got_.erase(0, start_);
            start_ = 0;
            char chunk[4096];
            int n = c_.ReadAvailable(chunk, sizeof(chunk), wait);
            if (n < 0) return kPushBroken;
            if (n == 0) break;
            got_.append(chunk, n);
        }
        return kPushOk;
    }

  private:
    AdbConnection& c_;
    std::string got_;
    size_t start_ = 0;
    size_t unsettled_ = 0;
    std::deque<size_t> order_;
};

// Adds one file's packets: SEND, DATA..., DONE. Reads stop at the first short read, so a
// small file costs one read.
static int AddFile(PacketBatch& out, const PushItem& item) {
    UniqueFile file(CreateFileW(item.local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kPushLocalMissing;
    if (item.remote.empty() || item.remote.size() > kMaxRemotePath) return kPushBadArgument;
    std::string spec = item.remote + "," + std::to_string(kFileMode);
    if (!out.Reserve(8 + spec.size())) return kPushBroken;
    memcpy(out.Body(), spec.data(), spec.size());
    out.Seal("SEND", (uint32_t)spec.size());
    while (true) {
        if (!out.Reserve(8 + kMaxData)) return kPushBroken;
        DWORD got = 0;
        if (!ReadFile(file.Get(), out.Body(), (DWORD)kMaxData, &got, nullptr)) return kPushLocalMissing;
        if (got > 0) out.Seal("DATA", got);
        if (got < kMaxData) break;
    }
    if (!out.Reserve(8)) return kPushBroken;
    out.Header("DONE", item.mtime);
    return kPushOk;
}

static int CodeForOpenFailure(const AdbConnection& c, std::string* failMessage) {
    if (failMessage) *failMessage = c.FailMessage();
    switch (c.Error()) {
    case AdbError::NoServer: return kPushNoServer;
    case AdbError::Refused: return kPushNoDevice;
    default: return kPushBroken;
    }
}

// Sends the items over an open sync session.
static int SendItems(AdbConnection& c, const std::string& serial, const std::vector<PushItem>& items,
                     std::string* failMessage) {
    PacketBatch out(c);
    Verdicts verdicts(c);
    std::string message;
    int code = kPushOk;
    // The first fault ends the push (the phone ends the session after a refused file too). When
    // the link breaks, a refusal that came before it is the better answer.
    auto broken = [&] { return verdicts.Take(false, &message) == kPushRefused ? kPushRefused : kPushBroken; };
    size_t flushes = 0;
    for (size_t i = 0; i < items.size() && code == kPushOk; ++i) {
        code = AddFile(out, items[i]);
        if (code == kPushBroken) code = broken();
        if (code != kPushOk) break;
        verdicts.Expect(i);
        if (verdicts.Unsettled() > kMaxUnsettled && !out.Drain()) {
            code = broken();
        } else if (out.Flushes() != flushes || verdicts.Unsettled() > kMaxUnsettled) {
            flushes = out.Flushes();
            code = verdicts.Take(verdicts.Unsettled() > kMaxUnsettled, &message);
        }
    }
    if (code == kPushOk && !out.Drain()) code = broken();
    while (code == kPushOk && verdicts.Unsettled() > 0) code = verdicts.Take(true, &message);
    if (code == kPushOk) {
        char quit[8] = {'Q', 'U', 'I', 'T'};
        c.WriteAll(quit, sizeof(quit));
        return kPushOk;
    }
    if (code == kPushRefused) {
        zlog::Error(str::FormatA("phone %s refused %s: %s", serial.c_str(), items[verdicts.Next()].remote.c_str(),
                                 message.c_str()));
    } else if (code == kPushBroken) {
        zlog::Error(str::FormatA("push to phone %s broke off (%zu files, at most %zu settled)", serial.c_str(),
                                 items.size(), items.size() - verdicts.Unsettled()));
    }
    if (failMessage) *failMessage = message;
    return code;
}

static bool OpenSync(AdbConnection& c, const std::string& serial, int* code, std::string* failMessage) {
    if (c.OpenService(serial, "sync:")) return true;
    *code = CodeForOpenFailure(c, failMessage);
    zlog::Error(str::FormatA("no file session with phone %s: %s", serial.c_str(),
                             c.FailMessage().empty() ? "no answer" : c.FailMessage().c_str()));
    return false;
}

int PushItems(const std::string& serial, const std::vector<PushItem>& items, std::string* failMessage) {
    if (items.empty()) return kPushOk;
    AdbConnection c;
    int code = kPushOk;
    if (!OpenSync(c, serial, &code, failMessage)) return code;
    return SendItems(c, serial, items, failMessage);
}

// What is at `path` on the phone (STAT answers as lstat does).
static RemoteKind StatRemote(AdbConnection& c, const std::string& path) {
    if (path.empty() || path.size() > kMaxRemotePath) return RemoteKind::Bad;
    char header[8] = {'S', 'T', 'A', 'T'};
    PutLE32(header + 4, (uint32_t)path.size());
    std::string request = std::string(header, 8) + path;
    char reply[16];
    if (!c.WriteAll(request.data(), request.size()) || !c.ReadExact(reply, sizeof(reply))) return RemoteKind::Bad;
    return ParseStatReply(std::string_view(reply, sizeof(reply)));
}

int PushPath(const std::string& serial, const std::wstring& local, const std::string& remote, std::string* failMessage) {
    std::wstring path = local;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return kPushLocalMissing;
    bool isFolder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = path.find_last_of(L"\\/");
    std::string name = str::WideToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));

    AdbConnection c;
    int code = kPushOk;
    if (!OpenSync(c, serial, &code, failMessage)) return code;
    RemoteKind there = StatRemote(c, remote);
    // A link (such as /sdcard) is a folder when the path with a slash after it is one.
    if (there == RemoteKind::Link && remote.back() != '/') {
        there = StatRemote(c, remote + "/") == RemoteKind::Folder ? RemoteKind::Folder : RemoteKind::File;
    } else if (there == RemoteKind::Link) {
        there = RemoteKind::Folder;
    }
    if (there == RemoteKind::Bad) {
        zlog::Error(str::FormatA("phone %s did not say what is at %s", serial.c_str(), remote.c_str()));
        return kPushBroken;
    }
    std::string error;
    std::string target = PushTarget(remote, there, isFolder, name, &error);
    if (target.empty()) {
        zlog::Error(str::FormatA("push of %s to phone %s refused: %s", name.c_str(), serial.c_str(), error.c_str()));
        if (failMessage) *failMessage = error;
        return kPushRefused;
    }
    std::vector<PushItem> items;
    if (!CollectPushItems(path, target, &items)) return kPushLocalMissing;
    if (items.empty()) return kPushOk;
    return SendItems(c, serial, items, failMessage);
}

}  // namespace linkcore
}  // namespace zum
