// The updater's pure pieces: version order, the offer's strict reading, base64 and hex, and
// SHA-256 and ECDSA P-256 through CNG (a vector made with openssl).
#include <gtest/gtest.h>

#include "base/strings.h"
#include "tests/support/test_support.h"
#include "updater/release_offer.h"
#include "updater/signature_check.h"
#include "updater/version.h"

namespace {

using namespace update;

TEST(UpdaterVersion, OnlyAStrictlyNewerVersionIsTaken) {
    struct { const char* offered; const char* current; bool newer; } cases[] = {
        {"9.1.0", "2.0.0.1", true},
        {"2.0.0.2", "2.0.0.1", true},
        {"2.0.1", "2.0.0.9", true},
        {"10.0", "9.99", true},         // numbers, not text
        {"2.0.0.1", "2.0.0.1", false},  // the same again
        {"2.0", "2.0.0.0", false},      // missing parts count as 0
        {"2.0.0.0", "2", false},
        {"2.0.0.1", "2", true},
        {"1.9.9", "2.0.0.1", false},    // never a downgrade
        {"2.0.0.1", "10.0", false},
        {"9.1.0", "", false},           // invalid on either side
        {"", "1.0", false},
        {"9.1.0-beta", "1.0", false},
        {"9.1.0", "v2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNewer(c.offered, c.current), c.newer) << c.offered << " vs " << c.current;
}

// Leading zeros are accepted (007 reads as 7), but signs, spaces, a trailing newline, empty parts,
// commas and hex are not. A nine-digit part parses, while the ten-digit "1234567890" is refused
// even though it would fit in a uint32_t.
TEST(UpdaterVersion, AnythingButDottedDecimalsIsInvalid) {
    std::vector<uint32_t> parts;
    ASSERT_TRUE(ParseVersion("9.1.0", parts));
    EXPECT_EQ(parts, (std::vector<uint32_t>{9, 1, 0}));
    ASSERT_TRUE(ParseVersion("007.123456789", parts));
    EXPECT_EQ(parts, (std::vector<uint32_t>{7, 123456789}));
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.a", "-1", "+1", " 1", "1 ", "1.0\n", "1,0", "1234567890", "0x10"})
        EXPECT_FALSE(ParseVersion(bad, parts)) << testing::PrintToString(std::string(bad));
}

// Every offer case is built from this text. Changed swaps one substring in it, and the signature
// test checks its signature against kTestKey.
const char kGoodOffer[] =
    R"({"version": "9.1.0", "url": "http://127.0.0.1:8080/files/setup.exe", "size": 4812345,)"
    R"( "sha256": "3f0a000000000000000000000000000000000000000000000000000000000001",)"
    R"( "signature": "/Wy+0Uy1sngkYhHuSc9/JIlKNhuONOlNh3Z1RkFJ+n9fSmZ88M1vS10RMSxL2T1utG/oOGj8zgEn7L/yR/z9VQ=="})";

TEST(UpdaterOffer, AWellFormedOfferIsReadWhole) {
    ReleaseOffer offer;
    std::string why;
    ASSERT_TRUE(ParseReleaseOffer(kGoodOffer, offer, why)) << why;
    EXPECT_EQ(offer.version, "9.1.0");
    EXPECT_EQ(offer.url, "http://127.0.0.1:8080/files/setup.exe");
    EXPECT_EQ(offer.size, 4812345u);
    EXPECT_EQ(offer.sha256, "3f0a000000000000000000000000000000000000000000000000000000000001");
    // The signature member is decoded from base64 into 64 raw bytes; HexLower shows them here.
    EXPECT_EQ(HexLower(offer.signature),
              "fd6cbed14cb5b278246211ee49cf7f24894a361b8e34e94d877675464149fa7f"
              "5f4a667cf0cd6f4b5d11312c4bd93d6eb46fe83868fcce0127ecbff247fcfd55");
    // SignedText joins version, sha256 and the decimal size with "\n" and adds no final line
    // break. Only these three fields make up the signed message.
    EXPECT_EQ(SignedText(offer), "9.1.0\n3f0a000000000000000000000000000000000000000000000000000000000001\n4812345");
    // Extra members and white space around the object do not matter.
    std::string extended = std::string(" ") + kGoodOffer;
    // The leading space was added at the front, so size()-1 is still the closing brace, and the
    // extra member is inserted just before it.
    extended.insert(extended.size() - 1, R"(, "notes": "faster")");
    // The appended CR LF checks that white space after the object is accepted as well as before
    // it.
    EXPECT_TRUE(ParseReleaseOffer(extended + "\r\n", offer, why)) << why;
    std::string secure = kGoodOffer;
    // Only the scheme changes; the https address must read back as it was written.
    secure.replace(secure.find("http://"), 7, "https://");
    ASSERT_TRUE(ParseReleaseOffer(secure, offer, why)) << why;
    EXPECT_EQ(offer.url, "https://127.0.0.1:8080/files/setup.exe");
}

// kGoodOffer with `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to) {
    std::string text = kGoodOffer;
    size_t at = text.find(from);
    // If `from` is not in kGoodOffer, this marks the case failed. Without it, a typo in a case
    // would pass the good offer on unchanged and test nothing.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Each bad text must be refused and must leave a reason in why. The rows require exactly one
// object with nothing but white space around it, and no duplicate members. version must be a valid
// dotted string. url must be http or https, with more than the scheme and no space. size must be a
// positive integer literal; 1099511627776 is refused. sha256 must be exactly 64 lower-case hex
// digits. signature must be padded standard base64 of exactly 64 bytes, so a DER-encoded signature
// of the same values is refused.
TEST(UpdaterOffer, AnythingElseIsNoOffer) {
    const std::string sig = R"("/Wy+0Uy1sngkYhHuSc9/JIlKNhuONOlNh3Z1RkFJ+n9fSmZ88M1vS10RMSxL2T1utG/oOGj8zgEn7L/yR/z9VQ==")";
    struct { const char* name; std::string text; } cases[] = {
        {"empty", ""},
        {"not JSON", "no update today"},
        {"array", std::string("[") + kGoodOffer + "]"},
        {"trailing nonsense", std::string(kGoodOffer) + " x"},
        {"two objects", std::string(kGoodOffer) + kGoodOffer},
        {"truncated", std::string(kGoodOffer).substr(0, 120)},
        {"comment", std::string("// offer\n") + kGoodOffer},
        {"duplicate member", Changed(R"("size": 4812345,)", R"("size": 4812345, "size": 1,)")},
        {"version missing", Changed(R"("version": "9.1.0", )", "")},
        {"version a number", Changed(R"("9.1.0")", "9.1")},
        {"version invalid", Changed(R"("9.1.0")", R"("9.1.0b")")},
        {"url missing", Changed(R"("url": "http://127.0.0.1:8080/files/setup.exe", )", "")},
        {"url another scheme", Changed("http://", "ftp://")},
        {"url file scheme", Changed("http://127.0.0.1:8080/files/setup.exe", "file:///c:/setup.exe")},
        {"url with a space", Changed("files/setup", "files /setup")},
        {"url scheme only", Changed("http://127.0.0.1:8080/files/setup.exe", "http://")},
        {"size missing", Changed(R"("size": 4812345,)", "")},
        {"size text", Changed("4812345", R"("4812345")")},
        {"size fraction", Changed("4812345", "4812345.0")},
        {"size exponent", Changed("4812345", "4.8e6")},
        {"size negative", Changed("4812345", "-4812345")},
        {"size zero", Changed("4812345", "0")},
        {"size too large", Changed("4812345", "1099511627776")},
        {"sha256 upper case", Changed("3f0a", "3F0A")},
        {"sha256 short", Changed("3f0a0", "3f0a")},
        {"sha256 long", Changed("3f0a", "3f0a0")},
        {"sha256 missing", Changed(R"( "sha256": "3f0a000000000000000000000000000000000000000000000000000000000001",)", "")},
        {"signature missing", Changed(", \"signature\": " + sig, "")},
        {"signature not base64", Changed("/Wy+", "/Wy*")},
        {"signature unpadded", Changed("VQ==\"", "VQ\"")},
        {"signature 63 bytes", Changed(sig, R"("/Wy+0Uy1sngkYhHuSc9/JIlKNhuONOlNh3Z1RkFJ+n9fSmZ88M1vS10RMSxL2T1utG/oOGj8zgEn7L/yR/z9")")},
        {"signature DER", Changed(sig, R"("MEUCIQD9bL7RTLWyeCRiEe5Jz38kiUo2G4406U2HdnVGQUn6fwIgX0pmfPDNb0tdETEsS9k9brRv6Dho/M4BJ+y/8kf8/VU=")")},
    };
    for (const auto& c : cases) {
        ReleaseOffer offer;
        std::string why;
        EXPECT_FALSE(ParseReleaseOffer(c.text, offer, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// DecodeBase64 accepts only the standard alphabet. The length must be a multiple of 4, with at
// most two = and only at the end, and no white space or line breaks. Empty input succeeds with no
// bytes. Example: "TWE=" decodes to the two bytes 4d 61.
TEST(UpdaterOffer, Base64AndHex) {
    struct { const char* text; bool ok; const char* hex; } cases[] = {
        {"", true, ""},
        {"TQ==", true, "4d"},
        {"TWE=", true, "4d61"},
        {"TWFu", true, "4d616e"},
        {"+/+/", true, "fbffbf"},
        {"TQ=", false, ""},      // length not a multiple of 4
        {"TQ===", false, ""},
        {"T===", false, ""},
        {"TQ=A", false, ""},     // padding inside
        {"TW-u", false, ""},     // URL-safe alphabet is not ours
        {"TW u", false, ""},
        {"TWFu\n", false, ""},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(str::DecodeBase64(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(HexLower(bytes), c.hex) << c.text;
        }
    }
}

// A key made with `openssl ecparam -name prime256v1 -genkey`, and its signature
// (`openssl dgst -sha256 -sign`) over the signed text of kGoodOffer.
const P256PublicKey kTestKey = {
    {0xad, 0x61, 0x7f, 0xef, 0xb5, 0xc9, 0x14, 0xad, 0xc5, 0xd1, 0x9f, 0x56, 0xf2, 0x1d, 0xa7, 0x88,
     0xc7, 0xb1, 0xd2, 0xb2, 0xba, 0x48, 0x15, 0x3c, 0x81, 0x0a, 0xfd, 0xa5, 0x1e, 0xe4, 0xb8, 0x36},
    {0xb3, 0xf0, 0xf5, 0x42, 0x0a, 0xad, 0xa9, 0x4a, 0xde, 0x81, 0x64, 0xd1, 0x7a, 0xff, 0xe5, 0xe8,
     0xe4, 0x07, 0x47, 0x45, 0x7b, 0xeb, 0x9b, 0x5a, 0x3b, 0xde, 0x12, 0xc7, 0x1d, 0xd6, 0xc8, 0x02}};
// A second, unrelated public key. It is used only to show that a good signature fails under a
// different key.
const P256PublicKey kOtherKey = {
    {0xc1, 0x34, 0x23, 0xd2, 0x08, 0x98, 0xf0, 0xe1, 0xb5, 0xe8, 0xfb, 0xc1, 0xc3, 0x86, 0x5d, 0x0f,
     0x1e, 0x6b, 0xbf, 0x48, 0x0b, 0xa7, 0x19, 0xcf, 0x86, 0xb7, 0xc0, 0x89, 0xaf, 0x67, 0x3c, 0x00},
    {0x90, 0x2b, 0xdb, 0x9d, 0x08, 0x1b, 0x84, 0xae, 0xc0, 0xcf, 0x43, 0xbe, 0xe4, 0xf4, 0x2d, 0x3b,
     0x1e, 0x78, 0x60, 0x13, 0x90, 0xc8, 0x12, 0x64, 0x98, 0x5b, 0x67, 0x5c, 0x51, 0xd6, 0x4e, 0xc2}};

// VerifyP256 is given the key, the exact message bytes and a 64-byte signature. It reports Valid
// only for the unchanged signed text. A changed version, a changed last size digit, one extra line
// break, a flipped bit, an all-zero or 63-byte signature, or another key each give Invalid rather
// than an error.
TEST(UpdaterSignature, OnlyTheSignedTextUnderTheRightKeyVerifies) {
    ReleaseOffer offer;
    std::string why;
    ASSERT_TRUE(ParseReleaseOffer(kGoodOffer, offer, why)) << why;
    std::string text = SignedText(offer);
    std::string flipped = offer.signature;
    // Byte 40 lies in the second half of the 64 signature bytes; one flipped bit there must be
    // enough to fail.
    flipped[40] ^= 1;
    std::string zeros(64, '\0');
    // "9.2.0" + text.substr(5) replaces the five-character "9.1.0", so the message differs from
    // the signed one in a single character.
    struct { const char* name; const P256PublicKey& key; std::string message, rs; Verdict verdict; } cases[] = {
        {"as signed", kTestKey, text, offer.signature, Verdict::Valid},
        {"version relabelled", kTestKey, "9.2.0" + text.substr(5), offer.signature, Verdict::Invalid},
        {"size changed", kTestKey, text.substr(0, text.size() - 1) + "6", offer.signature, Verdict::Invalid},
        {"final line break", kTestKey, text + "\n", offer.signature, Verdict::Invalid},
        {"one signature bit", kTestKey, text, flipped, Verdict::Invalid},
        {"zero signature", kTestKey, text, zeros, Verdict::Invalid},
        {"short signature", kTestKey, text, offer.signature.substr(0, 63), Verdict::Invalid},
        {"another key", kOtherKey, text, offer.signature, Verdict::Invalid},
    };
    for (const auto& c : cases) {
        long status = 0;
        // The status value filled in by VerifyP256 is printed in hex to help diagnose a failure.
        EXPECT_EQ(VerifyP256(c.key, c.message, c.rs, status), c.verdict) << c.name << " status " << std::hex << status;
    }
}

TEST(UpdaterSignature, Sha256OfTextAndOfAFileReadInPieces) {
    EXPECT_EQ(HexLower(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testing_support::ScratchFolder dir;
    std::wstring path = dir.Path() + L"million.bin";
    // The million-byte file is hashed by Sha256OfFile, which the test name says reads it in
    // pieces, and the result must match the digest of the same text hashed whole.
    ASSERT_TRUE(testing_support::WriteFileText(path, std::string(1000000, 'a')));
    std::string why;
    EXPECT_EQ(HexLower(Sha256OfFile(path, why)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // A file that cannot be opened gives an empty digest and a non-empty reason, not an exception.
    EXPECT_EQ(Sha256OfFile(dir.Path() + L"missing.bin", why), "");
    EXPECT_FALSE(why.empty());
}

}  // namespace
