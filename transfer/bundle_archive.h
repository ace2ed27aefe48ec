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
    std::wstring unsafe;             // the first unsafe member name (Verdict::Unsafe)
};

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
