/*
 * Table tests for the transfer_tick figures: the speed of a single download run, and the percent
 * and speed from summed transfers. Each case names what it covers.
 */
#include <gtest/gtest.h>

#include "transfer/transfer_tick.h"

using namespace transfer_tick;

TEST(TransferTick, RunSpeedCountsOnlyThisRun) {
    const struct {
        uint64_t downloaded, atStart, seconds, speed;
        const char* what;
    } cases[] = {
        {300000, 0, 3, 100, "fresh run: 300 kB in 3 s"},
        {90300000, 90000000, 3, 100, "resumed at 90 MB: only the 300 kB of this run"},
        {90000000, 90000000, 5, 0, "resumed, nothing new yet"},
        {500000, 0, 0, 0, "no whole second yet"},
        {0, 0, 4, 0, "nothing downloaded"},
        {999, 0, 1, 0, "below one unit"},
        {200000, 5000000, 2, 100, "restarted from zero below the old size: all bytes are this run's"},
        {5000000000ull, 0, 1, 5000000, "beyond 32 bits"},
    };
    // The expected speed is this run's bytes over whole seconds, in thousands. For example,
    // (90300000 − 90000000) / 3 = 100000 bytes/s, which gives 100, and 999 bytes in 1 s gives 0.
    for (const auto& c : cases) EXPECT_EQ(RunSpeed(c.downloaded, c.atStart, c.seconds), c.speed) << c.what;
}

TEST(TransferTick, FloatFigures) {
    const struct {
        Sums sums;
        int percent, speed;
        const char* what;
    } cases[] = {
        {{80, 100, 7}, 80, 7, "50 of 100 plus 30 of unknown size"},
        {{0, 100, 0}, 0, 0, "nothing received yet"},
        {{30, 0, 5}, 0, 0, "only unknown sizes"},
        {{100, 100, 9}, 0, 0, "all complete"},
        {{150, 100, 9}, 0, 0, "unknown-size bytes beyond the known total"},
        {{1, 1000, 0}, 0, 0, "below one percent"},
        {{3000000000ull, 6000000000ull, 10}, 50, 10, "sums beyond 32 bits"},
    };
    for (const auto& c : cases) {
        // The cases expect both figures to be zero when the percent would be 0 or reach 100. For
        // example, 80 of 100 gives 80 % and speed 7, but 100 of 100 gives 0 and 0.
        FloatFigures f = FloatFiguresOf(c.sums);
        EXPECT_EQ(f.percent, c.percent) << c.what;
        EXPECT_EQ(f.speed, c.speed) << c.what;
    }
}
