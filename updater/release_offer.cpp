/*
 * Turns a JSON answer into a ReleaseOffer, refusing anything but one object with a parsable
 * version, an http or https address, a nonzero bounded size, a 64-digit lowercase hex sha256 and a
 * 64-byte base64 signature. The checks run in that order and the first failure names its field in
 * why. SignedText builds the text the signature covers, and HexLower writes digests in the
 * lowercase form the sha256 field must have.
 */
#include "updater/release_offer.h"

#include <json/json.h>

#include <memory>

#include "base/strings.h"
#include "updater/version.h"

namespace update {

static bool ParseStrictJson(std::string_view text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);  // one object, nothing after it, no duplicates
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    } catch (const std::exception&) {  // jsoncpp throws on pathological nesting
        return false;
    }
}

// Exact length and only 0-9 and a-f; uppercase is refused, so the field compares byte for byte
// with HexLower output.
static bool IsLowerHex(const std::string& s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

static bool IsDownloadAddress(const std::string& url) {
    // rfind from position 0 is a prefix test; rest is the scheme's length, 0 when neither scheme
    // leads.
    size_t rest = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
    if (rest == 0 || url.size() == rest || url.size() > 2048) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7F) return false;
    return true;
}

static bool StringMember(const Json::Value& root, const char* name, std::string& out) {
    // A missing member gives null; a present member that is not a string fails too.
    const Json::Value* v = root.find(name, name + strlen(name));
    if (!v || !v->isString()) return false;
    out = v->asString();
    return true;
}

// Reads {"version": "9.1.0", "url": "http://host/setup.exe", "size": 4812345,
//        "sha256": "3f0a…(64 hex digits)", "signature": "MEUCIQ…(base64 of 64 bytes)"}
bool ParseReleaseOffer(std::string_view json, ReleaseOffer& offer, std::string& why) {
    // Cleared first, so nothing from an earlier offer survives; on failure the fields read before
    // the failing check stay set.
    offer = ReleaseOffer();
    Json::Value root;
    // Checked before parsing, so an oversized answer is never parsed.
    if (json.size() > kMaxAnswerBytes) return why = "answer too long", false;
    if (!ParseStrictJson(json, root) || !root.isObject()) return why = "answer is not one JSON object", false;
    std::vector<uint32_t> parts;
    if (!StringMember(root, "version", offer.version) || !ParseVersion(offer.version, parts))
        return why = "no valid \"version\"", false;
    if (!StringMember(root, "url", offer.url) || !IsDownloadAddress(offer.url))
        return why = "no http or https \"url\"", false;
    const Json::Value* size = root.find("size", "size" + 4);
    // The type test refuses reals such as 4812345.0, which isUInt64 alone would accept.
    if (!size || !(size->type() == Json::intValue || size->type() == Json::uintValue) || !size->isUInt64() ||
        size->asUInt64() == 0 || size->asUInt64() > kMaxSetupBytes)
        return why = "no valid \"size\"", false;
    offer.size = size->asUInt64();
    if (!StringMember(root, "sha256", offer.sha256) || !IsLowerHex(offer.sha256, 64))
        return why = "no valid \"sha256\"", false;
    std::string signature;
    if (!StringMember(root, "signature", signature) || !str::DecodeBase64(signature, offer.signature) ||
        offer.signature.size() != 64)
        return why = "no valid \"signature\"", false;
    return true;
}

std::string SignedText(const ReleaseOffer& offer) {
    // E.g. version 9.1.0, hash h and size 4812345 give "9.1.0\nh\n4812345"; the size is plain
    // decimal.
    return offer.version + "\n" + offer.sha256 + "\n" + std::to_string(offer.size);
}

std::string HexLower(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // High nibble first: byte 0x3f gives "3f".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace update
