/*
 * Text helpers that decide which split APKs suit a phone. ParseGetprop turns getprop output into a
 * key map, and TraitsFromProperties reads the phone's ABIs, density, SDK and languages from it.
 * ClassifySplit sorts each split name by the qualifier after its last "config.". ChooseSplits
 * combines the two: one ABI, one density, every matching language and all other splits, given as
 * indexes in input order.
 */
#include "transfer/bundle_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace bundle {

namespace {

struct NamedDensity {
    const char* name;
    int dpi;
};
const NamedDensity kDensities[] = {{"ldpi", 120},    {"mdpi", 160},    {"tvdpi", 213}, {"hdpi", 240},
                                   {"xhdpi", 320},   {"xxhdpi", 480},  {"xxxhdpi", 640}};

// Names of the ABIs a split may be for; a split name writes their dashes as underscores.
const char* const kAbis[] = {"armeabi", "armeabi-v7a", "arm64-v8a", "x86", "x86_64", "mips", "mips64", "riscv64"};

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::string Underscored(std::string s) {
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IsLanguage(const std::string& q) {
    std::string lang = LanguageOf(q);
    // Only a two- or three-letter lower-case language part counts, so "fr" and "b+sr+Latn" qualify
    // while "xhdpi" does not.
    if (lang.size() < 2 || lang.size() > 3) return false;
    return std::all_of(lang.begin(), lang.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string Property(const std::map<std::string, std::string>& props, const char* key) {
    auto it = props.find(key);
    return it == props.end() ? std::string() : Trim(it->second);
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Using <= lets a trailing comma yield one more, empty, item that is then dropped, so "a, b,"
    // gives a and b.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

}  // namespace

SplitTraits ClassifySplit(const std::string& splitName) {
    SplitTraits t;
    // A feature module's own configuration splits are named "<feature>.config.<qualifier>".
    size_t at = splitName.rfind("config.");
    // "config." must open the name or follow a dot: "feature.config.x86_64" qualifies while
    // "myconfig.fr" stays Other.
    if (at == std::string::npos || (at > 0 && splitName[at - 1] != '.')) return t;
    std::string q = splitName.substr(at + 7);
    for (const char* abi : kAbis) {
        // Split names write ABI dashes as underscores, so "arm64_v8a" matches arm64-v8a, and value
        // keeps the dashed form.
        if (Underscored(abi) == q) {
            t.kind = SplitKind::Abi;
            t.value = abi;
            return t;
        }
    }
    for (const NamedDensity& d : kDensities) {
        if (q == d.name) {
            t.kind = SplitKind::Density;
            t.value = d.name;
            t.dpi = d.dpi;
            return t;
        }
    }
    if (IsLanguage(q)) {
        t.kind = SplitKind::Language;
        t.value = LanguageOf(q);
    }
    return t;
}

std::map<std::string, std::string> ParseGetprop(const std::string& text) {
    std::map<std::string, std::string> props;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        // [key]: [value]
        if (line.size() < 6 || line[0] != '[') continue;
        size_t keyEnd = line.find("]: [");
        if (keyEnd == std::string::npos || line.back() != ']') continue;
        // "[ro.sf.lcd_density]: [480]" gives the key ro.sf.lcd_density and the value 480; a later
        // line with the same key overwrites the earlier one.
        props[line.substr(1, keyEnd - 1)] = line.substr(keyEnd + 4, line.size() - keyEnd - 5);
    }
    return props;
}

std::string LanguageOf(const std::string& locale) {
    std::string s = locale;
    // A "b+sr+Latn" form loses its b+ prefix; then everything before the first dash, underscore or
    // plus is lower-cased, so "pt_BR" gives pt.
    if (s.rfind("b+", 0) == 0) s = s.substr(2);
    size_t cut = s.find_first_of("-_+");
    return Lower(s.substr(0, cut));
}

PhoneTraits TraitsFromProperties(const std::map<std::string, std::string>& props) {
    PhoneTraits phone;
    // A missing or non-numeric property gives 0 through atoi, which later reads as an unknown
    // density or, when other properties exist, too old an SDK.
    phone.sdk = atoi(Property(props, "ro.build.version.sdk").c_str());
    phone.abis = SplitList(Property(props, "ro.product.cpu.abilist"));
    if (phone.abis.empty()) phone.abis = SplitList(Property(props, "ro.product.cpu.abi"));
    phone.dpi = atoi(Property(props, "ro.sf.lcd_density").c_str());
    std::string locales = Property(props, "persist.sys.locale");
    if (locales.empty()) locales = Property(props, "ro.product.locale");
    for (const std::string& locale : SplitList(locales)) phone.languages.push_back(LanguageOf(locale));
    return phone;
}

Choice ChooseSplits(const std::vector<std::string>& splitNames, const PhoneTraits& phone) {
    Choice choice;
    std::vector<SplitTraits> traits;
    for (const std::string& name : splitNames) traits.push_back(ClassifySplit(name));

    // The ABI: the phone's most preferred one that has a split.
    bool hasAbi = false;
    std::string abi;
    for (const SplitTraits& t : traits) hasAbi = hasAbi || t.kind == SplitKind::Abi;
    for (const std::string& wanted : phone.abis) {
        for (const SplitTraits& t : traits) {
            // The first ABI in the phone's order that any split has wins, and later phone ABIs are
            // not tried.
            if (t.kind == SplitKind::Abi && Underscored(t.value) == Underscored(wanted)) abi = t.value;
        }
        if (!abi.empty()) break;
    }
    // A bundle whose ABI splits all miss the phone is refused, while one with no ABI split at all
    // goes on.
    if (hasAbi && abi.empty()) {
        choice.abiFits = false;
        return choice;
    }

    // The density: the nearest at or above the phone's, else the highest.
    int above = 0, highest = 0;
    for (const SplitTraits& t : traits) {
        if (t.kind != SplitKind::Density) continue;
        highest = std::max(highest, t.dpi);
        // With splits at 240, 320 and 640, a phone at 300 gets 320; at 700 nothing is above, so
        // 640, the highest, is taken, and an unknown 0 takes the highest too.
        if (phone.dpi > 0 && t.dpi >= phone.dpi && (above == 0 || t.dpi < above)) above = t.dpi;
    }
    int dpi = above ? above : highest;

    for (size_t i = 0; i < traits.size(); ++i) {
        const SplitTraits& t = traits[i];
        bool take = false;
        switch (t.kind) {
        case SplitKind::Abi: take = t.value == abi; break;
        case SplitKind::Density: take = t.dpi == dpi; break;
        case SplitKind::Language:
            take = std::find(phone.languages.begin(), phone.languages.end(), t.value) != phone.languages.end();
            break;
        case SplitKind::Other: take = true; break;
        }
        if (take) choice.picked.push_back(i);
    }
    return choice;
}

}  // namespace bundle
