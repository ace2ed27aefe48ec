// File names made from catalogue titles.
#pragma once
#include <string>
#include <string_view>

// A name that Windows can hold as one file inside the download folder: path separators, the
// characters \ / : * ? " < > | and control characters become "_", leading spaces and trailing
// dots and spaces go (Windows would drop them and the file could not be found again), device
// names (CON, NUL, COM1, ...) get a "_" in front, and very long titles are shortened, keeping a
// short extension. Empty when nothing usable is left; the caller then names the file by its id.
std::wstring SafeFileName(std::wstring_view title);
