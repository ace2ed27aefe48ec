// App bundles: a zip archive (whatever its name: .apks, .xapk, .apkm) holding the app as a base
// APK and split APKs, with no AndroidManifest.xml of its own at the top; an XAPK may also carry
// the app's data under "Android/obb/<package>/". Checking, listing and unpacking one.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

// The most a bundle may unpack to.
constexpr uint64_t kMaxBundleBytes = 4ull << 30;

// Where a bundle's app data goes on the phone.
constexpr char kObbDataPath[] = "/sdcard/Android/obb/";

enum class Verdict {
    Ok,
    NotZip,     // not a zip archive, or its directory is unreadable
    NotBundle,  // a zip, but an APK itself (a top-level AndroidManifest.xml) or without APKs
    Protected,  // some member is encrypted
    Unsafe,     // some member's name could leave the folder it is unpacked to (zipread::IsSafeMemberName)
    TooLarge,   // the members add up to more than the cap
};

// One member as the archive's directory lists it.
struct Member {
    std::wstring name;  // as stored, "/" or "\" between parts
    bool encrypted = false;
    uint64_t size = 0;  // unpacked size as the directory claims it
};

struct Contents {
    Verdict verdict = Verdict::NotZip;
    std::vector<std::wstring> apks;  // member names of the APKs, in archive order
    std::vector<std::wstring> obb;   // member names under "Android/obb/", files only
    std::vector<std::wstring> files;  // every file member's name, in archive order
    std::wstring manifest;           // the top-level "manifest.json" of the common .xapk layout, if any
    std::wstring unsafe;             // the first unsafe member name (Verdict::Unsafe)
};

// The most a manifest.json may hold.
constexpr uint64_t kMaxManifestBytes = 1 << 20;

// One data file of the app: the member that holds it and its path below
// "Android/obb/<package>/" on the phone ("main.5.com.app.obb", "extra/f.bin").
struct Expansion {
    std::wstring member;
    std::wstring name;
};

// What a common-layout .xapk's manifest.json says of its app:
//   {"xapk_version": 2, "package_name": "com.app", "name": "App", "version_code": "12",
//    "version_name": "1.2", "split_apks": [{"file": "base.apk", "id": "base"},
//                                          {"file": "split_1.apk", "id": "config.arm64_v8a"}],
//    "expansions": [{"file": "main.12.com.app.obb", "install_location": "EXTERNAL_STORAGE",
//                    "install_path": "Android/obb/com.app/main.12.com.app.obb"}]}
// Numbers may also be written as numbers. Nothing in it is trusted as a path: an expansion's
// "file" only names a member (which must be among `members`, already checked as safe), and its
// "install_path" must be "Android/obb/<package_name>/<path>" where every part of the path is a
// plain name (zipread::IsSafeMemberName: no "..", ":", "\\", device names).
struct Manifest {
    bool read = false;
    std::string refusal;  // why it was refused, when it was
    std::string package;
    int64_t versionCode = 0;
    std::string versionName;
    std::string label;  // UTF-8
    std::vector<std::wstring> splitFiles;  // "split_apks" members, in order
    std::vector<std::string> splitIds;     // their ids, in the same order
    std::vector<Expansion> expansions;
};
// A text that is no JSON object or has no "package_name" is another packer's manifest: `read`
// false with no refusal, and the bundle is read as without one.
Manifest ParseManifest(const std::string& json, const std::vector<std::wstring>& members);

// Reads the archive's manifest.json whole (at most kMaxManifestBytes) and parses it; `read`
// false with the refusal when it is missing, too large, unreadable or refused.
Manifest ReadManifest(const std::wstring& archive, const Contents& contents);

// Sorts out a bundle's members, for example
//   base.apk  split_config.arm64_v8a.apk  manifest.json  icon.png  Android/obb/com.app/main.5.com.app.obb
// APKs under "Android/obb/" count as data. `maxBytes` caps the sum of the claimed sizes.
Contents CheckMembers(const std::vector<Member>& members, uint64_t maxBytes = kMaxBundleBytes);

// Reads the archive's directory and checks it.
Contents ReadContents(const std::wstring& archive, uint64_t maxBytes = kMaxBundleBytes);

// True when the file is a bundle by its content (also a protected or unsafe one, which then
// fails clearly when installed).
bool IsBundle(const std::wstring& path);

// True for the file names that Explorer hands us as bundles: ".apks", ".xapk", ".apkm".
bool HasBundleExtension(const std::wstring& path);

enum class UnpackResult { Ok, Failed, TooLarge };

// Extracts the named members under `folder` (ending with "\"), keeping their relative paths,
// stopping once more than `maxBytes` were written. A member that cannot be read whole (a bad
// checksum, a damaged stream) fails it. Each failure leaves a log line. Setting `cancel`, an
// event, stops it (Failed) within a chunk.
UnpackResult Extract(const std::wstring& archive, const std::vector<std::wstring>& names, const std::wstring& folder,
                     uint64_t maxBytes = kMaxBundleBytes, HANDLE cancel = nullptr);

// A member name as a relative Windows path ("a/b.apk" gives "a\b.apk").
std::wstring LocalName(const std::wstring& member);

}  // namespace bundle
