#include "linkcore/impl/sync_push.h"

#include <windows.h>

#include <cstring>

#include "base/handles.h"
#include "base/strings.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/linkcore.h"

namespace zum {
namespace linkcore {

static constexpr size_t kMaxData = 64 * 1024;
static constexpr size_t kMaxRemotePath = 1024;
static constexpr unsigned kFileMode = 0100644;
static constexpr size_t kWriteBatch = 1024 * 1024;
static constexpr size_t kVerdictsBehind = 32;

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
            items->push_back({local, phone});
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

bool CollectPushItems(const std::wstring& local, const std::string& remote, std::vector<PushItem>* items) {
    std::wstring path = local;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        items->push_back({path, remote});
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

static uint32_t GetLE32(const char* p) {
    return (uint32_t)(uint8_t)p[0] | (uint32_t)(uint8_t)p[1] << 8 | (uint32_t)(uint8_t)p[2] << 16 |
           (uint32_t)(uint8_t)p[3] << 24;
}

static void AppendHeader(std::string& out, const char* id, uint32_t value) {
    char header[8];
    memcpy(header, id, 4);
    PutLE32(header + 4, value);
    out.append(header, 8);
}

static int BrokenCode(const AdbConnection& c) { return c.Error() == AdbError::NoServer ? kPushNoServer : kPushBroken; }

// Sends one file: SEND, DATA..., DONE. Packets are gathered into writes of
// about a megabyte: each socket call costs far more than copying the bytes once.
static int PushOne(AdbConnection& c, const PushItem& item, std::string& out, std::vector<char>& chunk,
                   std::string* failMessage) {
    UniqueFile file(CreateFileW(item.local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kPushLocalMissing;
    if (item.remote.empty() || item.remote.size() > kMaxRemotePath) return kPushBadArgument;
    std::string spec = item.remote + "," + std::to_string(kFileMode);
    out.clear();  // buffers are reused across files: fresh megabyte allocations cost more than the copy
    AppendHeader(out, "SEND", (uint32_t)spec.size());
    out += spec;

    while (true) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk.data(), (DWORD)kMaxData, &got, nullptr)) return kPushLocalMissing;
        if (got == 0) break;
        AppendHeader(out, "DATA", got);
        out.append(chunk.data(), got);
        if (out.size() >= kWriteBatch) {
            if (!c.WriteAll(out.data(), out.size())) return BrokenCode(c);
            out.clear();
        }
    }
    FILETIME written = {};
    GetFileTime(file.Get(), nullptr, nullptr, &written);
    ULONGLONG ticks = ((ULONGLONG)written.dwHighDateTime << 32) | written.dwLowDateTime;
    uint32_t mtime = ticks > 116444736000000000ULL ? (uint32_t)((ticks - 116444736000000000ULL) / 10000000ULL) : 0;
    AppendHeader(out, "DONE", mtime);
    if (!c.WriteAll(out.data(), out.size())) return BrokenCode(c);
    return kPushOk;
}

// The phone's verdict on one file: OKAY, or FAIL and its message.
static int ReadVerdict(AdbConnection& c, std::string* failMessage) {
    char answer[8];
    if (!c.ReadExact(answer, 8)) return BrokenCode(c);
    if (memcmp(answer, "OKAY", 4) == 0) return kPushOk;
    if (memcmp(answer, "FAIL", 4) != 0) return kPushBroken;
    uint32_t length = GetLE32(answer + 4);
    if (length > 64 * 1024) return kPushBroken;
    std::string message(length, '\0');
    if (length && !c.ReadExact(message.data(), length)) return BrokenCode(c);
    if (failMessage) *failMessage = message;
    return kPushRefused;
}

static int CodeForOpenFailure(const AdbConnection& c, std::string* failMessage) {
    if (failMessage) *failMessage = c.FailMessage();
    switch (c.Error()) {
    case AdbError::NoServer: return kPushNoServer;
    case AdbError::Refused: return kPushNoDevice;
    default: return kPushBroken;
    }
}

int PushItems(const std::string& serial, const std::vector<PushItem>& items, std::string* failMessage) {
    if (items.empty()) return kPushOk;
    AdbConnection c;
    if (!c.OpenService(serial, "sync:")) return CodeForOpenFailure(c, failMessage);
    std::string out;
    out.reserve(kWriteBatch + 8 + kMaxData);
    std::vector<char> chunk(kMaxData);
    // Verdicts are read a few files behind the sending, so that small files do not each wait a
    // round trip; they come in order, and the first fault ends the push (the phone ends the
    // session after a refused file too).
    size_t pending = 0;
    for (const PushItem& item : items) {
        int code = PushOne(c, item, out, chunk, failMessage);
        if (code != kPushOk) return code;
        if (++pending > kVerdictsBehind) {
            if ((code = ReadVerdict(c, failMessage)) != kPushOk) return code;
            --pending;
        }
    }
    for (; pending > 0; --pending) {
        int code = ReadVerdict(c, failMessage);
        if (code != kPushOk) return code;
    }
    std::string quit;
    AppendHeader(quit, "QUIT", 0);
    c.WriteAll(quit.data(), quit.size());
    return kPushOk;
}

}  // namespace linkcore
}  // namespace zum
