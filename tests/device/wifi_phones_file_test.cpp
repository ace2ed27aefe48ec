// The phone's Wi-Fi address as read from its `ip` answers, and the remembered phones' file:
// only checked values are ever taken, a bad file is ignored with a line in the log, and the file
// is written whole and for the user alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include "base/log.h"
#include "base/private_file.h"
#include "base/strings.h"
#include "device/phone_address.h"
#include "device/remembered_phones.h"
#include "tests/support/test_support.h"

using testing_support::ReadFileText;
using testing_support::ScratchFolder;
using testing_support::WriteFileText;

TEST(PhoneAddress, OnlyAPlainUnicastIpv4AddressIsTaken) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"192.168.1.23", true}, {"10.0.0.1", true},         {"127.0.0.5", true},      {"223.255.255.254", true},
        {"0.0.0.0", false},     {"255.255.255.255", false}, {"224.0.0.1", false},     {"256.1.1.1", false},
        {"192.168.01.2", false}, {"192.168.1", false},      {"192.168.1.2.3", false}, {"192.168.1.2 ", false},
        {"1.2.3.4:5555", false}, {"-1.2.3.4", false},       {"1..2.3", false},        {"", false},
        {"1.2.3.4;reboot", false}, {"１.2.3.4", false},    {"1234.1.1.1", false},
    };
    // The address is streamed with any failure so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(phone_address::IsUsableIpv4(c.text), c.ok) << c.text;
}

// Each case tries the ip addr output first and falls back to the routes only when that yields
// nothing, the order the loop below follows.
TEST(PhoneAddress, ReadsWlan0FromIpAddrAndFromRoutes) {
    struct Case {
        const char* what;
        const char* addr;    // `ip -f inet addr show wlan0`
        const char* routes;  // `ip route`
        const char* want;
    } cases[] = {
        {"a phone on Wi-Fi",
         "27: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 3000\n"
         "    inet 192.168.1.23/24 brd 192.168.1.255 scope global wlan0\n"
         "       valid_lft forever preferred_lft forever\n",
         "", "192.168.1.23"},
        {"line ends of a terminal",
         "27: wlan0: <UP>\r\n    inet 10.1.2.3/16 brd 10.1.255.255 scope global wlan0\r\n", "", "10.1.2.3"},
        {"Wi-Fi off: nothing printed", "", "", ""},
        {"no such device", "Device \"wlan0\" does not exist.\n", "", ""},
        {"another interface's address is not wlan0's",
         "1: lo: <LOOPBACK,UP>\n    inet 127.0.0.1/8 scope host lo\n"
         "30: rmnet0: <UP>\n    inet 100.64.1.2/30 scope global rmnet0\n", "", ""},
        {"a hostile address is passed over for the next one",
         "27: wlan0: <UP>\n    inet 1.2.3.4;reboot/24 scope global wlan0\n    inet 192.168.5.6/24 scope global wlan0\n",
         "", "192.168.5.6"},
        {"from the routes when ip addr says nothing", "",
         "100.64.1.0/30 dev rmnet0 proto kernel scope link src 100.64.1.2\n"
         "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.44\n", "192.168.1.44"},
        {"a route through wlan0 without a source", "", "default via 192.168.1.1 dev wlan0\n", ""},
        {"a route with a broadcast source", "", "192.168.1.0/24 dev wlan0 src 255.255.255.255\n", ""},
    };
    // FromAddrShow takes the first inet address under the wlan0 header that passes IsUsableIpv4,
    // cut at its slash. Addresses under lo or rmnet0 do not count, and \r\n line ends still parse.
    for (const Case& c : cases) {
        std::string got = phone_address::FromAddrShow(c.addr);
        // FromRoutes needs a line naming dev wlan0 with a src that passes the same check; a
        // default route without src, or a broadcast src, yields nothing.
        if (got.empty()) got = phone_address::FromRoutes(c.routes);
        EXPECT_EQ(got, c.want) << c.what;
    }
    // NetworkSerial appends port 5555 to the address, giving the host:port form.
    EXPECT_EQ(phone_address::NetworkSerial("192.168.1.23"), "192.168.1.23:5555");
}

// Each test gets its own scratch folders for the phones file and the log, and SetUp points the log
// there.
class RememberedPhonesFile : public ::testing::Test {
  protected:
    void SetUp() override { zlog::SetFolder(logs.Path()); }
    // Log reads the whole log file each time; tests compare its size before and after a call to
    // isolate the lines that call added.
    std::string Log() { return ReadFileText(zlog::FilePath()); }
    std::wstring File() { return folder.Path() + L"phones.json"; }
    ScratchFolder folder, logs;
};

// Save writes File() plus ".tmp" and moves it over the file, so after success no .tmp may remain;
// Load returns the phones in saved order with non-ASCII model text intact.
TEST_F(RememberedPhonesFile, SavedPhonesComeBackAndTheFileIsTheUsersAlone) {
    std::vector<RememberedPhone> phones = {{"R58M12ABCDE", "SM-G973F", "192.168.1.23"},
                                           {"emulator-5554", "小米 10", "10.0.0.7"}};
    ASSERT_TRUE(remembered_phones::Save(File(), phones));
    std::vector<RememberedPhone> back = remembered_phones::Load(File());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].serialno, "emulator-5554");
    EXPECT_EQ(back[1].model, "小米 10");
    EXPECT_EQ(back[0].address, "192.168.1.23");
    EXPECT_FALSE(testing_support::FileExists(File() + L".tmp")) << "the temporary file was moved over";

    // Nobody but the user may open it. (Wine keeps no access list of its own: it shows the file's
    // Unix mode, with SYSTEM beside the owner; a file made the ordinary way also lets Everyone read.)
    PACL dacl = nullptr;
    // sd holds the memory dacl points into and is freed with LocalFree at the end.
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(File().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &sd),
              (DWORD)ERROR_SUCCESS);
    // A null DACL would grant everyone full access, so its absence fails the test.
    ASSERT_NE(dacl, nullptr) << "no access list lets everyone in";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // TokenUser data is a TOKEN_USER followed by the SID it points to; 256 bytes is the room given
    // for both, and size receives the length needed.
    BYTE user[256];
    DWORD size = sizeof(user);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
    CloseHandle(token);
    BYTE system[SECURITY_MAX_SID_SIZE];
    size = sizeof(system);
    // The LocalSystem SID is the one other entry tolerated beside the current user.
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
    int users = 0;
    // Each allow entry must name the current user or SYSTEM, and the user must appear exactly
    // once.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, (void**)&ace));
        // Entries that are not allow entries are skipped, since only allow entries grant access.
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // SidStart is the first DWORD of the SID stored inline in the entry, so its address is the
        // SID itself.
        PSID sid = (PSID)&ace->SidStart;
        if (EqualSid(sid, ((TOKEN_USER*)user)->User.Sid)) users++;
        else EXPECT_TRUE(EqualSid(sid, system)) << "entry " << i << " lets someone else in";
    }
    EXPECT_EQ(users, 1);
    LocalFree(sd);
}

// Whatever is in the file, only checked phones are taken; a file that is not the list is ignored
// as a whole; each refusal leaves a "refused: " line.
TEST_F(RememberedPhonesFile, BadFilesAndBadPhonesAreLeftOutWithALogLine) {
    // logged is a fragment the new log text must contain; when it is null, the row instead
    // requires that no "refused" line was added.
    struct Case {
        const char* what;
        std::string text;
        size_t phones;
        const char* logged;  // in the log, or null
    };
    // A bad phone drops only itself: the ";reboot" address is refused and the next phone kept. A
    // missing model is accepted with no refusal line. The "too large" text is valid JSON padded
    // with kMaxFileBytes spaces, so it is over the limit and ignored whole.
    const Case cases[] = {
        {"not JSON", "{\"phones\": [", 0, "not JSON, ignored"},
        {"no list", "{\"phones\": {}}", 0, "no list of phones, ignored"},
        {"a list of something else", "[1, 2]", 0, "no list of phones, ignored"},
        {"an address that is no address",
         R"({"phones": [{"serialno": "A1", "model": "m", "address": "192.168.1.5;reboot"},
                        {"serialno": "B2", "model": "m", "address": "192.168.1.6"}]})",
         1, "refused: a remembered phone"},
        {"a serial number made to break out",
         R"({"phones": [{"serialno": "../../x", "model": "m", "address": "192.168.1.5"}]})", 0,
         "refused: a remembered phone"},
        {"a model with control characters",
         "{\"phones\": [{\"serialno\": \"A1\", \"model\": \"m\\u001b[2J\", \"address\": \"192.168.1.5\"}]}", 0,
         "refused: a remembered phone"},
        {"a number for a serial", R"({"phones": [{"serialno": 5, "model": "m", "address": "192.168.1.5"}]})", 0,
         "refused: a remembered phone"},
        {"a model may be missing", R"({"phones": [{"serialno": "A1", "address": "192.168.1.5"}]})", 1, nullptr},
        {"too large", "{\"phones\": []}" + std::string(remembered_phones::kMaxFileBytes, ' '), 0,
         "bytes, ignored"},
    };
    for (const Case& c : cases) {
        // The same file is overwritten on each pass, and the log size is taken just before Load so
        // added holds only this row's lines.
        ASSERT_TRUE(WriteFileText(File(), c.text));
        size_t before = Log().size();
        EXPECT_EQ(remembered_phones::Load(File()).size(), c.phones) << c.what;
        std::string added = Log().substr(before);
        if (c.logged) EXPECT_NE(added.find(c.logged), std::string::npos) << c.what << ": " << added;
        else EXPECT_EQ(added.find("refused"), std::string::npos) << c.what << ": " << added;
    }
    DeleteFileW(File().c_str());
    EXPECT_TRUE(remembered_phones::Load(File()).empty()) << "no file is no phones";
}

TEST_F(RememberedPhonesFile, AFailedWriteLeavesTheOldFile) {
    ASSERT_TRUE(remembered_phones::Save(File(), {{"A1", "m", "192.168.1.5"}}));
    // A folder in the way of the temporary file: nothing can be written, the old file stays.
    ASSERT_TRUE(CreateDirectoryW((File() + L".tmp").c_str(), nullptr));
    // Saving an empty list would leave no phones if it reached the file, so still loading one
    // phone proves the old file was untouched.
    EXPECT_FALSE(remembered_phones::Save(File(), {}));
    EXPECT_NE(Log().find("the remembered phones could not be saved"), std::string::npos) << Log();
    ASSERT_EQ(remembered_phones::Load(File()).size(), 1u);
    RemoveDirectoryW((File() + L".tmp").c_str());
}
