// Conversion of grid sample blocks between the eight sample types, skipping masked cells and
// saturating at the target type's limits.
#pragma once

#include "korvanel/Grid.h"

#include <cstdint>

// Converts count cells: a cell whose mask has the no-data or unknown flag keeps its target sample.
// Same-type entries copy count * sourceSize bytes without looking at the masks.
using GridConvertFn = void (*)(void* target, const void* source, const uint8_t* masks, int64_t count,
                               int32_t sourceSize);

// Entry [source][target]; row and column 0 are null.
extern const GridConvertFn kGridConvert[9][9];

// Bytes per sample of types 0 to 8 (0 for type 0).
int32_t GridSampleSize(int32_t sampleType);
inline bool GridIsMasked(uint8_t mask) { return (mask & (kGridMaskNoData | kGridMaskUnknown)) != 0; }
// The routine for two types 1 to 8.
void GridConvertBlock(int32_t sourceType, int32_t targetType, void* target, const void* source, const uint8_t* masks,
                      int64_t count);
