// The PC identity: MD5 through Cryptdll, the address rules and the "PCID2" registry value.
#include <gtest/gtest.h>

#include "base/md5.h"
#include "shell/pc_identity.h"
#include "base/reg_key.h"

TEST(Md5, KnownDigests) {
    struct Case {
        std::string text, hex;
    } cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                 {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"}};
    // The size goes in the failure message because the 1000-character text is too long to print
    // usefully.
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text.data(), c.text.size()), c.hex) << c.text.size();
}

TEST(PcIdentityText, AddressTextAndIdentity) {
    const BYTE address[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x77, 0x88};
    // Eight bytes are given but only the first six show in the text, as twelve lowercase hex
    // digits.
    EXPECT_EQ(pcid::AddressText(address), "001a2b3c4d5e");
    // MD5 66efb1a4 5c262d04 3508813d c97c1d0b; their sum wraps around to 0xc19a7cf0.
    EXPECT_EQ(pcid::IdentityFromAddress("001a2b3c4d5e"), "66efb1a45c262d043508813dc97c1d0bc19a7cf0");
}

TEST(PcIdentityText, PrimaryAdapterChoice) {
    IP_ADAPTER_INFO a[3] = {};
    // The same array a is reused and relinked in order by each case. Entries are named "{0}",
    // "{1}" and so on, and the head is returned.
    auto list = [&](std::initializer_list<UINT> types) {
        int i = 0;
        for (UINT t : types) {
            a[i].Type = t;
            snprintf(a[i].AdapterName, sizeof(a[i].AdapterName), "{%d}", i);
            a[i].Next = nullptr;
            if (i > 0) a[i - 1].Next = &a[i];
            i++;
        }
        return &a[0];
    };
    // The predicate matches one adapter name; "none" matches no entry.
    auto pciIs = [](const char* name) { return [name](const char* n) { return strcmp(n, name) == 0; }; };
    struct Case {
        const char* label;
        std::initializer_list<UINT> types;
        const char* pciName;
        int chosen;
    } cases[] = {
        {"wireless is taken at once", {6, 71, 6}, "{2}", 1},
        {"a wired PCI card before a wireless one", {6, 6, 71}, "{1}", 1},
        {"neither: the first of the list", {6, 23, 6}, "none", 0},
    };
    for (const auto& c : cases) {
        const IP_ADAPTER_INFO* chosen = pcid::ChoosePrimaryAdapter(list(c.types), pciIs(c.pciName));
        EXPECT_EQ(chosen, &a[c.chosen]) << c.label;
    }
    // An empty list gives nullptr rather than an adapter.
    EXPECT_EQ(pcid::ChoosePrimaryAdapter(nullptr, pciIs("x")), nullptr);
}

// Keeps the prefix's own "PCID2" and "PCID" across a test.
class PcIdentityStore : public ::testing::Test {
  protected:
    RegKey key{HKEY_CURRENT_USER, kProductKeyPath, KEY_READ | KEY_WRITE};
    // Members are set up in declaration order, so key must be declared first: these two values are
    // read through it.
    std::wstring pcid2 = key.StringOrEmpty(L"PCID2"), pcidOld = key.StringOrEmpty(L"PCID");
    void TearDown() override {
        // An empty saved value means there was none, so the value is deleted. The identity is then
        // reloaded so later tests see the restored one.
        pcid2.empty() ? (void)key.DeleteValue(L"PCID2") : (void)key.WriteString(L"PCID2", pcid2);
        pcidOld.empty() ? (void)key.DeleteValue(L"PCID") : (void)key.WriteString(L"PCID", pcidOld);
        LoadPcIdentity();
    }
};

TEST_F(PcIdentityStore, StoredIdentityWinsOverTheAdapters) {
    key.WriteString(L"PCID2", L"stored-identity");
    // A stored PCID2 is used even though an address is offered, and the false return signals that
    // nothing was computed.
    EXPECT_FALSE(LoadPcIdentityWith([] { return std::string("001a2b3c4d5e"); }));
    EXPECT_EQ(PcIdentity(), "stored-identity");
}

TEST_F(PcIdentityStore, NoAdapterGivesZerosUntilAnAdapterAppears) {
    key.DeleteValue(L"PCID2");
    key.WriteString(L"PCID", L"older form");
    // With no adapter the identity is forty zeros and nothing is stored. Once an address appears,
    // PCID2 is written and the older PCID value is removed.
    EXPECT_FALSE(LoadPcIdentityWith([] { return std::string(); }));
    EXPECT_EQ(PcIdentity(), std::string(40, '0'));
    EXPECT_EQ(key.StringOrEmpty(L"PCID2"), L"");

    EXPECT_TRUE(LoadPcIdentityWith([] { return std::string("001a2b3c4d5e"); }));
    EXPECT_EQ(PcIdentity(), "66efb1a45c262d043508813dc97c1d0bc19a7cf0");
    EXPECT_EQ(key.StringOrEmpty(L"PCID2"), L"66efb1a45c262d043508813dc97c1d0bc19a7cf0");
    EXPECT_EQ(key.StringOrEmpty(L"PCID"), L"");
}

TEST_F(PcIdentityStore, ThisPcGetsAFortyCharacterIdentity) {
    key.DeleteValue(L"PCID2");
    LoadPcIdentity();
    std::string id = PcIdentity();
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string address = pcid::PrimaryAdapterAddress();
    // The expected value is built with the same helpers, so this checks the pieces agree on this
    // machine.
    EXPECT_EQ(id, address.empty() ? std::string(40, '0') : pcid::IdentityFromAddress(address));
}
