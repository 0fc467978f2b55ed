// The one growth rule of every list and array of the library.
#pragma once

#include <cstdint>

// From empty the capacities run 4, 8, 12, 28, 44, 60, 76, 95, 118, ...: + 4 up to 8, + 16 up to 64,
// then + a quarter.
constexpr int32_t GrowCapacity(int32_t capacity) {
    if (capacity <= 8)
        return capacity + 4;
    if (capacity <= 64)
        return capacity + 16;
    return capacity + capacity / 4;
}
