// Starting a program without waiting for it, through the common process starter.
#pragma once
#include <string>

namespace update {

// Starts `program` (a full path, no search) hidden with `arguments`; false with the Windows
// error in `error` when it cannot start. The child inherits this process's inheritable handles
// when `inheritHandles` is set.
bool StartDetached(const std::wstring& program, const std::wstring& arguments, bool inheritHandles,
                   unsigned long& error);

}  // namespace update
