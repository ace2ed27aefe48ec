// MD5 digests (RFC 1321) through the system's own implementation: MD5Init, MD5Update and
// MD5Final are loaded from "Cryptdll.dll" at run time.
#pragma once
#include <cstddef>
#include <string>

namespace md5 {

constexpr size_t kDigestSize = 16;

// Fills `digest` with the MD5 of `data`; false when the system's MD5 functions cannot be loaded.
bool Digest(const void* data, size_t size, unsigned char digest[kDigestSize]);

}  // namespace md5

// The MD5 of `data` as 32 lower-case hexadecimal digits; empty when MD5 is unavailable.
std::string Md5Hex(const void* data, size_t size);
