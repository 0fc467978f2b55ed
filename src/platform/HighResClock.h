// The system's monotonic high-resolution counter.
#pragma once

#include <cstdint>

namespace platform {

// Ticks per second; 0 when the system has no monotonic clock.
int64_t HighResFrequency();
// The current tick count.
int64_t HighResCounter();

} // namespace platform
