// Copies files to the phone with the adb sync protocol:
//   SEND <len> "<path>,<mode>"   then DATA <len> <bytes> (at most 64 KiB each) ... DONE <mtime>
//   and the phone answers OKAY <0> or FAIL <len> <message> for each file; QUIT ends the session.
// Lengths are little-endian 32-bit and count bytes (paths are UTF-8).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zum {
namespace linkcore {

// A file to copy: local path (wide), its path on the phone (UTF-8) and its last change in
// seconds since 1970 (as listed, so that sending it needs no further look at the file).
struct PushItem {
    std::wstring local;
    std::string remote;
    uint32_t mtime = 0;
};

// The files below `local` (a file gives itself; a folder every file in it, recursively) with
// their phone paths at the same relative places below `remote`. False when `local` is missing.
bool CollectPushItems(const std::wstring& local, const std::string& remote, std::vector<PushItem>* items);

// Copies the items over one sync session, sending file after file without waiting for the
// phone's verdicts, which are read as they arrive; returns a PushResult code. `failMessage` receives the
// phone's FAIL text when it refused a file, or the server's when it refused the phone.
int PushItems(const std::string& serial, const std::vector<PushItem>& items, std::string* failMessage);

// Copies a local file or folder as `adb push` does: first asks the phone what is at `remote`
// (STAT), then sends into an existing folder under the local name, or onto a missing path as that
// path (PushTarget). A PushResult code; `failMessage` as for PushItems.
int PushPath(const std::string& serial, const std::wstring& local, const std::string& remote, std::string* failMessage);

}  // namespace linkcore
}  // namespace zum
