#include "transfer/bundle_archive.h"

#include <windows.h>

#include <minizip/unzip.h>
// after unzip.h, which brings the zlib macros it uses
#include <minizip/iowin32.h>

#include <algorithm>
#include <memory>
#include <set>

#include "base/folders.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"
#include "transfer/game_archive.h"

namespace bundle {

namespace {

constexpr uLong kEncrypted = 1;
constexpr uLong kUtf8Names = 1 << 11;

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() && str::EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool StartsWithNoCase(const std::wstring& s, const std::wstring& head) {
    return s.size() >= head.size() && str::EqualsNoCase(s.substr(0, head.size()), head);
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using UniqueZip = std::unique_ptr<void, ZipCloser>;

UniqueZip OpenZip(const std::wstring& archive) {
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    return UniqueZip(unzOpen2_64(archive.c_str(), &io));
}

// The current member's name, whatever its length; names are in the ANSI code page unless the
// archive marks them as UTF-8.
bool CurrentMember(unzFile zip, unz_file_info64* info, std::wstring* name) {
    if (unzGetCurrentFileInfo64(zip, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string raw(info->size_filename, '\0');
    if (!raw.empty() && unzGetCurrentFileInfo64(zip, info, &raw[0], info->size_filename, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    *name = (info->flag & kUtf8Names) ? str::Utf8ToWide(raw) : str::AnsiToWide(raw);
    return true;
}

bool Fail(const std::wstring& archive, const std::wstring& what) {
    zlog::Error(str::Format(L"unpacking bundle %ls failed: %ls", archive.c_str(), what.c_str()));
    return false;
}

// Copies the current member to `target`, counting what was written against `maxBytes`.
UnpackResult ExtractCurrent(unzFile zip, const std::wstring& target, uint64_t& written, uint64_t maxBytes) {
    if (!folders::MakeFolders(target)) return UnpackResult::Failed;
    UniqueFile out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return UnpackResult::Failed;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return UnpackResult::Failed;
    std::unique_ptr<char[]> buf(new char[64 * 1024]);
    UnpackResult result = UnpackResult::Ok;
    for (;;) {
        int n = unzReadCurrentFile(zip, buf.get(), 64 * 1024);
        if (n == 0) break;
        written += n > 0 ? (uint64_t)n : 0;
        if (n < 0 || written > maxBytes) {
            result = n < 0 ? UnpackResult::Failed : UnpackResult::TooLarge;
            break;
        }
        DWORD done = 0;
        if (!WriteFile(out.Get(), buf.get(), (DWORD)n, &done, nullptr) || done != (DWORD)n) {
            result = UnpackResult::Failed;
            break;
        }
    }
    // A checksum mismatch shows once the member was read to its end.
    int closed = unzCloseCurrentFile(zip);
    if (result == UnpackResult::Ok && closed != UNZ_OK) result = UnpackResult::Failed;
    return result;
}

}  // namespace

std::wstring LocalName(const std::wstring& member) {
    std::wstring name = member;
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return name;
}

Contents CheckMembers(const std::vector<Member>& members, uint64_t maxBytes) {
    Contents c;
    uint64_t total = 0;
    bool manifest = false;
    for (const Member& m : members) {
        if (m.encrypted) {
            c.verdict = Verdict::Protected;
            return c;
        }
        // Whatever the game archives' cleaning would change climbs out of the folder.
        if (game::CleanMemberName(m.name) != m.name || m.name.empty()) {
            c.verdict = Verdict::Unsafe;
            return c;
        }
        total += m.size;
        if (str::EqualsNoCase(m.name, L"AndroidManifest.xml")) manifest = true;
        if (IsSep(m.name.back())) continue;  // a folder entry
        if (StartsWithNoCase(LocalName(m.name), L"Android\\obb\\")) {
            c.obb.push_back(m.name);
        } else if (EndsWithNoCase(m.name, L".apk")) {
            c.apks.push_back(m.name);
        }
    }
    if (manifest || c.apks.empty()) {
        c.verdict = Verdict::NotBundle;
    } else {
        c.verdict = total > maxBytes ? Verdict::TooLarge : Verdict::Ok;
    }
    return c;
}

Contents ReadContents(const std::wstring& archive, uint64_t maxBytes) {
    Contents none;
    UniqueZip zip = OpenZip(archive);
    if (!zip) return none;
    std::vector<Member> members;
    for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        Member m;
        if (at != UNZ_OK || !CurrentMember(zip.get(), &info, &m.name)) return none;
        m.encrypted = (info.flag & kEncrypted) != 0;
        m.size = info.uncompressed_size;
        members.push_back(std::move(m));
    }
    return CheckMembers(members, maxBytes);
}

bool IsBundle(const std::wstring& path) {
    Verdict v = ReadContents(path).verdict;
    return v != Verdict::NotZip && v != Verdict::NotBundle;
}

bool HasBundleExtension(const std::wstring& path) {
    return EndsWithNoCase(path, L".apks") || EndsWithNoCase(path, L".xapk") || EndsWithNoCase(path, L".apkm");
}

UnpackResult Extract(const std::wstring& archive, const std::vector<std::wstring>& names, const std::wstring& folder,
                     uint64_t maxBytes) {
    UniqueZip zip = OpenZip(archive);
    if (!zip) return Fail(archive, L"not a readable zip archive"), UnpackResult::Failed;
    std::set<std::wstring> wanted(names.begin(), names.end());
    uint64_t written = 0;
    for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        std::wstring name;
        if (at != UNZ_OK || !CurrentMember(zip.get(), &info, &name))
            return Fail(archive, L"the zip directory is unreadable"), UnpackResult::Failed;
        if (!wanted.count(name)) continue;
        UnpackResult r = ExtractCurrent(zip.get(), folder + LocalName(name), written, maxBytes);
        if (r == UnpackResult::TooLarge) {
            Fail(archive, str::Format(L"more than %llu bytes unpacked", (unsigned long long)maxBytes));
            return r;
        }
        if (r != UnpackResult::Ok) return Fail(archive, L"member " + name + L" cannot be read whole or written"), r;
    }
    return UnpackResult::Ok;
}

}  // namespace bundle
