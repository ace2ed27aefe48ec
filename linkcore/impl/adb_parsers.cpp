/*
 * Turns the adb server's and the phone's replies into plain values and builds the few texts sent
 * back, without any I/O. Three local helpers split text into lines, trim it and cut it into words;
 * the device-list, battery, package-list and package-manager readers go through Lines and then
 * trim or split each line before matching fixed prefixes. The wire helpers frame host requests
 * with a four-hex-digit length and read the binary sync replies, whose 32-bit fields are
 * little-endian. The functions keep no state between calls, so they can be called in any order.
 */
#include "linkcore/impl/adb_parsers.h"

#include <cstdint>
#include <cstdio>

namespace zum {
namespace linkcore {

// Splits on '\n' and drops one trailing '\r' per line, so CRLF and LF output read alike. A final
// newline adds no empty line ("a\nb\n" gives "a", "b"), but empty lines in between are kept.
static std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// All-blank or empty input gives an empty view. The length find_last_not_of - b + 1 includes the
// last kept character: "  ab " gives b 2, last 3, length 2.
static std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Cuts on runs of spaces and tabs only, skipping leading and repeated blanks; the views point into
// the caller's text and live only as long as it does.
static std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (true) {
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string_view::npos) break;
        s.remove_prefix(b);
        size_t e = s.find_first_of(" \t");
        words.push_back(s.substr(0, e));
        if (e == std::string_view::npos) break;
        s.remove_prefix(e);
    }
    return words;
}

std::vector<DeviceEntry> ParseDeviceList(std::string_view text) {
    std::vector<DeviceEntry> devices;
    for (std::string_view line : Lines(text)) {
        std::vector<std::string_view> words = Words(line);
        if (words.size() < 2) continue;
        DeviceEntry d;
        d.serial = std::string(words[0]);
        d.state = std::string(words[1]);
        // The state "no permissions" arrives as two words and is joined so callers compare one
        // string; the rest of such a line is then only scanned for a model field.
        if (d.state == "no" && words.size() > 2 && words[2] == "permissions") d.state = "no permissions";
        for (size_t i = 2; i < words.size(); ++i) {
            // "model:Pixel_5" gives "Pixel_5"; a later model field on the same line overwrites an
            // earlier one.
            if (words[i].substr(0, 6) == "model:") d.model = std::string(words[i].substr(6));
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

int ParseBatteryLevel(std::string_view text) {
    for (std::string_view line : Lines(text)) {
        size_t colon = line.find(':');
        // Only the first line whose key trims to exactly "level" decides the answer.
        if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "level") continue;
        std::string_view value = Trim(line.substr(colon + 1));
        int level = 0;
        size_t digits = 0;
        for (char c : value) {
            // Any non-digit (a sign, a "%", an inner space) or a fourth digit gives 0: "85" gives
            // 85, "150" is clamped to 100 below, "1000" gives 0.
            if (c < '0' || c > '9' || ++digits > 3) return 0;
            level = level * 10 + (c - '0');
        }
        if (digits == 0) return 0;
        return level > 100 ? 100 : level;
    }
    return 0;
}

std::vector<std::string> ParsePackageList(std::string_view text) {
    std::vector<std::string> names;
    for (std::string_view line : Lines(text)) {
        line = Trim(line);
        if (line.substr(0, 8) != "package:") continue;
        std::string_view name = line.substr(8);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

PmResult ParsePmResult(std::string_view text) {
    PmResult result;
    // Stops at the first Success, Failure or out-of-space line; any other non-empty line
    // overwrites message, so without those the last such line remains.
    for (std::string_view raw : Lines(text)) {
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (line == "Success") {
            result.ok = true;
            result.message = "Success";
            return result;
        }
        if (line.substr(0, 7) == "Failure") {
            // rfind takes the last ']', so brackets inside the message stay: "Failure [X: a [b]]"
            // gives "X: a [b]". Without a closed pair the whole line is kept.
            size_t open = line.find('['), close = line.rfind(']');
            if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
                result.message = std::string(line.substr(open + 1, close - open - 1));
            } else {
                result.message = std::string(line);
            }
            return result;
        }
        if (line.substr(0, 6) == "Error:" && line.find("No space left on device") != std::string_view::npos) {
            result.message = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
            return result;
        }
        result.message = std::string(line);
    }
    return result;
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // Each quote closes the quoted run, adds an escaped quote and reopens the run; empty text
        // gives '' so the shell still sees one empty argument.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string EncodeHostRequest(std::string_view request) {
    char length[8];
    // Lowercase digits padded to four: "host:version" is 12 bytes and goes out as "000c".
    snprintf(length, sizeof(length), "%04x", (unsigned)request.size() & 0xFFFF);
    return std::string(length) + std::string(request);
}

int DecodeHexLength(std::string_view four) {
    if (four.size() != 4) return -1;
    int value = 0;
    for (char c : four) {
        // Both letter cases are accepted, so "FFFF" and "ffff" give 65535; the result is negative
        // only for a bad digit.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

SyncVerdict ParseSyncVerdict(std::string_view bytes, size_t* used, std::string* message) {
    if (bytes.size() < 8) return SyncVerdict::Incomplete;
    std::string_view id = bytes.substr(0, 4);
    uint32_t length = 0;
    // Bytes 7 down to 4 are shifted in from the highest, which assembles a little-endian number:
    // 2b 00 00 00 gives 43.
    for (int i = 7; i >= 4; --i) length = length << 8 | (uint8_t)bytes[i];
    if (id == "OKAY") {
        *used = 8;
        return SyncVerdict::Okay;
    }
    if (id != "FAIL" || length > 64 * 1024) return SyncVerdict::Bad;
    // A FAIL with a partial message stays Incomplete, and used and message are left untouched
    // until all of it has arrived.
    if (bytes.size() < 8 + (size_t)length) return SyncVerdict::Incomplete;
    message->assign(bytes.substr(8, length));
    *used = 8 + length;
    return SyncVerdict::Fail;
}

RemoteKind ParseStatReply(std::string_view bytes) {
    if (bytes.size() != 16 || bytes.substr(0, 4) != "STAT") return RemoteKind::Bad;
    uint32_t mode = 0;
    for (int i = 7; i >= 4; --i) mode = mode << 8 | (uint8_t)bytes[i];
    // 0170000 masks the POSIX file-type bits: 0040000 is a directory, 0120000 a symbolic link;
    // regular files and every other type count as File, and mode 0 means nothing is there.
    switch (mode & 0170000) {
    case 0: return RemoteKind::Missing;
    case 0040000: return RemoteKind::Folder;
    case 0120000: return RemoteKind::Link;
    default: return RemoteKind::File;
    }
}

std::string PushTarget(const std::string& remote, RemoteKind there, bool localIsFolder, const std::string& localName,
                       std::string* error) {
    std::string base = remote;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Judged on the untrimmed remote, so a trailing slash marks a folder; "/" alone never does.
    bool namesFolder = remote.size() > 1 && remote.back() == '/';
    // Remote "/sdcard/dir/" missing with a local file "a.txt" gives "/sdcard/dir/a.txt"; remote
    // "/" as a folder gives "/a.txt" because base "/" becomes "".
    if (there == RemoteKind::Folder || (there == RemoteKind::Missing && namesFolder && !localIsFolder))
        return (base == "/" ? "" : base) + "/" + localName;
    if (there == RemoteKind::Missing) return base;
    // What is there is neither a folder nor missing, so a folder, or a target written with a
    // trailing slash, cannot be placed.
    if (localIsFolder || namesFolder) {
        *error = "target '" + remote + "' is not a directory";
        return {};
    }
    return base;  // a file replaces the file there
}

bool ConnectAnswerSucceeded(std::string_view text) {
    return text.substr(0, 13) == "connected to " || text.substr(0, 21) == "already connected to ";
}

}  // namespace linkcore
}  // namespace zum
