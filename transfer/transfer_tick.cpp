/*
 * Plain arithmetic for the tick, with no state: one transfer's speed and the float window's
 * percent and speed.
 */
#include "transfer/transfer_tick.h"

#include <climits>

namespace transfer_tick {

uint64_t RunSpeed(uint64_t downloaded, uint64_t bytesAtRunStart, uint64_t secondsSinceStart) {
    // For example, 5,000,000 bytes downloaded, 2,000,000 at run start and 3 seconds give 3,000,000
    // bytes, so 3000 units and a speed of 1000.
    uint64_t runBytes = downloaded >= bytesAtRunStart ? downloaded - bytesAtRunStart : downloaded;
    if (secondsSinceStart == 0 || runBytes == 0) return 0;
    return (runBytes / 1000) / secondsSinceStart;
}

FloatFigures FloatFiguresOf(const Sums& sums) {
    FloatFigures out;
    if (sums.downloaded > 0 && sums.total > 0 && sums.downloaded < sums.total) {
        // Since downloaded is below total, the percent is 0 to 99.
        out.percent = (int)(sums.downloaded * 100 / sums.total);
        out.speed = sums.speed > INT_MAX ? INT_MAX : (int)sums.speed;
    }
    return out;
}

}  // namespace transfer_tick
