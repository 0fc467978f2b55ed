// ER Mapper datasets: the .ers block header of a single-band geographic raster on WGS 84, and its
// raw data file.
#pragma once

#include "grid/EsriGridFile.h"

#include "foundation/text/StrW.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

// "d:m:s", "d:s" or "s" (a '-' anywhere negates) to degrees; false when a part does not parse.
bool ParseErsAngle(const StrW& text, double* degrees);
// The header text into gridFile (sizes, type, byte order, offset, no-data value, data file link)
// and the reference point, pixel and cell-size texts; the data file is not looked for here.
void ParseErsHeaderText(const StrW& text, CGridFile* gridFile, SEsriHeader* header, int32_t* error);
void OpenErsDataset(const StrW& fileName, CGridFile* gridFile, int32_t cellSizeMode, int32_t* error);
void ReadErsData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);
