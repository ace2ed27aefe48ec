// Release versions: dot-separated decimal numbers ("9.1.0"), compared part by part.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace update {

// The numbers of a version text; false for anything but digits separated by single dots
// (no empty part, sign, space or letter; at most 9 digits a part).
bool ParseVersion(std::string_view text, std::vector<uint32_t>& parts);

// True only when `offered` is strictly newer than `current`; a missing part counts as 0, so
// "9.1" and "9.1.0" are the same version. False when either text is no valid version.
bool IsNewer(std::string_view offered, std::string_view current);

}  // namespace update
