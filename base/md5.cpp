#include "base/md5.h"

#include <windows.h>

#include "base/handles.h"

namespace {

// The context layout the system's MD5 functions work on; the digest lands in `digest`.
struct Md5Context {
    ULONG count[2];
    ULONG state[4];
    unsigned char input[64];
    unsigned char digest[16];
};

using Md5InitFn = void(WINAPI*)(Md5Context*);
using Md5UpdateFn = void(WINAPI*)(Md5Context*, const unsigned char*, unsigned int);
using Md5FinalFn = void(WINAPI*)(Md5Context*);

struct Md5Functions {
    UniqueModule module;
    Md5InitFn init = nullptr;
    Md5UpdateFn update = nullptr;
    Md5FinalFn final = nullptr;

    bool Load() {
        module.Reset(LoadLibraryW(L"Cryptdll.dll"));
        if (!module) return false;
        init = reinterpret_cast<Md5InitFn>(GetProcAddress(module.Get(), "MD5Init"));
        update = reinterpret_cast<Md5UpdateFn>(GetProcAddress(module.Get(), "MD5Update"));
        final = reinterpret_cast<Md5FinalFn>(GetProcAddress(module.Get(), "MD5Final"));
        return init && update && final;
    }
};

}  // namespace

namespace md5 {

bool Digest(const void* data, size_t size, unsigned char digest[kDigestSize]) {
    // Loaded per call: digests are rare (one per download item, one per start-up).
    Md5Functions fn;
    if (!fn.Load()) return false;
    Md5Context ctx = {};
    fn.init(&ctx);
    auto* bytes = static_cast<const unsigned char*>(data);
    // MD5Update takes a 32-bit length; feed large inputs in pieces.
    constexpr size_t kPiece = 1u << 30;
    while (size > 0) {
        size_t n = size < kPiece ? size : kPiece;
        fn.update(&ctx, bytes, (unsigned int)n);
        bytes += n;
        size -= n;
    }
    fn.final(&ctx);
    memcpy(digest, ctx.digest, kDigestSize);
    return true;
}

}  // namespace md5

std::string Md5Hex(const void* data, size_t size) {
    unsigned char digest[md5::kDigestSize];
    if (!md5::Digest(data, size, digest)) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * md5::kDigestSize);
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}
