// Pixel formats: the property table, the row-size rule, palette swaps and BMP-header descriptions.
#include "bitmap/PixelFormat.h"

#include "korvanel/bitmap/PixelFormats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Palette formats report 8 bits for each colour channel, the width in a palette entry, while their
// bit count is that of the index. The X formats report no alpha but count the spare bits in the
// pixel size.
TEST(PixelFormats, ChannelAndBitCounts) {
    struct Case {
        PixelFormat format;
        uint32_t a, r, g, b, bits;
    } cases[] = {
        {pfP1, 0, 8, 8, 8, 1},         {pfP2, 0, 8, 8, 8, 2},         {pfP4, 0, 8, 8, 8, 4},
        {pfP8, 0, 8, 8, 8, 8},         {pfX1R5G5B5, 0, 5, 5, 5, 16},  {pfA1R5G5B5, 1, 5, 5, 5, 16},
        {pfR5G6B5, 0, 5, 6, 5, 16},    {pfR8G8B8, 0, 8, 8, 8, 24},    {pfX8R8G8B8, 0, 8, 8, 8, 32},
        {pfA8R8G8B8, 8, 8, 8, 8, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(PixelGetACount(c.format), c.a);
        EXPECT_EQ(PixelGetRCount(c.format), c.r);
        EXPECT_EQ(PixelGetGCount(c.format), c.g);
        EXPECT_EQ(PixelGetBCount(c.format), c.b);
        EXPECT_EQ(PixelGetBitCount(c.format), c.bits);
    }
    // Codes beyond the table read nothing outside it.
    EXPECT_EQ(PixelGetBitCount(10), 0u);
    EXPECT_EQ(PixelGetACount(pfNone), 0u);
}

// Width times bits is rounded up to a multiple of the alignment, itself in bits, and returned in
// bytes. Ten pixels of 24 bits are 240 bits, rounded to 256, so 32 bytes; a width of 0 gives 0.
TEST(PixelFormats, PitchRoundsRowsUpToTheAlignment) {
    struct Case {
        uint32_t width, bits, align, pitch;
    } cases[] = {
        {1, 1, 32, 4}, {3, 24, 32, 12}, {5, 4, 8, 3}, {0, 32, 32, 0}, {10, 4, 32, 8}, {10, 24, 32, 32},
        {33, 1, 32, 8}, {7, 16, 64, 16}, {4, 24, 32, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcPitch(c.width, c.bits, c.align), c.pitch) << c.width << " x " << c.bits << " / " << c.align;
}

// The top byte stays where it is; only the lowest and third bytes trade places. Source and
// destination may be the same array.
TEST(PixelFormats, PaletteSwapExchangesBlueAndRedInPlace) {
    uint32_t entries[3] = {0x11223344u, 0x00FF0000u, 0xAB000001u};
    uint32_t copy[3];
    PaletteSwap(copy, entries, 3);
    EXPECT_EQ(copy[0], 0x11443322u);
    EXPECT_EQ(copy[1], 0x000000FFu);
    EXPECT_EQ(copy[2], 0xAB010000u);
    PaletteSwap(entries, entries, 3);
    EXPECT_EQ(std::memcmp(entries, copy, sizeof copy), 0);
    // A negative count must write nothing. Had the first entry been swapped again, it would be
    // 0x11223344.
    PaletteSwap(entries, copy, -1);
    EXPECT_EQ(entries[0], 0x11443322u);
}

// Only the fields the tests need are filled: the signature, then, from byte 14, the info header's
// size of 40, the width, height, plane count and bit count. A negative height keeps its two's
// complement bits through the cast.
SBmpHeader Header(int32_t width, int32_t height, uint16_t bits) {
    SBmpHeader header = {};
    header.bytes[0] = 'B';
    header.bytes[1] = 'M';
    WriteLE32(header.bytes + 14, 40);
    WriteLE32(header.bytes + 18, uint32_t(width));
    WriteLE32(header.bytes + 22, uint32_t(height));
    WriteLE16(header.bytes + 26, 1);
    WriteLE16(header.bytes + 28, bits);
    return header;
}

// The alpha flag chooses between the X and A variants at 16 and 32 bits; at 24 bits it changes
// nothing.
TEST(PixelFormats, SurfaceDescriptionFromBmpHeader) {
    struct Case {
        int32_t width, height;
        uint16_t bits;
        bool alpha;
        PixelFormat format;
        int32_t pitch;
    } cases[] = {
        {10, 5, 16, false, pfX1R5G5B5, 20}, {10, 5, 16, true, pfA1R5G5B5, 20}, {10, 5, 24, true, pfR8G8B8, 32},
        {10, 5, 4, false, pfP4, 8},         {3, -7, 32, false, pfX8R8G8B8, 12}, {3, 2, 32, true, pfA8R8G8B8, 12},
        {9, 1, 1, false, pfP1, 4},          {9, 1, 2, false, pfP2, 4},          {9, 1, 8, false, pfP8, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SSurfaceDesc desc = {};
        // The start value is not 0, so the check below proves that the call itself reported
        // success.
        int32_t error = -1;
        SBmpHeader header = Header(c.width, c.height, c.bits);
        BmpSurfaceDescCreate(&desc, &header, c.alpha, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(desc.format, c.format);
        EXPECT_EQ(desc.pitch, c.pitch);
        EXPECT_EQ(desc.width, c.width);
        EXPECT_EQ(desc.height, c.height); // a negative (top-down) height is kept as stored
        EXPECT_EQ(desc.orientation, -1);
    }
}

TEST(PixelFormats, UnsupportedBitCountLeavesTheOrientation) {
    SSurfaceDesc desc = {};
    // This starts at a value other than the -1 a successful call stores, so a write on the failing
    // path would show.
    desc.orientation = 1;
    int32_t error = 0;
    SBmpHeader header = Header(4, 4, 3);
    BmpSurfaceDescCreate(&desc, &header, 0, &error);
    EXPECT_EQ(error, 0x80003);
    EXPECT_EQ(desc.format, uint32_t(pfNone));
    EXPECT_EQ(desc.orientation, 1);
}

} // namespace
