// Pure readers and writers of the adb server's texts. No I/O here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zum {
namespace linkcore {

struct DeviceEntry {
    std::string serial;
    std::string state;  // "device", "offline", "unauthorized", "no permissions", ...
    std::string model;  // from the "model:" field, may be empty
};

// One update of host:track-devices-l (or host:devices-l), a line per device:
//
//   0123456789ABCDEF       device usb:1-1 product:redfin model:Pixel_5 device:redfin transport_id:3
//   emulator-5554          offline transport_id:4
//   R58M12ABCDE            no permissions (missing udev rules? user is in the plugdev group); see [...]
std::vector<DeviceEntry> ParseDeviceList(std::string_view text);

// "level" of `dumpsys battery`; 0 when missing or not a number:
//
//   Current Battery Service state:
//     AC powered: false
//     USB powered: true
//     level: 85
//     scale: 100
int ParseBatteryLevel(std::string_view text);

// Names from `pm list packages`:
//
//   package:com.android.settings
//   package:com.example.app
std::vector<std::string> ParsePackageList(std::string_view text);

// The package manager's answer to install or uninstall:
//
//   Performing Streamed Install
//   Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]
//
// ok only on a "Success" line; message "Success", the text inside the brackets of a "Failure"
// line, "INSTALL_FAILED_INSUFFICIENT_STORAGE" for a staged write the full phone refused
//   Error: failed to write; java.io.IOException: write failed: ENOSPC (No space left on device)
// else the last non-empty line ("Error: ...", "Exception occurred ...").
struct PmResult {
    bool ok = false;
    std::string message;
};
PmResult ParsePmResult(std::string_view text);

// `text` as one word for the phone's shell: 'it'\''s' — nothing inside can start a command.
std::string ShellQuote(std::string_view text);

// A host request on the wire: four hex digits of length, then the text ("000chost:version").
std::string EncodeHostRequest(std::string_view request);
// The length in four hex digits ("001a" gives 26); -1 when not hex.
int DecodeHexLength(std::string_view four);

// The phone's verdict on one file sent over a sync session, at the front of `bytes`: an id and a
// little-endian 32-bit length, then that many bytes of message:
//
//   OKAY \0\0\0\0
//   FAIL \x2b\0\0\0 couldn't create file: Read-only file system
//
// `used` is the verdict's length in bytes when it is whole (Okay or Fail); Fail's message goes
// to `message`. Incomplete: more bytes are needed. Bad: not a verdict, or a message over 64 KiB.
enum class SyncVerdict { Incomplete, Okay, Fail, Bad };
SyncVerdict ParseSyncVerdict(std::string_view bytes, size_t* used, std::string* message);

// The phone's answer to a sync STAT (lstat of the path; all zero when nothing is there):
//
//   STAT <mode> <size> <mtime>      three little-endian 32-bit numbers after the id
//
// What kind of thing is at the path; Bad when the bytes are not a STAT answer.
enum class RemoteKind { Missing, File, Folder, Link, Bad };
RemoteKind ParseStatReply(std::string_view bytes);

// Where `adb push` puts a local file or folder named `localName` given the target `remote` and
// what is there: inside an existing folder under its own name; onto a missing path as that path.
// A file sent to a missing path ending in "/" goes inside that folder (adb would fail).
// Empty, with `error` set,
// when the push cannot go there (a folder onto a file).
std::string PushTarget(const std::string& remote, RemoteKind there, bool localIsFolder, const std::string& localName,
                       std::string* error);

// The server's answer to host:connect:<address>, which comes after OKAY whatever happened:
//
//   connected to 192.168.1.5:5555
//   already connected to 192.168.1.5:5555
//   failed to connect to '192.168.1.5:5555': Connection refused
//   failed to resolve host: 'bad': Name or service not known
//
// True for the first two: the server then lists the phone ("offline" until its handshake is done).
bool ConnectAnswerSucceeded(std::string_view text);

}  // namespace linkcore
}  // namespace zum
