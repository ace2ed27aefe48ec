// Reading zip archives (game archives, app bundles) with minizip: the archive opened by its
// Windows name, each member's name read whole, one member copied to a file.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <minizip/unzip.h>

namespace zipread {

struct Closer {
    void operator()(void* archive) const { unzClose(archive); }
};
using UniqueZip = std::unique_ptr<void, Closer>;

// Null when the file cannot be opened or is no zip archive.
UniqueZip Open(const std::wstring& archive);

// The current member's header and its raw name, read whole whatever its length (zip allows up to
// 65,535 bytes).
bool CurrentMember(unzFile archive, unz_file_info64* info, std::string* raw);

// True when a member name can be joined to a work folder and stay inside it, as the zip format
// writes names: parts joined by "/", a last "/" for a folder entry.
//   "application.apk"  "com.game/main.obb"  "data/"                       safe
//   "../x"  "a/../../x"  "/etc/x"  "C:x"  "a:stream"  "a\\b"  "con/x"  "a//b"  ""  unsafe
// Refused: an empty name or part, "." and "..", a leading "/", any ":" (drive letters and
// alternate data streams), any "\\" (Windows would read it as a separator), characters Windows
// does not allow in names (control characters, < > " | ? *), parts that end with a dot or a
// blank (Windows drops those, so two names could meet), and device names (CON, NUL, COM1, ...).
bool IsSafeMemberName(std::wstring_view name);

// A raw member name as text: the ANSI code page unless the archive marks names as UTF-8.
std::wstring MemberName(const std::string& raw, uLong flags);

// True when the member's data is encrypted.
bool IsEncrypted(const unz_file_info64& info);

enum class CopyResult { Ok, Failed, TooLarge, DiskFull, Cancelled };

// Copies the current member to `target` (its folders made), adding what is written to `written`
// and stopping with TooLarge once that passes `maxBytes` (counted as written, not as the archive
// claims). A damaged member (bad data or checksum) is Failed. `cancel`, an event, is looked at
// before each chunk: once set, the copy stops with Cancelled (the part written stays).
CopyResult CopyCurrent(unzFile archive, const std::wstring& target, uint64_t& written, uint64_t maxBytes,
                       HANDLE cancel = nullptr);

}  // namespace zipread
