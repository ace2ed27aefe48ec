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

static bool SendHeader(AdbConnection& c, const char* id, uint32_t value) {
    char header[8];
    memcpy(header, id, 4);
    PutLE32(header + 4, value);
    return c.WriteAll(header, 8);
}

static int BrokenCode(const AdbConnection& c) { return c.Error() == AdbError::NoServer ? kPushNoServer : kPushBroken; }

// One file: SEND, DATA..., DONE, then the phone's verdict.
static int PushOne(AdbConnection& c, const PushItem& item, std::string* failMessage) {
    UniqueFile file(CreateFileW(item.local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kPushLocalMissing;
    std::string spec = item.remote + "," + std::to_string(kFileMode);
    if (item.remote.empty() || item.remote.size() > kMaxRemotePath) return kPushBadArgument;
    if (!SendHeader(c, "SEND", (uint32_t)spec.size()) || !c.WriteAll(spec.data(), spec.size())) return BrokenCode(c);

    std::vector<char> packet(8 + kMaxData);
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), packet.data() + 8, (DWORD)kMaxData, &got, nullptr)) return kPushLocalMissing;
        if (got == 0) break;
        memcpy(packet.data(), "DATA", 4);
        PutLE32(packet.data() + 4, got);
        if (!c.WriteAll(packet.data(), 8 + got)) return BrokenCode(c);
    }
    FILETIME written = {};
    GetFileTime(file.Get(), nullptr, nullptr, &written);
    ULONGLONG ticks = ((ULONGLONG)written.dwHighDateTime << 32) | written.dwLowDateTime;
    uint32_t mtime = ticks > 116444736000000000ULL ? (uint32_t)((ticks - 116444736000000000ULL) / 10000000ULL) : 0;
    if (!SendHeader(c, "DONE", mtime)) return BrokenCode(c);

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
    for (const PushItem& item : items) {
        int code = PushOne(c, item, failMessage);
        // After a refused file the session is over on the phone's side too; stop at the first fault.
        if (code != kPushOk) return code;
    }
    SendHeader(c, "QUIT", 0);
    return kPushOk;
}

}  // namespace linkcore
}  // namespace zum
