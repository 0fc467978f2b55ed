// The engine's elevation file (.kdq, signature "mvdem1.0"): header with projection, datum and edges,
// then one 32-bit word per cell (height in 1/512 m below bit 24, no-data flag above).
#pragma once

#include "foundation/text/StrW.h"
#include "geodesy/Calibration.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

static_assert(sizeof(SDEMSample) == 8, "elevation cells are 8 bytes");

inline constexpr uint32_t kElevationNoDataWord = 0x01000000;

// Heights clamped to -16384 .. 16383 m, in 1/512 m above 0x800000.
uint32_t EncodeHeight(float height);
void OpenElevationFile(const StrW& fileName, CGridFile* gridFile, int32_t* error);
void ReadElevationData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);
// Writes W x H cells (the calibration's image size) by a temporary name and rename. With
// `horizontal` the model is first resampled onto square cells of a local horizontal plane around
// its centre (projection code 6, which the reader refuses).
void SaveElevationFile(CGeodeticCalibration* calibration, const StrW& fileName, bool horizontal, const StrW& name,
                       const StrW& description, const SDEMSample* cells, int32_t* error);
