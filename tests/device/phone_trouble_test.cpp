// Which trouble the user is told about, from what the engine and the monitor know.
#include <gtest/gtest.h>

#include "device/phone_trouble.h"

using phone_trouble::Decide;
using phone_trouble::Facts;
using phone_trouble::Key;

// The table fixes the order Decide weighs its facts. A missing adb comes before a silent server,
// and that comes before whatever the phone state says. An empty key means there is nothing to tell
// the user.
TEST(PhoneTrouble, EachStateHasItsOwnKeyAndServerTroublesComeFirst) {
    struct Case {
        const char* what;
        Facts facts;
        const wchar_t* key;
    };
    // F sets only the five facts this table varies; every other member stays as a fresh Facts has
    // it, so the Wi-Fi facts play no part in these rows.
    auto F = [](bool found, bool answers, const char* state, unsigned long long offline, bool before) {
        Facts f;
        f.adb_found = found;
        f.server_answers = answers;
        // state is adb's state text as printed: "no permissions" followed by a reason in
        // parentheses still maps to "no-permissions", while "authorizing" and "connecting" count
        // as the handshake and stay quiet even at 60000 ms.
        f.state = state;
        f.offline_ms = offline;
        // allowed_before only splits "unauthorized" in two: false gives "unauthorized", true gives
        // "unauthorized-again"; elsewhere it changes nothing, e.g. offline at 9999 ms with true is
        // still quiet.
        f.allowed_before = before;
        return f;
    };
    // "offline" is reported only from 10000 ms on (9999 stays quiet), and a ready "device" with
    // 60000 ms left in offline_ms gives no key, so the offline time counts only while the state is
    // "offline".
    const Case cases[] = {
        {"no phone, server fine", F(true, true, "", 0, false), L""},
        {"a ready phone", F(true, true, "device", 0, true), L""},
        {"no adb anywhere", F(false, false, "", 0, false), L"no-adb"},
        {"no adb wins over a stale phone state", F(false, false, "unauthorized", 0, false), L"no-adb"},
        {"adb found, server silent", F(true, false, "", 0, false), L"no-server"},
        {"server silent wins over a stale phone state", F(true, false, "offline", 60000, false), L"no-server"},
        {"waiting for Allow", F(true, true, "unauthorized", 0, false), L"unauthorized"},
        {"waiting for Allow after being allowed", F(true, true, "unauthorized", 0, true), L"unauthorized-again"},
        {"offline in its handshake", F(true, true, "offline", 3000, false), L""},
        {"offline just under the limit", F(true, true, "offline", 9999, true), L""},
        {"offline at the limit", F(true, true, "offline", 10000, false), L"offline"},
        {"offline long", F(true, true, "offline", 120000, true), L"offline"},
        {"a time left over from offline on a ready phone", F(true, true, "device", 60000, true), L""},
        {"no permissions", F(true, true, "no permissions", 0, false), L"no-permissions"},
        {"no permissions with its reason", F(true, true, "no permissions (user in plugdev group)", 0, false),
         L"no-permissions"},
        {"authorizing is the handshake", F(true, true, "authorizing", 60000, false), L""},
        {"connecting is the handshake", F(true, true, "connecting", 60000, false), L""},
    };
    // Key turns Decide's result into the wide string compared here, and the row's what text is
    // streamed on failure so the failing case can be named.
    for (const Case& c : cases) EXPECT_STREQ(Key(Decide(c.facts)), c.key) << c.what;
}

// Wi-Fi's troubles: a failed move is told even beside a connected phone; a remembered phone out of
// reach only while no other phone is there; a Wi-Fi phone of ours stuck "offline" is out of reach,
// not a cable to plug again. The server's and the attached phone's troubles still come first.
TEST(PhoneTrouble, WifiTroublesHaveTheirPlace) {
    using phone_trouble::Trouble;
    // Rows set the Wi-Fi facts beside the server and phone ones. adb_found and allowed_before are
    // never set, so each row takes them as a fresh Facts holds them.
    struct Case {
        const char* what;
        Trouble move;
        bool unreachable, present, overWifi;
        const char* state;
        unsigned long long offline;
        bool answers;
        const wchar_t* key;
    };
    // A silent server or a phone waiting for Allow hides a failed move. A failed move shows even
    // with a phone present. A remembered phone out of reach shows only when no phone is present.
    // An attached Wi-Fi phone offline for 60000 ms reads as "wifi-unreachable" rather than
    // "offline", while 2000 ms is still its handshake.
    const Case cases[] = {
        {"a move found Wi-Fi off", Trouble::WifiOff, false, true, false, "", 0, true, L"wifi-off"},
        {"a move could not reach the phone", Trouble::WifiUnreachable, false, true, false, "", 0, true,
         L"wifi-unreachable"},
        {"a move's trouble under a silent server", Trouble::WifiOff, false, true, false, "", 0, false, L"no-server"},
        {"a move's trouble under a phone waiting for Allow", Trouble::WifiOff, false, true, false, "unauthorized", 0,
         true, L"unauthorized"},
        {"a remembered phone out of reach, no phone here", Trouble::None, true, false, false, "", 0, true,
         L"wifi-unreachable"},
        {"a remembered phone out of reach, a phone connected", Trouble::None, true, true, false, "", 0, true, L""},
        {"a Wi-Fi phone of ours offline long", Trouble::None, false, true, true, "offline", 60000, true,
         L"wifi-unreachable"},
        {"a Wi-Fi phone of ours in its handshake", Trouble::None, false, true, true, "offline", 2000, true, L""},
        {"a cable phone offline long beside a remembered one", Trouble::None, true, true, false, "offline", 60000, true,
         L"offline"},
        {"nothing about Wi-Fi", Trouble::None, false, false, false, "", 0, true, L""},
    };
    // Facts is built fresh on each pass so no fact from one row leaks into the next.
    for (const Case& c : cases) {
        Facts f;
        f.server_answers = c.answers;
        f.state = c.state;
        f.offline_ms = c.offline;
        f.wifi_move = c.move;
        f.wifi_unreachable = c.unreachable;
        f.phone_present = c.present;
        f.attached_over_wifi = c.overWifi;
        EXPECT_STREQ(Key(Decide(f)), c.key) << c.what;
    }
}
