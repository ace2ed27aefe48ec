// Copies files from the phone with the adb sync protocol:
//   RECV <len> "<path>"   the phone answers DATA <len> <bytes> (at most 64 KiB each) ... DONE <0>,
//                         or FAIL <len> <message> (no such file, no permission)
//   LIST <len> "<path>"   the phone answers DENT <mode> <size> <mtime> <namelen> <name> ... DONE
// Lengths and numbers are little-endian 32-bit (so LIST sizes stop at 4 GiB).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zum {
namespace linkcore {

// The bytes of a pulled file as they arrive; false stops the pull.
using PullSinkFn = std::function<bool(const char* data, size_t size)>;

// Pulls one file; a PushResult code (kPushRefused with `failMessage` when the phone refused it),
// or kPullStopped when `sink` said stop.
int PullPath(const std::string& serial, const std::string& remote, const PullSinkFn& sink, std::string* failMessage);

// The size of a regular file on the phone (sync STAT; below 4 GiB); -1 when there is none or
// the phone could not be asked.
int64_t RemoteFileSize(const std::string& serial, const std::string& remote);

// One file below a listed folder.
struct RemoteFile {
    std::string path;  // relative to the folder, parts joined by "/"
    uint64_t size = 0;
};

// The regular files below `folder`, recursively (links and other kinds left out), at most
// kMaxListedFiles and kMaxListDepth folders deep. Names "." and ".." and names holding "/" or a
// NUL are never followed or listed. A missing folder lists nothing. False when the phone could
// not be asked.
constexpr size_t kMaxListedFiles = 20000;
constexpr int kMaxListDepth = 16;
bool ListRemoteFiles(const std::string& serial, const std::string& folder, std::vector<RemoteFile>* files);

}  // namespace linkcore
}  // namespace zum
