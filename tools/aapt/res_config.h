// A resource configuration (the qualifiers of a res/values-xx folder) and the rules that pick
// the value of a resource for a requested device configuration.
#pragma once
#include <string>

#include "tools/aapt/byte_reader.h"

namespace aapt {

struct ResConfig {
    uint16_t mcc = 0, mnc = 0;
    char language[2] = {}, country[2] = {};
    uint8_t orientation = 0, touchscreen = 0;
    uint16_t density = 0;
    uint8_t keyboard = 0, navigation = 0, inputFlags = 0;
    uint16_t screenWidth = 0, screenHeight = 0;
    uint16_t sdkVersion = 0, minorVersion = 0;
    uint8_t screenLayout = 0, uiMode = 0;
    uint16_t smallestScreenWidthDp = 0, screenWidthDp = 0, screenHeightDp = 0;
    char localeScript[4] = {};
    char localeVariant[8] = {};
    uint8_t screenLayout2 = 0, colorMode = 0;
    char numberingSystem[8] = {};

    static const uint8_t kOrientationPort = 1;
    static const uint16_t kDensityMedium = 160, kDensityAny = 0xfffe;

    // Reads the variable-size structure of a table type chunk; fields past its size stay zero.
    static ResConfig Read(const Bytes& b);
    // The configuration a dump resolves with: en-US, portrait, medium density, any SDK level,
    // a 320x480 dp screen.
    static ResConfig DumpDefault();

    bool HasLocale() const { return language[0] || country[0]; }
    // The locale in BCP 47 form ("zh-CN", "sr-Latn"); empty for the default configuration.
    std::string Bcp47Locale() const;
    // This configuration with its locale replaced by that of `other`.
    ResConfig WithLocaleOf(const ResConfig& other) const;

    bool Match(const ResConfig& request) const;
    bool IsBetterThan(const ResConfig& other, const ResConfig& request) const;

  private:
    bool IsLocaleBetterThan(const ResConfig& other, const ResConfig& request) const;
};

}  // namespace aapt
