// The catalogue's answer to "is there a newer release?", and the text its signature covers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace update {

struct ReleaseOffer {
    std::string version;    // "9.1.0"
    std::string url;        // http or https address of the setup program
    uint64_t size = 0;      // bytes of the setup program
    std::string sha256;     // 64 lower-case hex digits
    std::string signature;  // the 64 raw bytes r||s of an ECDSA P-256 signature
};

// Largest answer and setup program the updater accepts.
constexpr size_t kMaxAnswerBytes = 64 * 1024;
constexpr uint64_t kMaxSetupBytes = 1024ull * 1024 * 1024;

// False with the reason in `why` for anything but exactly one object with all five members
// well-typed (other members are ignored).
bool ParseReleaseOffer(std::string_view json, ReleaseOffer& offer, std::string& why);

// "<version>\n<sha256>\n<size>" without a final line break: what the release's signature covers,
// so the version is signed together with the file.
std::string SignedText(const ReleaseOffer& offer);

// Bytes as lower-case hex digits.
std::string HexLower(std::string_view bytes);

}  // namespace update
