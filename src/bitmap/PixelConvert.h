// Conversion of one row of pixels between any two of the ten pixel formats.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include <cstdint>

// Converts `count` pixels from the start of the source row into the destination row. `palette`
// (256 entries 0x00RRGGBB) is read only by conversions from palette formats. Packed rows start at
// the most significant bits of their first byte.
//
// Narrowing keeps a channel's top bits and widening fills the new low bits with 0 (no bit
// replication): 0x1F becomes 0xF8, not 0xFF. Files and textures were stored with these values.
using PixelConvertFunc = void (*)(void* dst, const void* src, const uint32_t* palette, int32_t count);

// [source format][destination format]. Cells that would need colour quantisation (palette
// destinations fed with more bits than they hold) throw CException "Conversion not supported".
extern const PixelConvertFunc PixelConvert[10][10];

// False for the cells that throw "Conversion not supported".
bool PixelConvertSupported(PixelFormat source, PixelFormat destination);

// The cell of the two formats, called once; both must be valid format codes.
void PixelConvertRow(PixelFormat source, PixelFormat destination, void* dst, const void* src,
                     const uint32_t* palette, int32_t count);
