/*
 * Keeps colour entries in one growable array sorted by value, with no value twice. The insertion
 * asks the binary search for the slot, grows the block when it is full and shifts the tail; the
 * default ramp is a series of such insertions. The caller owns the pointer, count and capacity,
 * which change together and must be passed as a set.
 */
#include "grid/ColorEntries.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Numeric.h"

#include <cstring>

int32_t ColorEntrySearch(const SGridColorEntry* entries, int32_t count, float v, bool& found) {
    int32_t low = 0, high = count - 1;
    found = false;
    while (low <= high) {
        // Entries before low are smaller than v and those after high are not, so low ends on the
        // insertion slot: 15 in {0, 10, 20} gives 2.
        const int32_t middle = (low + high) >> 1;
        if (entries[middle].value < v) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (entries[middle].value == v) {
                found = true;
                return middle;
            }
        }
    }
    return low;
}

void ColorEntryInsert(SGridColorEntry*& entries, int32_t& count, int32_t& capacity, uint32_t colour, float value) {
    bool found = false;
    const int32_t at = ColorEntrySearch(entries, count, value, found);
    if (found)
        return;
    if (count == capacity) {
        // Capacity runs 0, 1, 5, 9, 25, 41, 57, 73, 91.
        const int32_t grown = capacity == 0 ? 1 : capacity + (capacity < 9 ? 4 : capacity < 65 ? 16 : capacity / 4);
        entries = static_cast<SGridColorEntry*>(
            MemMgrHeapReallocOrThrow(entries, size_t(grown) * sizeof(SGridColorEntry)));
        capacity = grown;
    }
    std::memmove(entries + at + 1, entries + at, size_t(count - at) * sizeof(SGridColorEntry));
    entries[at] = {value, colour, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    ++count;
}

void ColorEntryAddDefaultRamp(SGridColorEntry*& entries, int32_t& count, int32_t& capacity, float minimum,
                              float maximum) {
    auto add = [&](uint32_t colour, float value) { ColorEntryInsert(entries, count, capacity, colour, value); };
    // The float32 nearest 1e-9, widened where it is added.
    const double epsilon = double(1e-9f);
    if (minimum < 0 && minimum < -1e-9f) {
        static constexpr uint32_t kDepth[5] = {0xFF0000CC, 0xFF0000AA, 0xFF000080, 0xFF000040, 0xFF000060};
        const float span = float((-double(minimum) - epsilon) / 29);
        for (int i = 0; i < 5; ++i)
            add(kDepth[i], float(-(double((PowF(30.0f, float(i) / 4.5f) - 1) * span) + epsilon)));
    }
    add(0xFF0000FF, 0.0f);
    if (maximum > 0 && maximum > 1e-9f) {
        static constexpr uint32_t kHeight[8] = {0xFFC0CCC0, 0xFFC0FFC0, 0xFF00C000, 0xFFFFFF80,
                                                0xFFFFC000, 0xFF805C00, 0xFF808080, 0xFFFFFFFF};
        // The divisor is 30 - 1. For a maximum of 290 the values run from 1e-9 over about 5.7 to
        // about 229, densest near zero.
        const float span = float((double(maximum) - epsilon) / 29);
        for (int i = 0; i < 8; ++i)
            add(kHeight[i], float(double((PowF(30.0f, float(i) / 7.5f) - 1) * span) + epsilon));
    }
}
