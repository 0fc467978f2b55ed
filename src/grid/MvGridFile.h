// The engine's own grid file (.mvgrid): header, calibration with its geodetic reference, masks and
// float32 samples.
#pragma once

#include "foundation/text/StrW.h"
#include "geodesy/Calibration.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

// Writes the whole file by a temporary name and rename. Throws CException for samples that are not
// float32 or a projection kind outside 1 to 8.
void SaveGridFile(const StrW& fileName, const StrW& name, const StrW& description, int32_t width, int32_t height,
                  CGeodeticCalibration* calibration, const void* samples, const uint8_t* masks, int32_t sampleType,
                  int32_t* error);
// Reads the header and the calibration into gridFile. A file whose counts or blocks do not fit
// its size is refused here (0x1001f), before anyone allocates for it.
void OpenGridFile(const StrW& fileName, CGridFile* gridFile, int32_t* error);
// The masks and samples of the whole raster or of rect, row by row.
void ReadGridFileData(CGridFile* gridFile, const SGridRect* rect, float* samples, uint8_t* masks, int32_t* error);
