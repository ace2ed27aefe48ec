/*
 * Decodes the configuration structure stored in each resource table type chunk and applies the two
 * tests that resource lookup uses. Match rejects any configuration that conflicts with a request,
 * and IsBetterThan ranks the configurations that are left. Language and region codes are unpacked
 * from their two-byte form. When no script is stored, one is inferred, so two regions of one
 * language match only if they use the same script. DumpDefault is the fixed request a dump
 * resolves against, and WithLocaleOf builds a request with another configuration's locale.
 */
#include "tools/aapt/res_config.h"

#include <cstring>
#include <utility>

namespace aapt {

namespace {

// Offsets of the fields in the file's structure (which starts with its own size).
ResConfig ReadFields(const Bytes& b) {
    // Every read goes through Bytes, so a structure shorter than a field leaves that field zero,
    // which Match treats as "any".
    ResConfig c;
    c.mcc = b.U16(4);
    c.mnc = b.U16(6);
    for (int i = 0; i < 2; i++) {
        c.language[i] = char(b.U8(8 + i));
        c.country[i] = char(b.U8(10 + i));
    }
    c.orientation = b.U8(12);
    c.touchscreen = b.U8(13);
    c.density = b.U16(14);
    c.keyboard = b.U8(16);
    c.navigation = b.U8(17);
    c.inputFlags = b.U8(18);
    c.screenWidth = b.U16(20);
    c.screenHeight = b.U16(22);
    c.sdkVersion = b.U16(24);
    c.minorVersion = b.U16(26);
    c.screenLayout = b.U8(28);
    c.uiMode = b.U8(29);
    c.smallestScreenWidthDp = b.U16(30);
    c.screenWidthDp = b.U16(32);
    c.screenHeightDp = b.U16(34);
    for (int i = 0; i < 4; i++) c.localeScript[i] = char(b.U8(36 + i));
    for (int i = 0; i < 8; i++) c.localeVariant[i] = char(b.U8(40 + i));
    c.screenLayout2 = b.U8(48);
    c.colorMode = b.U8(49);
    for (int i = 0; i < 8; i++) c.numberingSystem[i] = char(b.U8(53 + i));
    return c;
}

// Two- and three-letter codes share two bytes: a three-letter one is packed in 5-bit parts
// with the high bit set. `base` is 'a' for languages, '0' for regions.
std::string Unpack(const char in[2], char base) {
    // A three-letter code holds three 5-bit offsets from `base`. For example, the bytes 0xad, 0x05
    // with base 'a' give offsets 5, 8 and 11, which is "fil".
    uint8_t b0 = uint8_t(in[0]), b1 = uint8_t(in[1]);
    if (b0 & 0x80) {
        char first = char(base + (b1 & 0x1f));
        char second = char(base + (((b1 & 0xe0) >> 5) | ((b0 & 0x03) << 3)));
        char third = char(base + ((b0 & 0x7c) >> 2));
        return std::string{first, second, third};
    }
    // Zero bytes are skipped, so an unset code gives an empty string.
    std::string s;
    if (b0) s.push_back(char(b0));
    if (b1) s.push_back(char(b1));
    return s;
}

bool Same2(const char a[2], const char b[2]) { return a[0] == b[0] && a[1] == b[1]; }

// The script a locale is written in, for the languages written in more than one script; every
// other language counts as written in one script of its own ("Zyyy" stands for it).
void LikelyScript(const ResConfig& c, char out[4]) {
    // The codes are compared in unpacked form, so packed three-letter codes are handled here too.
    std::string lang = Unpack(c.language, 'a'), region = Unpack(c.country, '0');
    const char* script = "Zyyy";
    if (lang == "zh") {
        script = (region == "TW" || region == "HK" || region == "MO") ? "Hant" : "Hans";
    } else if (lang == "sr" || lang == "mn") {
        script = (lang == "mn" && region == "CN") ? "Mong" : "Cyrl";
    } else if (lang == "pa") {
        script = region == "PK" ? "Arab" : "Guru";
    } else if (lang == "uz") {
        script = region == "AF" ? "Arab" : "Latn";
    } else if (lang == "ms") {
        script = region == "CC" ? "Arab" : "Latn";
    }
    // The result is four chars with no terminator, which matches the width of localeScript.
    memcpy(out, script, 4);
}

void ScriptOf(const ResConfig& c, char out[4]) {
    // A stored script wins. Otherwise zh-TW infers "Hant" and so compares equal to an explicit
    // zh-Hant.
    if (c.localeScript[0]) {
        memcpy(out, c.localeScript, 4);
    } else {
        LikelyScript(c, out);
    }
}

}  // namespace

ResConfig ResConfig::Read(const Bytes& b) {
    // The structure's own size clamps the view, and a size beyond the buffer is cut to the buffer.
    // A size of 0 leaves every field zero.
    uint32_t size = b.U32(0);
    return ReadFields(b.Sub(0, size < b.size ? size : b.size));
}

ResConfig ResConfig::DumpDefault() {
    ResConfig c;
    c.language[0] = 'e';
    c.language[1] = 'n';
    c.country[0] = 'U';
    c.country[1] = 'S';
    c.orientation = kOrientationPort;
    c.density = kDensityMedium;
    // This level is above any real SDK level, so a variant qualified with any sdkVersion passes
    // the `sdkVersion > r.sdkVersion` test in Match.
    c.sdkVersion = 10000;
    c.screenWidthDp = 320;
    c.screenHeightDp = 480;
    c.smallestScreenWidthDp = 320;
    return c;
}

std::string ResConfig::Bcp47Locale() const {
    // For example, sr plus the script Latn plus RS gives "sr-Latn-RS". A configuration with only a
    // country gives just the region, because `add` puts no dash before an empty string.
    if (!HasLocale()) return {};
    std::string s = Unpack(language, 'a');
    auto add = [&](const std::string& part) {
        if (!s.empty()) s.push_back('-');
        s += part;
    };
    // strnlen caps each field at its width, because a full field has no terminator.
    if (localeScript[0]) add(std::string(localeScript, strnlen(localeScript, 4)));
    if (country[0]) add(Unpack(country, '0'));
    if (localeVariant[0]) add(std::string(localeVariant, strnlen(localeVariant, 8)));
    // The numbering system is added only when some locale part comes before it.
    if (numberingSystem[0] && !s.empty()) s += "-u-nu-" + std::string(numberingSystem, strnlen(numberingSystem, 8));
    return s;
}

ResConfig ResConfig::WithLocaleOf(const ResConfig& o) const {
    // All five locale fields are copied together, so no script, variant or numbering system of
    // this configuration survives next to the other's language.
    ResConfig c = *this;
    memcpy(c.language, o.language, 2);
    memcpy(c.country, o.country, 2);
    memcpy(c.localeScript, o.localeScript, 4);
    memcpy(c.localeVariant, o.localeVariant, 8);
    memcpy(c.numberingSystem, o.numberingSystem, 8);
    return c;
}

// A zero field in this configuration is a wildcard. A set field must equal the request's value, or
// for sizes and the SDK level it must not exceed it.
bool ResConfig::Match(const ResConfig& r) const {
    if (mcc && mcc != r.mcc) return false;
    if (mnc && mnc != r.mnc) return false;
    // Language is compared exactly, so a configuration with a country but no language needs a
    // request with no language.
    if (language[0] || country[0]) {
        if (!Same2(language, r.language)) return false;
        // Same language: regions differ only in what they prefer, unless the scripts differ.
        char mine[4], theirs[4];
        // For example, en-GB and en-US both infer "Zyyy" and match, but zh-TW ("Hant") does not
        // match a zh-CN request ("Hans").
        ScriptOf(*this, mine);
        ScriptOf(r, theirs);
        if (memcmp(mine, theirs, 4) != 0) return false;
    }
    if ((screenLayout & 0xc0) && (screenLayout & 0xc0) != (r.screenLayout & 0xc0)) return false;  // direction
    if ((screenLayout & 0x0f) && (screenLayout & 0x0f) > (r.screenLayout & 0x0f)) return false;    // size
    if ((screenLayout & 0x30) && (screenLayout & 0x30) != (r.screenLayout & 0x30)) return false;   // long
    if ((screenLayout2 & 0x03) && (screenLayout2 & 0x03) != (r.screenLayout2 & 0x03)) return false;
    if ((colorMode & 0x03) && (colorMode & 0x03) != (r.colorMode & 0x03)) return false;
    if ((colorMode & 0x0c) && (colorMode & 0x0c) != (r.colorMode & 0x0c)) return false;
    // uiMode parts conflict only when both sides set them, unlike the fields above.
    if ((uiMode & 0x0f) && (r.uiMode & 0x0f) && (uiMode & 0x0f) != (r.uiMode & 0x0f)) return false;
    if ((uiMode & 0x30) && (r.uiMode & 0x30) && (uiMode & 0x30) != (r.uiMode & 0x30)) return false;
    if (smallestScreenWidthDp && smallestScreenWidthDp > r.smallestScreenWidthDp) return false;
    if (screenWidthDp && screenWidthDp > r.screenWidthDp) return false;
    if (screenHeightDp && screenHeightDp > r.screenHeightDp) return false;
    if (orientation && orientation != r.orientation) return false;
    if (touchscreen && touchscreen != r.touchscreen) return false;
    if (inputFlags && inputFlags != r.inputFlags) return false;
    if (keyboard && keyboard != r.keyboard) return false;
    if (navigation && navigation != r.navigation) return false;
    if (screenWidth && screenWidth > r.screenWidth) return false;
    if (screenHeight && screenHeight > r.screenHeight) return false;
    if (sdkVersion && sdkVersion > r.sdkVersion) return false;
    if (minorVersion && minorVersion != r.minorVersion) return false;
    return true;  // density always matches: the best one is chosen below
}

bool ResConfig::IsLocaleBetterThan(const ResConfig& o, const ResConfig& r) const {
    // False when the request has no locale, or when neither candidate has one. A false result is
    // not a loss: the caller also asks the reverse.
    if (!r.language[0] && !r.country[0]) return false;
    if (!HasLocale() && !o.HasLocale()) return false;
    if (!Same2(language, o.language)) {
        // US English traditionally lives in the default folder: prefer it to other Englishes.
        if (r.language[0] == 'e' && r.language[1] == 'n' && r.country[0] == 'U' && r.country[1] == 'S') {
            auto usOrNone = [](const char c[2]) { return !c[0] || (c[0] == 'U' && c[1] == 'S'); };
            if (language[0]) return usOrNone(country);
            return !usOrNone(o.country);
        }
        // Both candidates passed Match, so a set language equals the request's. The one that has a
        // language wins.
        return language[0] != 0;
    }
    // Same language: the requested region first, then no region, then the lower region code.
    if (!Same2(country, o.country)) {
        // For example, with a fr-CA request, fr-CA beats fr, and fr beats fr-FR. Between fr-BE and
        // fr-FR, the lower code "BE" wins.
        if (Same2(country, r.country)) return true;
        if (Same2(o.country, r.country)) return false;
        if (!country[0] || !o.country[0]) return !country[0];
        return memcmp(country, o.country, 2) < 0;
    }
    // The one whose variant equals the request's wins. When both or neither match, neither wins.
    bool mine = memcmp(localeVariant, r.localeVariant, 8) == 0;
    bool theirs = memcmp(o.localeVariant, r.localeVariant, 8) == 0;
    if (mine != theirs) return mine;
    return false;
}

bool ResConfig::IsBetterThan(const ResConfig& o, const ResConfig& r) const {
    // The checks run in a fixed order of precedence, and the first difference decides. A set mcc
    // or mnc wins only when the request sets one.
    if ((mcc || o.mcc) && mcc != o.mcc && r.mcc) return mcc != 0;
    if ((mnc || o.mnc) && mnc != o.mnc && r.mnc) return mnc != 0;
    if (IsLocaleBetterThan(o, r)) return true;
    // Both directions are needed, because a false from IsLocaleBetterThan can also mean a tie.
    if (o.IsLocaleBetterThan(*this, r)) return false;
    // Match already capped both at the request, so the larger value is the closer one.
    if (smallestScreenWidthDp != o.smallestScreenWidthDp) return smallestScreenWidthDp > o.smallestScreenWidthDp;
    if (screenWidthDp != o.screenWidthDp || screenHeightDp != o.screenHeightDp) {
        // The summed distance below the request wins when smaller. For example, with a request
        // width of 320, width 300 scores 20 and width 0 scores 320.
        int mine = 0, theirs = 0;
        if (r.screenWidthDp) {
            mine += r.screenWidthDp - screenWidthDp;
            theirs += r.screenWidthDp - o.screenWidthDp;
        }
        if (r.screenHeightDp) {
            mine += r.screenHeightDp - screenHeightDp;
            theirs += r.screenHeightDp - o.screenHeightDp;
        }
        if (mine != theirs) return mine < theirs;
    }
    if (orientation != o.orientation && r.orientation) return orientation != 0;
    if (density != o.density) {
        // A zero density counts as medium. "Any" density beats every other value.
        int mine = density ? density : kDensityMedium;
        int theirs = o.density ? o.density : kDensityMedium;
        if (mine == kDensityAny) return true;
        if (theirs == kDensityAny) return false;
        int want = (r.density == 0 || r.density == kDensityAny) ? kDensityMedium : r.density;
        int h = mine, l = theirs;
        bool imBigger = true;
        if (l > h) {
            std::swap(h, l);
            imBigger = false;
        }
        // For example, with want 160 and the pair 120/240, the sum is (240-160)*240 = 19200. That
        // is not above 25600, so 240 wins. With the pair 150/320, 44800 is above 25600, so 150
        // wins.
        if (want >= h) return imBigger;
        if (l >= want) return !imBigger;
        // Scaling down is better than scaling up.
        return ((2 * l) - want) * h > want * want ? !imBigger : imBigger;
    }
    // A higher SDK level wins only when the request sets one, and Match has already capped it.
    if (sdkVersion != o.sdkVersion && r.sdkVersion) return sdkVersion > o.sdkVersion;
    // Otherwise the more specific one.
    if ((uiMode & 0x0f) != (o.uiMode & 0x0f)) return (uiMode & 0x0f) != 0;
    if ((uiMode & 0x30) != (o.uiMode & 0x30)) return (uiMode & 0x30) != 0;
    return false;
}

}  // namespace aapt
