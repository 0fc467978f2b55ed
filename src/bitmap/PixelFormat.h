// Pixel formats: the property table, the row-size rule, palettes and BMP-header descriptions.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include <cstdint>

inline constexpr int32_t kPixelFormatCount = 10;

// Error codes of the image code.
inline constexpr int32_t kErrorUnsupportedPixelFormat = 0x80001;
inline constexpr int32_t kErrorUnknownPixelFormat = 0x80002;
inline constexpr int32_t kErrorUnsupportedBitCount = 0x80003;
inline constexpr int32_t kErrorCompressionNotSupported = 0x80004;
inline constexpr int32_t kErrorCompressionUnknown = 0x80005;
inline constexpr int32_t kErrorPlaneCount = 0x80006;
inline constexpr int32_t kErrorRightToLeft = 0x80007;
inline constexpr int32_t kErrorImageSizeMismatch = 0x8000A;
inline constexpr int32_t kErrorImageSizeTooLarge = 0x8000B;

struct PixelFormatProperties {
    uint8_t alphaBits, redBits, greenBits, blueBits, bitsPerPixel;
};

// The property row of a format; null outside the ten codes.
const PixelFormatProperties* PixelFormatGetProperties(PixelFormat format);
inline bool PixelFormatIsValid(PixelFormat format) { return format < uint32_t(kPixelFormatCount); }
inline bool PixelFormatIsPalette(PixelFormat format) { return format <= pfP8; }
inline bool PixelFormatHasAlpha(PixelFormat format) { return format == pfA1R5G5B5 || format == pfA8R8G8B8; }

uint32_t PixelGetBits(PixelFormat format);
uint32_t CalcRowPitch(uint32_t width, uint32_t bitCount, uint32_t alignBits);
void PaletteSwapEntries(uint32_t* dst, const uint32_t* src, int32_t count);

// 1, 2, 4, 8, 24 bits, and 16 and 32 bits with or without alpha (16 bits never gives 5-6-5).
// Other counts: error 0x80003 and pfNone.
PixelFormat BitCountToPixelFormat(uint32_t bitCount, bool withAlpha, int32_t& error);
void SurfaceDescFromBmpHeader(SSurfaceDesc& desc, const SBmpHeader& header, bool withAlpha, int32_t& error);

// Little-endian fields of a byte image such as the BMP header.
inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
