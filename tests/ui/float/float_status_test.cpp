/*
 * Checks which face float_status chooses and the message it builds. A percent of 50 or a speed of
 * 12 picks Transfer even with no phone. All zeros pick Battery when the phone is connected or
 * connecting, and NoDevice otherwise, as does -1, -1.
 */
#include <gtest/gtest.h>

#include "shell/messages.h"
#include "ui/float/float_status.h"

using float_status::Show;

TEST(FloatStatus, Choice) {
    const struct {
        int percent, speed;
        bool connected, connecting;
        Show show;
    } cases[] = {
        {50, 0, false, false, Show::Transfer},
        {0, 12, false, false, Show::Transfer},
        {0, 0, false, false, Show::NoDevice},
        {0, 0, true, false, Show::Battery},
        {0, 0, false, true, Show::Battery},  // being brought on line: battery, level 0
        {-1, -1, false, false, Show::NoDevice},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_status::Choose(c.percent, c.speed, c.connected, c.connecting), c.show)
            << c.percent << " " << c.speed << " " << c.connected << c.connecting;
}

TEST(FloatStatus, Messages) {
    // Transfer puts the speed in wParam and the percent in lParam. Battery puts the level, the
    // last argument, in wParam with lParam 0. NoDevice sends wParam 0.
    auto t = float_status::MessageFor(Show::Transfer, 80, 350, 99);
    EXPECT_EQ(t.message, WM_FLOAT_TRANSFER);
    EXPECT_EQ(t.wParam, 350u);
    EXPECT_EQ(t.lParam, 80);
    auto n = float_status::MessageFor(Show::NoDevice, 0, 0, 99);
    EXPECT_EQ(n.message, WM_FLOAT_NO_DEVICE);
    EXPECT_EQ(n.wParam, 0u);
    auto b = float_status::MessageFor(Show::Battery, 0, 0, 64);
    EXPECT_EQ(b.message, WM_FLOAT_BATTERY);
    EXPECT_EQ(b.wParam, 64u);
    EXPECT_EQ(b.lParam, 0);
}
