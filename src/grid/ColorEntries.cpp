#include "grid/ColorEntries.h"

#include "foundation/core/MemMgr.h"

#include <cstring>

int32_t ColorEntrySearch(const SGridColorEntry* entries, int32_t count, float v, bool& found) {
    int32_t low = 0, high = count - 1;
    found = false;
    while (low <= high) {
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
        const int32_t grown = capacity == 0 ? 1 : capacity + (capacity < 9 ? 4 : capacity < 65 ? 16 : capacity / 4);
        entries = static_cast<SGridColorEntry*>(
            MemMgrHeapReallocOrThrow(entries, size_t(grown) * sizeof(SGridColorEntry)));
        capacity = grown;
    }
    std::memmove(entries + at + 1, entries + at, size_t(count - at) * sizeof(SGridColorEntry));
    entries[at] = {value, colour, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    ++count;
}
