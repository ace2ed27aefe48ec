// Starting a program without waiting for it: the one place the updater calls CreateProcessW.
#pragma once
#include <string>

namespace update {

// Starts `program` (a full path, no search) hidden with `arguments`; false with the Windows
// error in `error` when it cannot start.
bool StartDetached(const std::wstring& program, const std::wstring& arguments, unsigned long& error);

}  // namespace update
