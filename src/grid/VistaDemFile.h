// Vista DEM files (.dem): the 2048-byte big-endian header on a transverse Mercator grid, and rows
// stored south to north, plain or packed (run lengths, then byte deltas).
#pragma once

#include "foundation/text/StrW.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

// Unpacks n packed bytes into at most `capacity` bytes; -1 when the row would pass it.
int32_t UnpackBitsRow(const uint8_t* packed, int32_t n, uint8_t* out, int32_t capacity);
// The samples of n unpacked bytes (at most n of them) into out; their count.
int32_t DecodeDeltaRow(const uint8_t* bytes, int32_t n, int16_t* out);
void OpenVistaDem(const StrW& fileName, CGridFile* gridFile, int32_t* error);
void ReadVistaDemData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);
