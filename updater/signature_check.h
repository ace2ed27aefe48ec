// SHA-256 and ECDSA P-256 verification through the system's own cryptography (CNG).
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace update {

// The 32-byte SHA-256 digest of `data`; empty when CNG fails.
std::string Sha256(std::string_view data);

// The 32-byte SHA-256 digest of a file, read in pieces; empty with the reason in `why` on failure.
std::string Sha256OfFile(const std::wstring& path, std::string& why);
// The same for an open file, read from its start through `file` (opened for reading).
std::string Sha256OfHandle(HANDLE file, std::string& why);

// A P-256 public key: the curve point's coordinates, 32 big-endian bytes each.
struct P256PublicKey {
    unsigned char x[32];
    unsigned char y[32];
};

enum class Verdict { Valid, Invalid, Error };
// Whether `rs` (r||s, 64 bytes) signs the SHA-256 of `message` under `key`. Error when CNG
// cannot hash or take the key; `status` holds the NTSTATUS of the last CNG call, for the log.
Verdict VerifyP256(const P256PublicKey& key, std::string_view message, std::string_view rs, long& status);

}  // namespace update
