// "aapt dump badging": the summary of an APK's manifest, in the Android SDK tool's line formats.
#pragma once
#include <string>

#include "tools/aapt/byte_reader.h"

namespace aapt {

struct BadgingResult {
    std::string out;  // UTF-8 lines, each ending in "\n"
    std::string err;  // why the dump stopped, when it did
    int exitCode = 0;
};

// Decodes the compiled manifest and, when the APK has one, its resource table (`table` may be
// empty). Pure: no I/O, and any input, however damaged, gives a result rather than a crash.
BadgingResult DumpBadging(const Bytes& manifest, const Bytes& table);

}  // namespace aapt
