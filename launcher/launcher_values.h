// The values the setup program leaves for the launcher in the product key.
#pragma once
#include <string>

// "Path", "LaunchParam" or "Uninst": at most 511 characters. A missing key or value, a value
// that is not text, or a longer one, reads as empty text. The key is never created.
std::wstring ReadLauncherValue(const wchar_t* name);
