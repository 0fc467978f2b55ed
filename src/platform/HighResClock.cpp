// The monotonic clock in nanosecond ticks.
#include "platform/HighResClock.h"

#include <time.h>

namespace platform {

int64_t HighResFrequency() {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000 : 0;
}

int64_t HighResCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace platform
