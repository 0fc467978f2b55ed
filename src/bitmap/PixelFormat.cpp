// Pixel formats: the property table, the row-size rule, palettes and BMP-header descriptions.
#include "bitmap/PixelFormat.h"

namespace {

// Alpha, red, green, blue bits and bits per pixel, in code order; palette rows describe the entries.
constexpr PixelFormatProperties kProperties[] = {
    {0, 8, 8, 8, 1},  {0, 8, 8, 8, 2},  {0, 8, 8, 8, 4},  {0, 8, 8, 8, 8},  {0, 5, 5, 5, 16},
    {1, 5, 5, 5, 16}, {0, 5, 6, 5, 16}, {0, 8, 8, 8, 24}, {0, 8, 8, 8, 32}, {8, 8, 8, 8, 32},
};
// The table is indexed directly by format code, so its row count must match the number of codes
// that PixelFormatIsValid lets through.
static_assert(sizeof kProperties / sizeof kProperties[0] == kPixelFormatCount);

} // namespace

const PixelFormatProperties* PixelFormatGetProperties(PixelFormat format) {
    return PixelFormatIsValid(format) ? &kProperties[format] : nullptr;
}

uint32_t PixelGetBits(PixelFormat format) {
    return PixelFormatIsValid(format) ? kProperties[format].bitsPerPixel : 0;
}

// Rounds a row's bits up to a multiple of alignBits, a power of two of at least 8, and returns
// bytes. Five 24-bit pixels aligned to 32 give 120 + 31 = 151, shifted to 18, masked to 16.
uint32_t CalcRowPitch(uint32_t width, uint32_t bitCount, uint32_t alignBits) {
    return ((width * bitCount + alignBits - 1) >> 3) & (~(alignBits - 1) >> 3);
}

// Exchanges the lowest and third bytes, so 0x00112233 becomes 0x00332211. Each entry is read
// before it is written, so dst and src may be the same array.
void PaletteSwapEntries(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t e = src[i];
        dst[i] = (e & 0xFF00FF00u) | ((e >> 16) & 0xFFu) | ((e & 0xFFu) << 16);
    }
}

PixelFormat BitCountToPixelFormat(uint32_t bitCount, bool withAlpha, int32_t& error) {
    error = 0;
    switch (bitCount) {
    case 1: return pfP1;
    case 2: return pfP2;
    case 4: return pfP4;
    case 8: return pfP8;
    case 16: return withAlpha ? pfA1R5G5B5 : pfX1R5G5B5;
    case 24: return pfR8G8B8;
    case 32: return withAlpha ? pfA8R8G8B8 : pfX8R8G8B8;
    default: error = kErrorUnsupportedBitCount; return pfNone;
    }
}

void SurfaceDescFromBmpHeader(SSurfaceDesc& desc, const SBmpHeader& header, bool withAlpha, int32_t& error) {
    error = 0;
    int32_t width = int32_t(ReadLE32(header.bytes + 18));
    uint16_t bitCount = ReadLE16(header.bytes + 28);
    desc.pitch = int32_t(CalcRowPitch(uint32_t(width), bitCount, 32));
    desc.width = width;
    desc.height = int32_t(ReadLE32(header.bytes + 22));
    desc.format = BitCountToPixelFormat(bitCount, withAlpha, error);
    // With an unsupported bit count the size, pitch and pfNone are already stored, but orientation
    // keeps the caller's value; test the error before using the description.
    if (error == 0)
        desc.orientation = -1;
}
