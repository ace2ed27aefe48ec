// Small files of the program's own that only the user may read: written whole or not at all,
// read back with a cap.
#pragma once
#include <string>

namespace private_file {

// Writes `bytes` to `path` atomically: into "<path>.tmp" beside it, made readable and writable by
// the current user alone (a protected access list naming only that user), flushed, then moved
// over `path`. On failure `path` is untouched, the temporary file removed and `*why` says which
// step failed.
bool WriteAtomically(const std::wstring& path, const std::string& bytes, std::string* why);

enum class ReadResult { Ok, Missing, TooLarge, Failed };
// The whole file when it holds at most `cap` bytes.
ReadResult ReadCapped(const std::wstring& path, size_t cap, std::string* out);

}  // namespace private_file
