/* Pixel formats, surface descriptions and palettes of software pixel data, and the queries on them. */
#pragma once

#include "korvanel/Export.h"

/* One of the ten codes below; the codes index tables and are fixed. */
typedef uint32_t PixelFormat;
enum {
    pfP1 = 0,         /* palette index, 8 pixels a byte, first pixel in the most significant bit */
    pfP2 = 1,         /* palette index, 4 pixels a byte, first pixel in the top two bits */
    pfP4 = 2,         /* palette index, 2 pixels a byte, first pixel in the high nibble */
    pfP8 = 3,         /* palette index, one byte a pixel */
    pfX1R5G5B5 = 4,   /* little-endian word: bit 15 unused, red 10-14, green 5-9, blue 0-4 */
    pfA1R5G5B5 = 5,   /* as pfX1R5G5B5 with bit 15 a one-bit alpha */
    pfR5G6B5 = 6,     /* red 11-15, green 5-10, blue 0-4 */
    pfR8G8B8 = 7,     /* bytes blue, green, red */
    pfX8R8G8B8 = 8,   /* little-endian word 0xXXRRGGBB */
    pfA8R8G8B8 = 9,   /* little-endian word 0xAARRGGBB */
    pfNone = 0x7FFFFFFF /* no format for a bit count */
};

/* How a block of pixel rows lies in memory; the pixels themselves travel beside it. */
typedef struct SSurfaceDesc {
    PixelFormat format;
    int32_t pitch;       /* bytes from the start of one row to the start of the next */
    int32_t width;       /* pixels per row */
    int32_t height;      /* rows */
    int32_t orientation; /* +1: the first row in memory is the image's top row; -1: its bottom row */
} SSurfaceDesc;

/* A palette is 256 entries 0x00RRGGBB (bytes blue, green, red, reserved): a BMP colour table. */
#define KV_PALETTE_ENTRIES 256

/* The first 54 bytes of a BMP file as they stand (little-endian, byte-packed): the 14-byte file
 * header (type "BM" at 0, file size at 2, pixel-data offset at 10) and the 40-byte information
 * header (its size at 14, width at 18, height at 22, planes at 26, bit count at 28, compression at
 * 30, image size at 34, resolutions at 38 and 42, colours used at 46, colours important at 50). */
typedef struct SBmpHeader {
    uint8_t bytes[54];
} SBmpHeader;

KORVANEL_BEGIN_DECLS

/* Channel widths in bits (for palette formats those of the palette entries: 8, 8, 8, no alpha) and
 * bits per pixel. The format must be one of the ten codes; any other value gives 0. */
KORVANEL_API uint32_t PixelGetACount(PixelFormat format);
KORVANEL_API uint32_t PixelGetRCount(PixelFormat format);
KORVANEL_API uint32_t PixelGetGCount(PixelFormat format);
KORVANEL_API uint32_t PixelGetBCount(PixelFormat format);
KORVANEL_API uint32_t PixelGetBitCount(PixelFormat format);
/* Bytes of a row of `width` pixels of `bitCount` bits, padded to a multiple of `alignBits` bits (a
 * power of two, at least 8); BMP rows and software bitmaps use 32. Unsigned 32-bit arithmetic. */
KORVANEL_API uint32_t CalcPitch(uint32_t width, uint32_t bitCount, uint32_t alignBits);
/* Exchanges the blue and red bytes of `count` palette entries; dst may be src. */
KORVANEL_API void PaletteSwap(uint32_t* dst, const uint32_t* src, int32_t count);
/* The description of a BMP file's pixel rows (orientation -1) from its header: pitch, width and
 * height as stored, the format of the bit count (16 and 32 bits with alpha when withAlpha is not 0).
 * An unsupported bit count sets *error to 0x80003 and the format to pfNone, leaving the orientation
 * as it was. */
KORVANEL_API void BmpSurfaceDescCreate(SSurfaceDesc* desc, const SBmpHeader* header, uint8_t withAlpha,
                                       int32_t* error);

KORVANEL_END_DECLS
