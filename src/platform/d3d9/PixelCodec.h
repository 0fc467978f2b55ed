// Pixel layouts of the Direct3D formats the software layer keeps in memory: sizes, and conversion of
// single pixels and 4x4 blocks to and from floating-point RGBA (each 0 to 1 for unsigned formats).
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace d3d9 {

bool IsBlockFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Bytes per pixel; bytes per 4x4 block for block formats; 0 for formats the layer cannot hold.
uint32_t FormatBytes(D3DFORMAT format);
// Bytes one vertex element of a D3DDECLTYPE takes.
uint32_t DeclTypeSize(uint8_t type);
// Bytes of one row of pixels (of block rows for block formats) and the number of such rows.
uint32_t RowPitch(D3DFORMAT format, uint32_t width);
uint32_t RowCount(D3DFORMAT format, uint32_t height);
// Levels of a full mip chain, down to 1x1x1.
uint32_t FullChain(uint32_t width, uint32_t height, uint32_t depth = 1);
// Whether DecodePixel and EncodePixel handle the (non-block) format.
bool CanConvert(D3DFORMAT format);

void DecodePixel(D3DFORMAT format, const uint8_t* source, float rgba[4]);
// Rounds to nearest and clamps for the unsigned formats.
void EncodePixel(D3DFORMAT format, const float rgba[4], uint8_t* dest);
// One 4x4 block of a DXT format into 16 RGBA pixels, row by row.
void DecodeBlock(D3DFORMAT format, const uint8_t* block, float rgba[16][4]);
// 16 RGBA pixels into one block (stb_dxt's encoder).
void EncodeBlock(D3DFORMAT format, const float rgba[16][4], uint8_t* block);

// Converts a whole rectangle of pixels; block formats need whole blocks. False when a format is not handled.
bool ConvertPixels(D3DFORMAT sourceFormat, const uint8_t* source, int32_t sourcePitch, D3DFORMAT destFormat,
                   uint8_t* dest, int32_t destPitch, uint32_t width, uint32_t height);

float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);

} // namespace d3d9
