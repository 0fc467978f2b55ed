// The sorted value entries that grid and elevation colour tables share: a binary search and an
// insertion that keeps the values unique.
#pragma once

#include "korvanel/Grid.h"

#include <cstdint>

// The index of the entry with value v (found), else where it would go.
int32_t ColorEntrySearch(const SGridColorEntry* entries, int32_t count, float v, bool& found);
// Inserts in value order; a value already there is left as it is. The block is the library heap's.
void ColorEntryInsert(SGridColorEntry*& entries, int32_t& count, int32_t& capacity, uint32_t colour, float value);
// Blue depths below a negative minimum, blue at 0 and green to white heights up to a positive
// maximum, spaced by powers of 30; added to the entries already there.
void ColorEntryAddDefaultRamp(SGridColorEntry*& entries, int32_t& count, int32_t& capacity, float minimum,
                              float maximum);
