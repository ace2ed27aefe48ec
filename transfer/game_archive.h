// Game archives: a zip whose top level holds the app as "application.apk" and its data pack
// (one folder or one file). Unpacking and the choices made on the unpacked files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace game {

// The most an archive may unpack to. Data packs of large games run to a few GiB; anything past
// this is treated as a broken or hostile archive rather than left to fill the disk.
constexpr uint64_t kMaxUnpackedBytes = 8ull << 30;

enum class UnpackResult { Ok, Failed, TooLarge, DiskFull, NameTooLong, UnsafeName };

// Extracts every member of `archive` under `folder` (which ends with "\"), keeping relative
// paths. An archive with any member name that could leave the folder (zipread::IsSafeMemberName)
// is refused whole with UnsafeName before anything is written, with a "refused:" log line. Stops at the first member that cannot be read or written (DiskFull when the disk ran
// out), or once more than `maxBytes` have been written in all (counted as written, not as the
// archive claims). Names are read in the ANSI code page, or as UTF-8 when the archive marks them so;
// a name of any length is read whole, and one that would make a path longer than Windows takes
// (MAX_PATH) under `folder` fails the archive with NameTooLong. Every failure leaves a log line.
UnpackResult Unpack(const std::wstring& archive, const std::wstring& folder, uint64_t maxBytes = kMaxUnpackedBytes);

// The data pack among the work folder's top-level entries (full paths, in listing order):
// the first whose path does not contain "application.apk". Empty when there is none.
std::wstring ChooseDataEntry(const std::vector<std::wstring>& entries);

// Where the data pack goes on the phone, in the order to try until one copy succeeds: from SDK
// level 17 on, a data path holding "/obb" is tried at "/mnt/shell/emulated/obb" first.
std::vector<std::string> DataPushTargets(int sdkLevel, const std::string& dataPath);

// Reads the answer of "getprop ro.build.version.sdk", such as "19\r\n"; null or no digits is 0.
int ParseSdkLevel(const char* answer);

}  // namespace game
