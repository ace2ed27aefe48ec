// Which trouble the user is told about, from what the engine and the monitor know.
#include <gtest/gtest.h>

#include "device/phone_trouble.h"

using phone_trouble::Decide;
using phone_trouble::Facts;
using phone_trouble::Key;

TEST(PhoneTrouble, EachStateHasItsOwnKeyAndServerTroublesComeFirst) {
    struct Case {
        const char* what;
        Facts facts;
        const wchar_t* key;
    };
    auto F = [](bool found, bool answers, const char* state, unsigned long long offline, bool before) {
        Facts f;
        f.adb_found = found;
        f.server_answers = answers;
        f.state = state;
        f.offline_ms = offline;
        f.allowed_before = before;
        return f;
    };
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
    for (const Case& c : cases) EXPECT_STREQ(Key(Decide(c.facts)), c.key) << c.what;
}
