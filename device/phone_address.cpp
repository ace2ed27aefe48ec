/*
 * Picks the phone's Wi-Fi address out of the text printed by `ip` and checks it. Lines cuts an
 * answer at newlines without copying, and Words splits one line at white space. FromAddrShow and
 * FromRoutes walk those words looking for wlan0, and every candidate passes IsUsableIpv4 before it
 * is returned. NetworkSerial adds the adb port to such an address.
 */
#include "device/phone_address.h"

#include <sstream>
#include <vector>

namespace phone_address {

static std::vector<std::string> Words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A final newline adds no empty line. The views point into `text`, which must outlive them.
static std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsUsableIpv4(std::string_view text) {
    int parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        size_t start = at;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) value = value * 10 + (text[at++] - '0');
        size_t digits = at - start;
        if (digits == 0 || (digits > 1 && text[start] == '0') || value > 255) return false;
        parts[i] = value;
    }
    if (at != text.size()) return false;
    return parts[0] >= 1 && parts[0] <= 223;
}

std::string FromAddrShow(std::string_view text) {
    bool inWlan = false;
    for (std::string_view line : Lines(text)) {
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        // "27: wlan0: <...>" opens an interface's block; indented lines belong to it.
        if (line[0] != ' ' && line[0] != '\t') {
            // A line that is not indented starts a new block, so inWlan is reset for every
            // interface. "wlan0@if3" counts as wlan0 too.
            inWlan = w.size() >= 2 && (w[1] == "wlan0:" || w[1].rfind("wlan0@", 0) == 0);
            continue;
        }
        if (!inWlan || w[0] != "inet" || w.size() < 2) continue;
        std::string address = w[1].substr(0, w[1].find('/'));
        if (IsUsableIpv4(address)) return address;
    }
    return "";
}

std::string FromRoutes(std::string_view text) {
    for (std::string_view line : Lines(text)) {
        std::vector<std::string> w = Words(line);
        bool wlan = false;
        std::string src;
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            // Within one line, the last dev and the last src pairs win.
            if (w[i] == "dev") wlan = w[i + 1] == "wlan0";
            if (w[i] == "src") src = w[i + 1];
        }
        if (wlan && IsUsableIpv4(src)) return src;
    }
    return "";
}

std::string NetworkSerial(const std::string& address) { return address + ":" + std::to_string(kAdbTcpPort); }

}  // namespace phone_address
