// The figures of the download controller's once-a-second tick, as plain arithmetic.
#pragma once
#include <cstdint>

namespace transfer_tick {

// Speed of one transfer in 1000-byte units per second over its current run. Only the bytes
// received since the run began count: a resumed download does not show the bytes of earlier
// runs as speed. `bytesAtRunStart` is what the part file held when the run began; when the
// count is below it (the server made the run restart from zero) the whole count is this run's.
uint64_t RunSpeed(uint64_t downloaded, uint64_t bytesAtRunStart, uint64_t secondsSinceStart);

// Sums over the transfers that run.
struct Sums {
    uint64_t downloaded = 0;
    uint64_t total = 0;
    uint64_t speed = 0;
};

struct FloatFigures {
    int percent = 0;
    int speed = 0;
};

// Percent and speed for the float window: only while something is partly downloaded
// (downloaded above 0 and below a known total sum); otherwise both 0, which makes the float
// window show the phone's state. Transfers of unknown size add their bytes to the downloaded
// sum only, so 50 of 100 plus 30 of unknown gives 80 %.
FloatFigures FloatFiguresOf(const Sums& sums);

}  // namespace transfer_tick
