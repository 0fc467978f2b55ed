// DTED level 1 (.dt1): the UHL, DSI and ACC header records and the column records of signed-magnitude
// posts, turned into north-up rows.
#pragma once

#include "foundation/text/StrW.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

inline constexpr int64_t kDtedDataOffset = 3428;
inline constexpr int32_t kErrorChecksum = 0x10025;

// A post: bit 15 the sign, bits 0 to 14 the magnitude; 0x8000 is -32768.
int16_t DecodeDtedPost(uint16_t bigEndianValue);
void OpenDted(const StrW& fileName, CGridFile* gridFile, int32_t* error);
void ReadDtedData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);
