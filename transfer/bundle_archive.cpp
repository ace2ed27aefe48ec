#include "transfer/bundle_archive.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <set>

#include "base/folders.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/strings.h"
#include "transfer/zip_members.h"

namespace bundle {

namespace {

// The current member's name, or false when its header is unreadable.
bool CurrentMember(unzFile zip, unz_file_info64* info, std::wstring* name) {
    std::string raw;
    if (!zipread::CurrentMember(zip, info, &raw)) return false;
    *name = zipread::MemberName(raw, info->flag);
    return true;
}

bool Fail(const std::wstring& archive, const std::wstring& what) {
    zlog::Error(str::Format(L"unpacking bundle %ls failed: %ls", archive.c_str(), what.c_str()));
    return false;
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
        if (!zipread::IsSafeMemberName(m.name)) {
            c.verdict = Verdict::Unsafe;
            c.unsafe = m.name;
            return c;
        }
        total += m.size;
        if (str::EqualsNoCase(m.name, L"AndroidManifest.xml")) manifest = true;
        if (m.name.back() == L'/') continue;  // a folder entry
        if (str::StartsWithNoCase(LocalName(m.name), L"Android\\obb\\")) {
            c.obb.push_back(m.name);
        } else if (str::EndsWithNoCase(m.name, L".apk")) {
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
    zipread::UniqueZip zip = zipread::Open(archive);
    if (!zip) return none;
    std::vector<Member> members;
    for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        Member m;
        if (at != UNZ_OK || !CurrentMember(zip.get(), &info, &m.name)) return none;
        m.encrypted = zipread::IsEncrypted(info);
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
    return str::EndsWithNoCase(path, L".apks") || str::EndsWithNoCase(path, L".xapk") || str::EndsWithNoCase(path, L".apkm");
}

UnpackResult Extract(const std::wstring& archive, const std::vector<std::wstring>& names, const std::wstring& folder,
                     uint64_t maxBytes, HANDLE cancel) {
    zipread::UniqueZip zip = zipread::Open(archive);
    if (!zip) return Fail(archive, L"not a readable zip archive"), UnpackResult::Failed;
    std::set<std::wstring> wanted(names.begin(), names.end());
    uint64_t written = 0;
    for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        std::wstring name;
        if (at != UNZ_OK || !CurrentMember(zip.get(), &info, &name))
            return Fail(archive, L"the zip directory is unreadable"), UnpackResult::Failed;
        if (!wanted.count(name)) continue;
        if (!zipread::IsSafeMemberName(name)) return Fail(archive, L"member " + name + L" is unsafe"), UnpackResult::Failed;
        zipread::CopyResult r = zipread::CopyCurrent(zip.get(), folder + LocalName(name), written, maxBytes, cancel);
        if (r == zipread::CopyResult::Cancelled) return Fail(archive, L"unpacking was cancelled"), UnpackResult::Failed;
        if (r == zipread::CopyResult::TooLarge) {
            Fail(archive, str::Format(L"more than %llu bytes unpacked", (unsigned long long)maxBytes));
            return UnpackResult::TooLarge;
        }
        if (r != zipread::CopyResult::Ok)
            return Fail(archive, L"member " + name + L" cannot be read whole or written"), UnpackResult::Failed;
    }
    return UnpackResult::Ok;
}

}  // namespace bundle
