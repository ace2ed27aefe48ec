// Which split APKs of an app bundle a phone needs: one for its processor, one for its screen
// density, those for its languages, and every split that is none of these (feature modules).
// Pure functions over split names and the phone's properties.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace bundle {

enum class SplitKind { Other, Abi, Density, Language };

// What a split is for, from its name as its manifest gives it ("config.arm64_v8a",
// "config.xxhdpi", "config.fr", "feature.config.x86_64", "feature"). `value` is the ABI with
// dashes ("arm64-v8a"), the density's name, or the language in lower case.
struct SplitTraits {
    SplitKind kind = SplitKind::Other;
    std::string value;
    int dpi = 0;  // Density only
};
SplitTraits ClassifySplit(const std::string& splitName);

// What the phone says about itself.
struct PhoneTraits {
    int sdk = 0;
    std::vector<std::string> abis;       // most preferred first
    int dpi = 0;                         // 0: unknown
    std::vector<std::string> languages;  // lower case, "en", "zh"
};

// Reads the answer of a bare "getprop", one property a line:
//   [ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]
//   [ro.sf.lcd_density]: [480]
std::map<std::string, std::string> ParseGetprop(const std::string& text);

// The phone's traits from its properties: ro.product.cpu.abilist (else ro.product.cpu.abi), ro.sf.lcd_density,
// persist.sys.locale (else ro.product.locale; "zh-CN" gives "zh"), ro.build.version.sdk.
PhoneTraits TraitsFromProperties(const std::map<std::string, std::string>& props);

// The language of a locale ("pt-BR", "pt_BR", "b+sr+Latn") in lower case.
std::string LanguageOf(const std::string& locale);

struct Choice {
    bool abiFits = true;        // false: the bundle has ABI splits and none fits the phone
    std::vector<size_t> picked;  // indexes into the split names, in their order
};

// The splits for this phone among `splitNames`:
// - ABI: the split of the most preferred ABI the phone lists that the bundle has;
// - density: the nearest at or above the phone's, else the highest (the highest when unknown);
// - language: those of the phone's languages; none when no language matches;
// - every other split.
Choice ChooseSplits(const std::vector<std::string>& splitNames, const PhoneTraits& phone);

}  // namespace bundle
