// The chart tile palette codec: 256 x 256 A8R8G8B8 tiles with 24-bit colour and 1-bit alpha,
// encoded as a palette of the tile's colours, 16 x 16 blocks in the cheapest of four modes and a
// run-length alpha part.
#pragma once

#include <cstdint>

constexpr int32_t kRVK2TileSize = 256;
constexpr int32_t kRVK2TilePixels = 256 * 256;
// Worst-case sizes of an encoded tile's parts: a buffer for RVK2TileEncode holds their sum. The size
// estimates leave out the runs' kind bits and the word padding, so a block record chosen as at most
// 776 bytes can take up to 813 (a block of 256 different colours takes 773, not a raw 769).
constexpr uint32_t kRVK2MaxColourBytes = 2 + 256 * 832;
constexpr uint32_t kRVK2MaxAlphaBytes = 2 * 65536;

// Which form the encoder writes: its own choice by the size estimates, or one forced (tests).
enum class RVK2TileForm { Chosen, PerBlock, GlobalPalette };

// source: width x height pixels, rows packed; 1 <= width, height <= 256. output holds
// kRVK2MaxColourBytes + kRVK2MaxAlphaBytes. The colour part is followed by the alpha part.
void RVK2TileEncodeForm(const uint32_t* source, int32_t width, int32_t height, uint8_t* output,
                        uint32_t* colourBytes, uint32_t* alphaBytes, RVK2TileForm form);
void RVK2TileEncodeTile(const uint32_t* source, int32_t width, int32_t height, uint8_t* output,
                        uint32_t* colourBytes, uint32_t* alphaBytes);
// Only the alpha part of a 256 x 256 tile.
void RVK2TileEncodeAlphaPart(const uint32_t* source, uint8_t* output, uint32_t* alphaBytes);

// Decodes sourceBytes bytes (colour part, then the alpha part when hasAlpha) into a width x height
// destination with pitch bytes per row. Every length, count, index and run is checked against the
// data and the tile: a damaged tile gives 0x1001f and leaves the destination partly written, never
// a read or write outside the buffers. 0 on success.
int32_t RVK2TileDecodeTile(uint32_t* destination, int32_t width, int32_t height, int32_t pitch,
                           bool* fullyTransparent, bool* fullyOpaque, uint32_t* colourBytes, const uint8_t* source,
                           uint32_t sourceBytes, bool hasAlpha);
