// Registration of the program for the browser engine's newest document mode.
#include <gtest/gtest.h>

#include "base/reg_key.h"
#include "web/browser_emulation.h"

TEST(BrowserEmulation, ModeFollowsTheInstalledEngine) {
    struct {
        const wchar_t* version;
        DWORD mode;
    } cases[] = {
        {L"11.0.9600.19180", 11001}, {L"10.0.9200.16384", 10001}, {L"9.0.8112.16421", 9999},
        {L"8.0.7601.17514", 8888},   {L"12.1", 11001},            {L"", 11001},
        {L"garbage", 11001},         {L"99999999999999", 11001},
    };
    for (auto& c : cases) EXPECT_EQ(EmulationModeForVersion(c.version), c.mode) << c.version;
}

TEST(BrowserEmulation, RegistersThisProgramUnderTheCurrentUser) {
    RegKey key(HKEY_CURRENT_USER, kBrowserEmulationKey, KEY_READ | KEY_SET_VALUE);
    ASSERT_TRUE(key.IsOpen());
    const wchar_t* self = L"web_tests.exe";  // this test program
    key.WriteDword(self, 7000);  // a stale value from an older engine is replaced
    ASSERT_TRUE(RegisterBrowserEmulation());
    DWORD mode = 0;
    ASSERT_EQ(key.ReadDword(self, mode), ERROR_SUCCESS);
    EXPECT_GE(mode, 8888u);
    EXPECT_TRUE(RegisterBrowserEmulation());  // again: already right
    key.DeleteValue(self);
}
