// Exports: pixel-format queries, the row-size rule, palettes and BMP-header descriptions.
#include "korvanel/bitmap/PixelFormats.h"

#include "bitmap/PixelFormat.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

// Answers questions about pixel formats from the shared property table and forwards pitch, palette
// and BMP description requests to the internal functions. The channel queries return 0 for an
// invalid code, which callers cannot tell from a format without that channel.
uint32_t PixelGetACount(PixelFormat format) {
    const PixelFormatProperties* p = PixelFormatGetProperties(format);
    return p ? p->alphaBits : 0;
}
// For palette formats the colour counts describe the palette entries, not the pixels: pfP1 gives 8
// here although a pixel has 1 bit.
uint32_t PixelGetRCount(PixelFormat format) {
    const PixelFormatProperties* p = PixelFormatGetProperties(format);
    return p ? p->redBits : 0;
}
uint32_t PixelGetGCount(PixelFormat format) {
    const PixelFormatProperties* p = PixelFormatGetProperties(format);
    return p ? p->greenBits : 0;
}
uint32_t PixelGetBCount(PixelFormat format) {
    const PixelFormatProperties* p = PixelFormatGetProperties(format);
    return p ? p->blueBits : 0;
}
uint32_t PixelGetBitCount(PixelFormat format) { return PixelGetBits(format); }

uint32_t CalcPitch(uint32_t width, uint32_t bitCount, uint32_t alignBits) {
    return CalcRowPitch(width, bitCount, alignBits);
}

void PaletteSwap(uint32_t* dst, const uint32_t* src, int32_t count) { PaletteSwapEntries(dst, src, count); }

// Any nonzero withAlpha selects the alpha formats for 16 and 32 bits.
void BmpSurfaceDescCreate(SSurfaceDesc* desc, const SBmpHeader* header, uint8_t withAlpha, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(desc, header)) {
        *error = kErrorInvalidParameter;
        return;
    }
    SurfaceDescFromBmpHeader(*desc, *header, withAlpha != 0, *error);
}
