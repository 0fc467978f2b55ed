// Elevation colours by binary search over sorted entries; the default ramp adds to what is there.
#include "grid/DEMColorTable.h"

#include "grid/ColorEntries.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Numeric.h"

#include <cmath>
#include <cstring>

CDEMColorTable::~CDEMColorTable() { MemMgrHeapFree(entries); }

int32_t CDEMColorTable::Search(float v, bool& found) const { return ColorEntrySearch(entries, count, v, found); }

void CDEMColorTable::AddEntry(uint32_t colour, float value) { ColorEntryInsert(entries, count, capacity, colour, value); }

uint32_t CDEMColorTable::GetColor(float value, bool) {
    // Without entries there is no colour to give but the no-data one.
    if (count == 0)
        return noDataColour;
    bool found = false;
    const int32_t p = Search(value, found);
    if (p == 0)
        return entries[0].colour;
    if (p == count)
        return entries[count - 1].colour;
    const SGridColorEntry& e0 = entries[p - 1];
    const SGridColorEntry& e1 = entries[p];
    const float t = (value - e0.value) / (e1.value - e0.value);
    auto channel = [t](uint32_t c0, uint32_t c1) {
        return uint32_t(std::nearbyint(float(c1) * t + float(c0) * (1.0f - t)));
    };
    return 0xFF000000u | channel(e0.red, e1.red) << 16 | channel(e0.green, e1.green) << 8 | channel(e0.blue, e1.blue);
}

void CDEMColorTable::SetDefaultRamp(float minimum, float maximum) {
    ColorEntryAddDefaultRamp(entries, count, capacity, minimum, maximum);
}
