// The decoders take damaged input without crashing: every truncation and many bit flips of a
// real manifest and resource table.
#include <gtest/gtest.h>

#include "tests/aapt/aapt_corpus.h"
#include "tools/aapt/apk_file.h"
#include "tools/aapt/badging.h"

namespace {

struct Seed {
    std::string manifest, table;
};

Seed Load(const wchar_t* name) {
    Seed s;
    aapt::ApkFile file;
    EXPECT_EQ(aapt::ApkFile::kOk, file.Open(CorpusPath(std::wstring(name) + L".apk")));
    EXPECT_TRUE(file.Read("AndroidManifest.xml", &s.manifest, 1 << 20));
    file.Read("resources.arsc", &s.table, 1 << 20);
    return s;
}

aapt::Bytes B(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A result is either a dump or an error, and never an endless one.
void Check(const std::string& manifest, const std::string& table) {
    aapt::BadgingResult r = aapt::DumpBadging(B(manifest), B(table));
    if (r.exitCode != 0) {
        ASSERT_EQ(1, r.exitCode);
        ASSERT_FALSE(r.err.empty());
    }
    ASSERT_LT(r.out.size(), 1u << 20);
}

// The first `n` bytes of a document; with `patch` its outer chunk claims exactly that size, so
// the damage reaches the inner chunks instead of failing the first size check.
std::string Truncated(const std::string& s, size_t n, bool patch) {
    std::string t = s.substr(0, n);
    if (patch && n >= 8) {
        for (int i = 0; i < 4; i++) t[4 + i] = char((n >> (8 * i)) & 0xff);
    }
    return t;
}

class AaptFuzz : public testing::TestWithParam<const wchar_t*> {};

TEST_P(AaptFuzz, TruncatedInputs) {
    Seed s = Load(GetParam());
    ASSERT_FALSE(s.manifest.empty());
    ASSERT_FALSE(s.table.empty());
    ASSERT_EQ(0, aapt::DumpBadging(B(s.manifest), B(s.table)).exitCode);
    for (bool patch : {false, true}) {
        for (size_t n = 0; n < s.manifest.size(); n++) Check(Truncated(s.manifest, n, patch), s.table);
        for (size_t n = 0; n < s.table.size(); n++) Check(s.manifest, Truncated(s.table, n, patch));
    }
}

TEST_P(AaptFuzz, BitFlippedInputs) {
    Seed s = Load(GetParam());
    ASSERT_FALSE(s.manifest.empty());
    ASSERT_FALSE(s.table.empty());
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
    for (int round = 0; round < 4000; round++) {
        std::string manifest = s.manifest, table = s.table;
        std::string& target = (round % 2 || table.empty()) ? manifest : table;
        int flips = 1 + next() % 4;
        for (int i = 0; i < flips; i++) {
            // Half the flips hit the first 512 bytes, where the headers and counts are.
            size_t limit = (next() % 2 && target.size() > 512) ? 512 : target.size();
            target[next() % limit] ^= char(1 << (next() % 8));
        }
        Check(manifest, table);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Apks, AaptFuzz, testing::Values(L"locales", L"permissions"), CorpusName());

}  // namespace
