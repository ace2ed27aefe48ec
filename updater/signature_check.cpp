/*
 * Computes SHA-256 digests and checks ECDSA P-256 signatures through CNG. Sha256Hash wraps a
 * provider and a hash object and serves Sha256, Sha256OfFile and Sha256OfHandle. VerifyP256 hashes
 * the message with Sha256, imports the key as a public blob and has CNG verify r||s against that
 * digest.
 */
#include "updater/signature_check.h"

#include <bcrypt.h>

#include <vector>

#include "base/handles.h"

namespace update {

namespace {

// Each traits struct tells ScopedHandle the CNG handle type, its empty value (null) and the CNG
// call that frees it.
struct AlgorithmTraits {
    using Type = BCRYPT_ALG_HANDLE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyTraits {
    using Type = BCRYPT_KEY_HANDLE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { BCryptDestroyKey(h); }
};
struct HashTraits {
    using Type = BCRYPT_HASH_HANDLE;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { BCryptDestroyHash(h); }
};
using Algorithm = ScopedHandle<AlgorithmTraits>;
using Key = ScopedHandle<KeyTraits>;
using Hash = ScopedHandle<HashTraits>;

constexpr ULONG kDigestBytes = 32;

bool Ok(NTSTATUS s) { return s >= 0; }

}  // namespace

// A SHA-256 hash in progress. The one-call BCryptHash needs Windows 10; the program also runs on 7.
class Sha256Hash {
  public:
    // If opening the provider fails, && skips creating the hash and ok_ stays false, so every
    // later call does nothing.
    Sha256Hash() {
        ok_ = Ok(BCryptOpenAlgorithmProvider(alg_.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
              Ok(BCryptCreateHash(alg_.Get(), hash_.Put(), nullptr, 0, nullptr, 0, 0));
    }
    bool Add(const char* data, size_t size) {
        // ok_ is sticky: once a call fails, no further data is hashed and Finish returns empty.
        return ok_ = ok_ && Ok(BCryptHashData(hash_.Get(), (PUCHAR)data, (ULONG)size, 0));
    }
    // The digest, or empty after any failure.
    std::string Finish() {
        std::string digest(kDigestBytes, '\0');
        if (!ok_ || !Ok(BCryptFinishHash(hash_.Get(), (PUCHAR)digest.data(), kDigestBytes, 0))) return {};
        return digest;
    }

  private:
    Algorithm alg_;
    Hash hash_;  // declared after the provider, so destroyed before it
    bool ok_ = false;
};

std::string Sha256(std::string_view data) {
    Sha256Hash hash;
    hash.Add(data.data(), data.size());
    return hash.Finish();
}

// Sharing only reading keeps other processes from opening the file for writing while it is hashed.
std::string Sha256OfFile(const std::wstring& path, std::string& why) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return why = "cannot open the file", std::string();
    return Sha256OfHandle(file.Get(), why);
}

std::string Sha256OfHandle(HANDLE file, std::string& why) {
    LARGE_INTEGER zero = {};
    // Rewinding first makes the digest cover the whole file even when the handle's position was
    // moved earlier.
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return why = "cannot read the file", std::string();
    Sha256Hash hash;
    std::vector<char> piece(256 * 1024);
    DWORD n = 0;
    while (true) {
        if (!ReadFile(file, piece.data(), (DWORD)piece.size(), &n, nullptr))
            return why = "cannot read the file", std::string();
        if (n == 0) break;
        hash.Add(piece.data(), n);
    }
    std::string digest = hash.Finish();
    // An empty digest here means a CNG call failed, not that the file was empty; an empty file
    // still hashes to 32 bytes.
    if (digest.empty()) why = "SHA-256 failed";
    return digest;
}

Verdict VerifyP256(const P256PublicKey& key, std::string_view message, std::string_view rs, long& status) {
    status = 0;
    // A signature of the wrong length is Invalid before any CNG call, and status stays 0.
    if (rs.size() != 64) return Verdict::Invalid;
    std::string digest = Sha256(message);
    if (digest.empty()) return Verdict::Error;

    // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
    std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    // The header carries the P-256 public magic and the 32-byte coordinate length; X then Y
    // follow, so the blob is the header plus 64 bytes.
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    memcpy(blob.data(), &header, sizeof(header));
    memcpy(blob.data() + sizeof(header), key.x, 32);
    memcpy(blob.data() + sizeof(header) + 32, key.y, 32);

    Algorithm alg;
    Key handle;
    status = BCryptOpenAlgorithmProvider(alg.Put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    if (!Ok(status)) return Verdict::Error;
    status = BCryptImportKeyPair(alg.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, handle.Put(), blob.data(),
                                 (ULONG)blob.size(), 0);
    if (!Ok(status)) return Verdict::Error;
    // The 32-byte digest is verified, not the message itself; ECDSA needs no padding info.
    status = BCryptVerifySignature(handle.Get(), nullptr, (PUCHAR)digest.data(), kDigestBytes, (PUCHAR)rs.data(),
                                   (ULONG)rs.size(), 0);
    if (Ok(status)) return Verdict::Valid;
    // Any other refusal (a point off the curve, r or s out of range) is no valid signature either.
    return Verdict::Invalid;
}

}  // namespace update
