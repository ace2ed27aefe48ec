/*
 * Inspects and unpacks app bundle zip archives, each function opening its own zip handle so calls
 * share no state. ReadContents walks the zip directory into Member records, and CheckMembers sorts
 * them into APKs, obb data and files and gives a Verdict. ReadManifest reads the manifest.json
 * found there under kMaxManifestBytes and hands it to ParseManifest, which checks every member it
 * names against that file list. Extract walks the directory again and copies only the requested
 * members, counting bytes against one cap.
 */
#include "transfer/bundle_archive.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <set>

#include <json/json.h>

#include "base/folders.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/package_name.h"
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

// Logs and returns false, so callers write "return Fail(...), result" as one statement; the comma
// operator discards the false.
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
        // The total sums the directory's claimed sizes of every member, folders included, before
        // anything is unpacked; for example, members of 3 GiB and 2 GiB exceed the 4 GiB default
        // and give TooLarge.
        total += m.size;
        // A top-level AndroidManifest.xml in any letter case marks the archive as a plain APK; the
        // whole name must match, so a nested one does not count.
        if (str::EqualsNoCase(m.name, L"AndroidManifest.xml")) manifest = true;
        if (m.name.back() == L'/') continue;  // a folder entry
        c.files.push_back(m.name);
        if (m.name == L"manifest.json") c.manifest = m.name;
        // Slashes are converted first so either separator matches, and an APK under Android/obb/
        // lands in obb, not apks.
        if (str::StartsWithNoCase(LocalName(m.name), L"Android\\obb\\")) {
            c.obb.push_back(m.name);
        } else if (str::EndsWithNoCase(m.name, L".apk")) {
            c.apks.push_back(m.name);
        }
    }
    // NotBundle wins over TooLarge, so the size is only judged once the archive counts as a
    // bundle.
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
        // A directory entry that cannot be reached or read discards everything, giving the default
        // NotZip verdict.
        if (at != UNZ_OK || !CurrentMember(zip.get(), &info, &m.name)) return none;
        m.encrypted = zipread::IsEncrypted(info);
        m.size = info.uncompressed_size;
        members.push_back(std::move(m));
    }
    return CheckMembers(members, maxBytes);
}

namespace {

// A string or a number as text; empty for anything else.
std::string Scalar(const Json::Value& v) {
    if (v.isString()) return v.asString();
    // Integers become decimal text, so a version code written as 12 or as "12" parses the same;
    // floats, booleans and objects give empty text.
    if (v.isIntegral()) return std::to_string(v.asLargestInt());
    return std::string();
}

Manifest RefuseManifest(const std::string& why) {
    Manifest m;
    m.refusal = why;
    return m;
}

}  // namespace

Manifest ParseManifest(const std::string& json, const std::vector<std::wstring>& members) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The size cap is checked before any parsing, and the reader keeps no comments and limits
    // nesting to 64 levels.
    if (json.size() > kMaxManifestBytes) return RefuseManifest("larger than its cap");
    // Not the common layout's (other packers write manifests of their own): ignored.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject() ||
        !root.isMember("package_name"))
        return Manifest();
    Manifest m;
    m.package = Scalar(root["package_name"]);
    if (!pkg::IsValidPackageName(m.package)) return RefuseManifest("package_name is not an Android package name");
    std::string code = Scalar(root["version_code"]);
    if (!code.empty()) {
        char* end = nullptr;
        long long v = strtoll(code.c_str(), &end, 10);
        // The whole text must be digits: "12" gives 12, while "12a" or "-3" refuse the manifest; a
        // missing code leaves versionCode at 0.
        if (*end != '\0' || v < 0) return RefuseManifest("version_code is not a number");
        m.versionCode = v;
    }
    m.versionName = Scalar(root["version_name"]).substr(0, 200);
    m.label = Scalar(root["name"]).substr(0, 500);
    // Names in the manifest are compared exactly with member names, so a different case or
    // separator counts as absent and is refused.
    std::set<std::wstring> present(members.begin(), members.end());
    const Json::Value& splits = root["split_apks"];
    if (!splits.isNull() && !splits.isArray()) return RefuseManifest("split_apks is not a list");
    for (const Json::Value& split : splits) {
        std::wstring file = str::Utf8ToWide(Scalar(split["file"]));
        if (!present.count(file)) return RefuseManifest("split_apks names a file the archive does not hold");
        m.splitFiles.push_back(file);
        m.splitIds.push_back(Scalar(split["id"]).substr(0, 200));
    }
    const Json::Value& expansions = root["expansions"];
    if (!expansions.isNull() && !expansions.isArray()) return RefuseManifest("expansions is not a list");
    // An install path must start with this prefix for the manifest's own package;
    // Android/obb/com.app/main.12.com.app.obb leaves the name main.12.com.app.obb.
    const std::wstring folder = L"Android/obb/" + str::Utf8ToWide(m.package) + L"/";
    for (const Json::Value& e : expansions) {
        Expansion x;
        x.member = str::Utf8ToWide(Scalar(e["file"]));
        if (!present.count(x.member)) return RefuseManifest("an expansion names a file the archive does not hold");
        std::wstring path = str::Utf8ToWide(Scalar(e["install_path"]));
        if (path.empty()) path = x.member;  // older manifests give the member's own place
        if (path.compare(0, folder.size(), folder) != 0)
            return RefuseManifest("an expansion's install_path is not inside Android/obb/<package_name>/");
        x.name = path.substr(folder.size());
        // The part below the package folder must itself pass the member-name check and name a
        // file, not a folder.
        if (!zipread::IsSafeMemberName(x.name) || x.name.back() == L'/')
            return RefuseManifest("an expansion's install_path is no plain file path inside the app's data folder");
        m.expansions.push_back(x);
    }
    m.read = true;
    return m;
}

Manifest ReadManifest(const std::wstring& archive, const Contents& contents) {
    if (contents.manifest.empty()) return RefuseManifest("no manifest.json");
    zipread::UniqueZip zip = zipread::Open(archive);
    if (!zip) return RefuseManifest("not a readable zip archive");
    std::string raw;
    if (unzLocateFile(zip.get(), str::WideToUtf8(contents.manifest).c_str(), 1) != UNZ_OK)
        return RefuseManifest("manifest.json cannot be found");
    unz_file_info64 info;
    // The directory's claimed size is checked here and the bytes actually read are checked again
    // below, since the claim can differ from the stream.
    if (!zipread::CurrentMember(zip.get(), &info, &raw) || info.uncompressed_size > kMaxManifestBytes ||
        zipread::IsEncrypted(info))
        return RefuseManifest("manifest.json is unreadable or too large");
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return RefuseManifest("manifest.json cannot be opened");
    std::string text;
    char chunk[16384];
    int got;
    while ((got = unzReadCurrentFile(zip.get(), chunk, sizeof(chunk))) > 0) {
        text.append(chunk, got);
        if (text.size() > kMaxManifestBytes) break;
    }
    // A read result of 0 means the stream ended, and closing the member checks its CRC, so a
    // damaged member is refused instead of parsed.
    bool whole = got == 0 && unzCloseCurrentFile(zip.get()) == UNZ_OK;
    if (!whole || text.size() > kMaxManifestBytes) return RefuseManifest("manifest.json cannot be read whole");
    return ParseManifest(text, contents.files);
}

bool IsBundle(const std::wstring& path) {
    Verdict v = ReadContents(path).verdict;
    // Protected, Unsafe and TooLarge archives still count as bundles, so such a file goes to the
    // bundle install and is refused there.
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
        // Members not asked for are skipped; each chosen name is checked again here because the
        // caller's list need not come from CheckMembers.
        if (!wanted.count(name)) continue;
        if (!zipread::IsSafeMemberName(name)) return Fail(archive, L"member " + name + L" is unsafe"), UnpackResult::Failed;
        // written carries across members, so the cap applies to the whole unpack, not to each
        // member.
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
