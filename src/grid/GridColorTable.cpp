// Colour lookup by binary search over sorted value entries, in steps or interpolated per channel.
#include "grid/GridColorTable.h"

#include "grid/ColorEntries.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Numeric.h"

#include <cmath>
#include <cstring>

// Turns a cell's value and mask into a colour, the mask flags taking precedence over the value.
// The entries sit in one owned block, and GetColor relies on their ascending order.
CGridColorTable::~CGridColorTable() { MemMgrHeapFree(entries); }

int32_t CGridColorTable::Search(float v, bool& found) const { return ColorEntrySearch(entries, count, v, found); }

void CGridColorTable::AddEntry(uint32_t colour, float value) { ColorEntryInsert(entries, count, capacity, colour, value); }

uint32_t CGridColorTable::GetColor(float value, int32_t mask, bool interpolate) {
    if (mask & 1)
        return noDataColour;
    if (mask & 2)
        return unknownColour;
    if (mask & 4)
        return markedColour;
    if (count == 0)
        return noDataColour;
    bool found = false;
    // Search gives the first entry at or above the value, so the end colours hold beyond both
    // ends. Without interpolation an entry colours the band up to its own value: with entries at 0
    // and 100, 50 takes the colour of 100.
    const int32_t p = Search(value, found);
    if (p == 0)
        return entries[0].colour;
    if (p == count)
        return entries[count - 1].colour;
    if (!interpolate)
        return entries[p].colour;
    const SGridColorEntry& e0 = entries[p - 1];
    const SGridColorEntry& e1 = entries[p];
    // Between entries at 0 and 100, 25 gives t = 0.25, so red 0 and 200 blend to 50.
    const float t = (value - e0.value) / (e1.value - e0.value);
    auto channel = [t](uint32_t c0, uint32_t c1) {
        return uint32_t(std::nearbyint(float(c1) * t + float(c0) * (1.0f - t)));
    };
    return 0xFF000000u | channel(e0.red, e1.red) << 16 | channel(e0.green, e1.green) << 8 | channel(e0.blue, e1.blue);
}

void CGridColorTable::SetDefaultRamp(float minimum, float maximum) {
    count = 0;
    ColorEntryAddDefaultRamp(entries, count, capacity, minimum, maximum);
}
