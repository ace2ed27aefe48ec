// The engine's readers of adb texts, and the quoting that keeps names from running commands.
#include <gtest/gtest.h>

#include "linkcore/impl/adb_parsers.h"
#include "linkcore/impl/device_tracker.h"
#include "linkcore/impl/reconnect_policy.h"

using namespace zum::linkcore;

// Tabs and runs of spaces both separate fields, and CRLF endings are accepted. A state may be two
// words, as "no permissions" is, and the text after it is dropped. The model comes from a model:
// key and stays empty without one.
TEST(AdbDeviceList, ReadsSerialStateAndModel) {
    struct Case {
        const char* text;
        std::vector<DeviceEntry> want;
    } cases[] = {
        {"", {}},
        {"0123456789ABCDEF       device usb:1-1 product:redfin model:Pixel_5 device:redfin transport_id:3\n",
         {{"0123456789ABCDEF", "device", "Pixel_5"}}},
        {"emulator-5554\toffline\n192.168.0.5:5555 unauthorized usb:2-1 transport_id:9\r\n",
         {{"emulator-5554", "offline", ""}, {"192.168.0.5:5555", "unauthorized", ""}}},
        {"R58M12ABCDE            no permissions (user in plugdev group); see [http://x/y]\n",
         {{"R58M12ABCDE", "no permissions", ""}}},
        {"\n   \nlonely\n", {}},  // blank lines and a serial without a state are no devices
    };
    for (const Case& c : cases) {
        std::vector<DeviceEntry> got = ParseDeviceList(c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].serial, c.want[i].serial) << c.text;
            EXPECT_EQ(got[i].state, c.want[i].state) << c.text;
            EXPECT_EQ(got[i].model, c.want[i].model) << c.text;
        }
    }
}

// Only serial and state count, so A's new model is not reported. B's offline-to-device change and
// the new D come in after's order with listed true. C, which is gone, comes last with listed
// false.
TEST(AdbDeviceList, DiffReportsNewChangedAndGonePhones) {
    std::vector<DeviceEntry> before = {{"A", "device", ""}, {"B", "offline", ""}, {"C", "device", ""}};
    std::vector<DeviceEntry> after = {{"A", "device", "m"}, {"B", "device", ""}, {"D", "unauthorized", ""}};
    std::vector<DeviceChange> changes = DiffDeviceLists(before, after);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].entry.serial, "B");  // state changed
    EXPECT_TRUE(changes[0].listed);
    EXPECT_EQ(changes[1].entry.serial, "D");  // new
    EXPECT_TRUE(changes[1].listed);
    EXPECT_EQ(changes[2].entry.serial, "C");  // left
    EXPECT_FALSE(changes[2].listed);
    EXPECT_TRUE(DiffDeviceLists(after, after).empty());
}

// Only a line whose key is exactly "level" counts, and a trailing CR is accepted. An empty,
// non-numeric or out-of-range value such as 4000000000, above a 32-bit int, gives 0, the same as
// text with no level line.
TEST(AdbBattery, TakesExactlyTheLevelKey) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"Current Battery Service state:\n  AC powered: false\n  level: 85\n  scale: 100\n", 85},
        {"  Max charging level: 90\n  battery level: 12\n  level: 7\r\n", 7},  // makers' extra keys
        {"  level: 100\n", 100},
        {"  level:\n", 0},
        {"  level: abc\n", 0},
        {"  level: 4000000000\n", 0},
        {"  scale: 100\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseBatteryLevel(c.text), c.want) << c.text;
}

// Only lines starting "package:" with a non-empty name count. CRLF is trimmed, and blank, warning
// and bare "package:" lines are skipped.
TEST(AdbPackages, ReadsNamesOfPackageLines) {
    auto got = ParsePackageList("package:com.android.settings\r\npackage:com.example.app\n\nWARNING: x\npackage:\n");
    EXPECT_EQ(got, (std::vector<std::string>{"com.android.settings", "com.example.app"}));
    // An error answer gives an empty list, which the result alone cannot tell apart from a phone
    // with no packages.
    EXPECT_TRUE(ParsePackageList("Error: Could not access the Package Manager.\n").empty());
}

// ok needs a line that is exactly "Success". Otherwise the message is the bracketed reason of a
// Failure line, or the line itself for a bare Failure or an Error: line. An ENOSPC write error
// becomes INSTALL_FAILED_INSUFFICIENT_STORAGE, while other write errors keep their text.
TEST(AdbPmResult, SuccessFailureAndOtherAnswers) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {"\tpkg: /data/local/tmp/a.apk\r\nSuccess\r\n", true, "Success"},
        {"Performing Streamed Install\nSuccess\n", true, "Success"},
        {"Failure [INSTALL_FAILED_INVALID_APK]\n", false, "INSTALL_FAILED_INVALID_APK"},
        {"Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]\n", false,
         "INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected"},
        {"Failure\n", false, "Failure"},
        {"Error: java.lang.SecurityException\n\n", false, "Error: java.lang.SecurityException"},
        {"Error: failed to write; java.io.IOException: write failed: ENOSPC (No space left on device)\n", false,
         "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        {"Error: failed to write; java.io.IOException: write failed: EIO (I/O error)\n", false,
         "Error: failed to write; java.io.IOException: write failed: EIO (I/O error)"},
        {"", false, ""},
        {"Successful? no\n", false, "Successful? no"},
    };
    for (const Case& c : cases) {
        PmResult r = ParsePmResult(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
}

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen). So $(), backticks, semicolons and non-ASCII bytes reach the phone's shell as literal
// text of one argument.
TEST(AdbShellQuote, MakesOneHarmlessWord) {
    EXPECT_EQ(ShellQuote("com.example.app"), "'com.example.app'");
    EXPECT_EQ(ShellQuote(""), "''");
    EXPECT_EQ(ShellQuote("a'; reboot; echo '"), "'a'\\''; reboot; echo '\\'''");
    EXPECT_EQ(ShellQuote("/sdcard/游戏 $(x) `y`"), "'/sdcard/游戏 $(x) `y`'");
}

// The prefix is the payload's byte count as four hex digits. "host:version" is 12 bytes, giving
// 000c. "shell:ls /sdcard/" is 17 bytes, plus 3 UTF-8 bytes for each of the two CJK characters,
// making 23, or 0017.
TEST(AdbHostRequest, LengthIsFourHexDigitsOfBytes) {
    EXPECT_EQ(EncodeHostRequest("host:version"), "000chost:version");
    EXPECT_EQ(EncodeHostRequest("shell:ls /sdcard/文件").substr(0, 4), "0017");  // bytes, not characters
    // Decoding takes either letter case, so 001a gives 26 and FFFF gives 65535. A non-hex digit or
    // fewer than four characters gives -1.
    EXPECT_EQ(DecodeHexLength("001a"), 26);
    EXPECT_EQ(DecodeHexLength("FFFF"), 65535);
    EXPECT_EQ(DecodeHexLength("00g1"), -1);
    EXPECT_EQ(DecodeHexLength("01"), -1);
}

// A verdict is four letters followed by a four-byte little-endian length. used counts only the
// bytes of one complete verdict, leaving the rest of the buffer for the next read.
TEST(AdbSyncVerdict, WholeVerdictsOnlyAndTheirLength) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        SyncVerdict want;
        size_t used;
        std::string message;
    } cases[] = {
        {"OKAY\0\0\0\0OKAY"s, SyncVerdict::Okay, 8, ""},  // the next verdict is left alone
        {"FAIL\x05\0\0\0no sp"s, SyncVerdict::Fail, 13, "no sp"},
        {"FAIL\x05\0\0\0no s"s, SyncVerdict::Incomplete, 0, ""},
        {"OKAY\0\0\0"s, SyncVerdict::Incomplete, 0, ""},
        {""s, SyncVerdict::Incomplete, 0, ""},
        {"DATA\0\0\0\0"s, SyncVerdict::Bad, 0, ""},
        {"FAIL\x01\0\x01\0"s, SyncVerdict::Bad, 0, ""},  // a message over 64 KiB is no verdict
    };
    for (const Case& c : cases) {
        size_t used = 0;
        std::string message;
        // FAIL with length 5 and five message bytes uses 8 + 5 = 13 bytes; with only four of them
        // it is Incomplete and uses nothing. FAIL\x01\0\x01\0 reads as 0x00010001 = 65537, over
        // the 65536 limit, so it is Bad, as the DATA tag is.
        EXPECT_EQ(ParseSyncVerdict(c.bytes, &used, &message), c.want) << c.bytes;
        EXPECT_EQ(used, c.used) << c.bytes;
        EXPECT_EQ(message, c.message) << c.bytes;
    }
}

// The lambda builds a 16-byte reply: STAT, the mode as four little-endian bytes, then eight filler
// bytes. The kind comes from the POSIX file-type bits: 040000 is a folder, 0100000 a regular file
// and 0120000 a symbolic link. A zero mode means the path is missing.
TEST(AdbStatReply, KindFromTheMode) {
    auto reply = [](uint32_t mode) {
        std::string r = "STAT";
        for (int i = 0; i < 4; ++i) r += (char)((mode >> (8 * i)) & 0xFF);
        return r + std::string(8, '\x01');
    };
    EXPECT_EQ(ParseStatReply(reply(0)), RemoteKind::Missing);
    EXPECT_EQ(ParseStatReply(reply(040771)), RemoteKind::Folder);
    EXPECT_EQ(ParseStatReply(reply(0100644)), RemoteKind::File);
    EXPECT_EQ(ParseStatReply(reply(0120777)), RemoteKind::Link);
    // A 15-byte reply is short and a tag other than STAT is refused; both give Bad rather than
    // Missing.
    EXPECT_EQ(ParseStatReply(reply(0100644).substr(0, 15)), RemoteKind::Bad);
    EXPECT_EQ(ParseStatReply("FAIL" + reply(0).substr(4)), RemoteKind::Bad);
}

// Into an existing folder the item goes under its own name, here com.example.game, without
// doubling the slash after "/". A missing target with folder set becomes that path minus any
// trailing slash. A missing target ending in a slash takes a file under the name. A folder onto a
// file, or a path through a file, is refused.
TEST(AdbPushTarget, WhereAdbPushPutsThings) {
    struct Case {
        const char* remote;
        RemoteKind there;
        bool folder;
        const char* target;  // empty: refused
    } cases[] = {
        {"/mnt/shell/emulated/obb", RemoteKind::Folder, true, "/mnt/shell/emulated/obb/com.example.game"},
        {"/sdcard/Android/obb/", RemoteKind::Folder, true, "/sdcard/Android/obb/com.example.game"},
        {"/sdcard/Android/obb/", RemoteKind::Missing, true, "/sdcard/Android/obb"},
        {"/sdcard/Android/obb", RemoteKind::Missing, true, "/sdcard/Android/obb"},
        {"/sdcard/Android/obb", RemoteKind::Folder, false, "/sdcard/Android/obb/com.example.game"},
        {"/sdcard/Android/obb/", RemoteKind::Missing, false, "/sdcard/Android/obb/com.example.game"},
        {"/sdcard/a.mp4", RemoteKind::Missing, false, "/sdcard/a.mp4"},
        {"/sdcard/a.mp4", RemoteKind::File, false, "/sdcard/a.mp4"},
        {"/", RemoteKind::Folder, false, "/com.example.game"},
        {"/sdcard/a.mp4", RemoteKind::File, true, ""},
        {"/sdcard/a.mp4/", RemoteKind::File, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(PushTarget(c.remote, c.there, c.folder, "com.example.game", &error), c.target) << c.remote;
        // A refusal returns an empty target and sets error; each accepted target leaves error
        // empty.
        EXPECT_EQ(error.empty(), *c.target != '\0') << c.remote;
    }
}

// A network serial is a non-empty host, a colon and a numeric port. USB and emulator serials, an
// empty side, seven digits or a letter in the port all fail.
TEST(ReconnectRules, NetworkSerials) {
    for (const char* s : {"127.0.0.1:5555", "192.168.1.20:16140", "myphone.local:5555"}) EXPECT_TRUE(IsNetworkSerial(s)) << s;
    for (const char* s : {"0123456789ABCDEF", "emulator-5554", "host:", ":5555", "a:1234567", "a:55x5", ""})
        EXPECT_FALSE(IsNetworkSerial(s)) << s;
}

// A phone's life in (seconds, state, action expected at that moment) steps.
TEST(ReconnectRules, OfflinePhonesWaitThenArePacedUnauthorizedNever) {
    struct Step {
        int second;
        const char* state;  // nullptr: not listed
        LinkAction want;
    };
    // USB1 goes offline at 0 s, gets its first Reset at 10 s, and the next only 30 s later, at 40
    // s. A network serial gets Connect on the same pace. Unauthorized and authorizing states never
    // get an action.
    struct Case {
        const char* serial;
        std::vector<Step> steps;
    } cases[] = {
        {"USB1", {{0, "offline", LinkAction::None}, {9, "offline", LinkAction::None}, {10, "offline", LinkAction::Reset},
                  {11, "offline", LinkAction::None}, {39, "offline", LinkAction::None}, {40, "offline", LinkAction::Reset}}},
        // Reset, gone, back offline: the 30 s pace holds across its return.
        {"USB2", {{0, "offline", LinkAction::None}, {10, "offline", LinkAction::Reset}, {11, nullptr, LinkAction::None},
                  {12, "offline", LinkAction::None}, {25, "offline", LinkAction::None}, {40, "offline", LinkAction::Reset}}},
        // A handshake that ends in time needs nothing; a new offline spell starts the grace afresh.
        {"USB3", {{0, "offline", LinkAction::None}, {5, "device", LinkAction::None}, {20, "offline", LinkAction::None},
                  {29, "offline", LinkAction::None}, {30, "offline", LinkAction::Reset}}},
        {"10.0.0.2:5555", {{0, "offline", LinkAction::None}, {10, "offline", LinkAction::Connect},
                           {20, "offline", LinkAction::None}, {40, "offline", LinkAction::Connect}}},
        {"USB4", {{0, "unauthorized", LinkAction::None}, {60, "unauthorized", LinkAction::None},
                  {61, "authorizing", LinkAction::None}, {90, "device", LinkAction::None}}},
    };
    for (const Case& c : cases) {
        ReconnectPolicy policy;
        for (const Step& s : c.steps) {
            std::vector<DeviceEntry> list;
            if (s.state) list.push_back({c.serial, s.state, ""});
            list.push_back({"OTHER", "device", ""});
            // Time is in ms from an offset of 1000000. Each step rebuilds the whole list, keeping
            // OTHER in device state so the list is not empty when the serial is absent; OTHER must
            // never draw an action.
            uint64_t now = 1000000 + s.second * 1000ULL;
            policy.Observe(list, now);
            EXPECT_EQ(policy.Due(c.serial, now), s.want) << c.serial << " at " << s.second << " s";
            EXPECT_EQ(policy.Due("OTHER", now), LinkAction::None);
        }
    }
}

// The server answers host:connect with OKAY whatever happened: only its words tell.
TEST(AdbConnectAnswer, ConnectedOrAlreadyConnectedOnly) {
    // Only answers starting "connected to" or "already connected to" count. A bare "connected",
    // failure texts and empty text do not.
    struct Case {
        const char* text;
        bool connected;
    } cases[] = {
        {"connected to 192.168.1.5:5555", true},
        {"already connected to 192.168.1.5:5555", true},
        {"failed to connect to '192.168.1.5:5555': Connection refused", false},
        {"failed to resolve host: 'bad': Name or service not known", false},
        {"unable to connect to 192.168.1.5:5555: Connection timed out", false},
        {"", false},
        {"connected", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnectAnswerSucceeded(c.text), c.connected) << c.text;
}
