// The tile palette codec: the format's worked examples byte for byte, round trips over many kinds
// of tile, and damaged tiles.
#include "charts/RVK2TileCodec.h"
#include "support/StartedLibrary.h"

#include <random>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

struct Encoded {
    std::vector<uint8_t> bytes;
    uint32_t colour = 0, alpha = 0;
};

Encoded Encode(const Pixels& p, int32_t w, int32_t h, RVK2TileForm form = RVK2TileForm::Chosen) {
    Encoded e;
    e.bytes.resize(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    RVK2TileEncodeForm(p.data(), w, h, e.bytes.data(), &e.colour, &e.alpha, form);
    e.bytes.resize(e.colour + e.alpha);
    return e;
}

uint16_t Word(const Encoded& e, uint32_t offset) { return uint16_t(e.bytes[offset] | e.bytes[offset + 1] << 8); }

class TileCodec : public StartedLibrary {
protected:
    // Decodes into a w x h image with the given pitch and checks every pixel against the source:
    // the exact colour, and alpha 255 or 0 by the source's alpha.
    void RoundTrip(const Pixels& source, int32_t w, int32_t h, const Encoded& e, int32_t pitch) {
        std::vector<uint32_t> out(size_t(pitch / 4) * size_t(h), 0x12345678);
        bool transparent, opaque;
        uint32_t colourBytes = 0;
        ASSERT_EQ(RVK2TileDecodeTile(out.data(), w, h, pitch, &transparent, &opaque, &colourBytes, e.bytes.data(),
                                     uint32_t(e.bytes.size()), true),
                  0);
        EXPECT_EQ(colourBytes, e.colour);
        bool anyOpaque = false, anyTransparent = false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t s = source[size_t(y * w + x)];
                const uint32_t expected = (s & 0xFFFFFF) | ((s >> 24) ? 0xFF000000 : 0);
                ASSERT_EQ(out[size_t(y * (pitch / 4) + x)], expected) << x << ", " << y;
                (s >> 24 ? anyOpaque : anyTransparent) = true;
            }
        if (w == 256 && h == 256) {
            EXPECT_EQ(opaque, !anyTransparent);
            EXPECT_EQ(transparent, !anyOpaque);
        }
        for (int32_t y = 0; y < h && pitch > w * 4; ++y) // bytes between rows are left alone
            EXPECT_EQ(out[size_t(y * (pitch / 4) + w)], 0x12345678u);
    }
};

TEST_F(TileCodec, OneColourTileTakesTheGlobalForm) {
    const Pixels p(kRVK2TilePixels, 0xFF102030);
    const Encoded e = Encode(p, 256, 256);
    ASSERT_EQ(e.colour, 293u);
    EXPECT_EQ(Word(e, 0), 1); // N
    EXPECT_EQ(e.bytes[2], 0x30);
    EXPECT_EQ(e.bytes[3], 0x20);
    EXPECT_EQ(e.bytes[4], 0x10);
    // 256 blocks of mode 0 (8 bits) and index 0 (1 bit): zero bits throughout.
    for (uint32_t i = 5; i < 293; ++i)
        ASSERT_EQ(e.bytes[i], 0) << i;
    ASSERT_EQ(e.alpha, 6u);
    EXPECT_EQ(Word(e, 293), 0xFFFF);
    EXPECT_EQ(Word(e, 295), 0xFFFF);
    EXPECT_EQ(Word(e, 297), 0x8002);
    RoundTrip(p, 256, 256, e, 1024);
}

TEST_F(TileCodec, FullyTransparentTile) {
    const Pixels p(kRVK2TilePixels, 0x00ABCDEF);
    const Encoded e = Encode(p, 256, 256);
    ASSERT_EQ(e.alpha, 6u);
    EXPECT_EQ(Word(e, e.colour), 0x7FFF);
    EXPECT_EQ(Word(e, e.colour + 2), 0x7FFF);
    EXPECT_EQ(Word(e, e.colour + 4), 0x0002);
    Pixels out(kRVK2TilePixels);
    bool transparent = false, opaque = true;
    uint32_t colourBytes;
    ASSERT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, e.bytes.data(),
                                 uint32_t(e.bytes.size()), true),
              0);
    EXPECT_TRUE(transparent);
    EXPECT_FALSE(opaque);
    EXPECT_EQ(out[0], 0x00ABCDEFu);
}

TEST_F(TileCodec, RepeatAndLiteralRunBlockIsAThirteenByteRecord) {
    // Every block: 255 pixels of A, then one of B. Per block: repeat run (1, 254, A) and literal run
    // (0, 0, B) in 66 bits, 3 words after the mode byte 254.
    Pixels p(kRVK2TilePixels, 0xFF112233);
    for (int32_t by = 0; by < 16; ++by)
        for (int32_t bx = 0; bx < 16; ++bx)
            p[size_t((by * 16 + 15) * 256 + bx * 16 + 15)] = 0xFF445566;
    const Encoded e = Encode(p, 256, 256, RVK2TileForm::PerBlock);
    ASSERT_EQ(e.colour, 2u + 256 * 13);
    const std::vector<uint8_t> record = {0xFE, 0xFD, 0x67, 0x44, 0x22, 0x00, 0x98, 0x55, 0x11, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(e.bytes.begin() + 2, e.bytes.begin() + 15), record);
    RoundTrip(p, 256, 256, e, 1024);
    // Two colours in long runs are cheaper with the global palette, which the encoder picks itself.
    const Encoded chosen = Encode(p, 256, 256);
    EXPECT_EQ(Word(chosen, 0), 2);
    EXPECT_LT(chosen.colour, e.colour);
    RoundTrip(p, 256, 256, chosen, 1024);
}

TEST_F(TileCodec, AllDifferentColoursTakeTheLargestRecords) {
    Pixels p(kRVK2TilePixels);
    for (uint32_t i = 0; i < p.size(); ++i)
        p[i] = 0xFF000000 | (i * 2654435761u & 0xFFFFFF); // 65,536 distinct colours
    const Encoded e = Encode(p, 256, 256);
    EXPECT_EQ(Word(e, 0), 0); // no 16-bit count can hold 65,536 colours
    // By the size estimates a block of 256 colours is one literal run (RB = 770 <= 776, below PB), which
    // takes 1 + 193 words = 773 bytes: more than the 769 of a raw block.
    EXPECT_EQ(e.bytes[2], 254);
    EXPECT_EQ(e.colour, 2u + 256 * 773);
    EXPECT_LE(e.colour, kRVK2MaxColourBytes);
    RoundTrip(p, 256, 256, e, 1024);
}

TEST_F(TileCodec, OddSizesArePaddedWithoutNewColours) {
    std::mt19937 random(3);
    Pixels p(100 * 50);
    for (uint32_t& px : p)
        px = 0xFF000000 | (random() % 7) * 0x010203;
    const Encoded e = Encode(p, 100, 50);
    EXPECT_EQ(Word(e, 0), 7); // the source's seven colours, padding included
    RoundTrip(p, 100, 50, e, 100 * 4);
    RoundTrip(p, 100, 50, e, 100 * 4 + 12);
}

TEST_F(TileCodec, RandomRoundTrips) {
    std::mt19937 random(21);
    struct Case {
        int32_t w, h;
        uint32_t colours; // 0: every pixel its own random colour
        uint32_t meanRun;
    };
    const Case cases[] = {{256, 256, 2, 40},  {256, 256, 16, 3},  {256, 256, 200, 1}, {256, 256, 3000, 2},
                          {256, 256, 0, 1},   {100, 50, 5, 10},   {1, 1, 1, 1},       {255, 256, 40, 6},
                          {256, 17, 70000, 1}, {33, 200, 254, 1}};
    for (const Case& c : cases) {
        std::vector<uint32_t> palette(c.colours ? c.colours : 1);
        for (uint32_t& colour : palette)
            colour = random() & 0xFFFFFF;
        Pixels p(size_t(c.w) * size_t(c.h));
        for (size_t i = 0; i < p.size();) {
            const uint32_t colour = c.colours ? palette[random() % c.colours] : random() & 0xFFFFFF;
            for (uint32_t n = 1 + random() % (2 * c.meanRun); n && i < p.size(); --n, ++i)
                p[i] = colour | ((random() % 5) ? 0xFF000000 : 0); // 1-bit alpha, alpha values other than 255
        }
        for (RVK2TileForm form : {RVK2TileForm::Chosen, RVK2TileForm::PerBlock, RVK2TileForm::GlobalPalette}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " colours " << c.colours << " form " << int(form));
            const Encoded e = Encode(p, c.w, c.h, form);
            RoundTrip(p, c.w, c.h, e, c.w * 4 + 4 * (c.w % 3));
        }
    }
}

TEST_F(TileCodec, DecodingWithoutAlphaMakesEveryPixelOpaque) {
    Pixels p(kRVK2TilePixels, 0x00000001);
    const Encoded e = Encode(p, 256, 256);
    Pixels out(kRVK2TilePixels);
    bool transparent = true, opaque = false;
    uint32_t colourBytes;
    ASSERT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, e.bytes.data(),
                                 e.colour, false),
              0);
    EXPECT_TRUE(opaque);
    EXPECT_FALSE(transparent);
    EXPECT_EQ(out[77], 0xFF000001u);
}

TEST_F(TileCodec, DamagedTilesAreRefused) {
    std::mt19937 random(9);
    Pixels p(kRVK2TilePixels);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = 0xFF000000 | (random() % 40) * 0x030507;
    Pixels out(kRVK2TilePixels);
    bool transparent, opaque;
    uint32_t colourBytes;
    for (RVK2TileForm form : {RVK2TileForm::PerBlock, RVK2TileForm::GlobalPalette}) {
        const Encoded e = Encode(p, 256, 256, form);
        // Every truncation fails cleanly (a separate block, so that an overread would be caught).
        for (uint32_t n = 0; n < e.bytes.size(); n += 1 + n / 64) {
            std::vector<uint8_t> cut(e.bytes.begin(), e.bytes.begin() + n);
            EXPECT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, cut.data(),
                                         n, true),
                      0x1001f)
                << n;
        }
    }
    // A global index past the palette: N = 1, G = 1, block 0 mode 0 with index 1.
    const std::vector<uint8_t> badIndex = {1, 0, 1, 2, 3, 0x00, 0x01, 0, 0};
    EXPECT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, badIndex.data(),
                                 uint32_t(badIndex.size()), false),
              0x1001f);
    // A run of 256 pixels after one pixel: passes the block's end (per-block form, mode 254).
    const std::vector<uint8_t> longRun = {0, 0, 254, 0x01, 0, 0, 0, 0xFF, 0x07, 0, 0, 0, 0, 0};
    EXPECT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, longRun.data(),
                                 uint32_t(longRun.size()), false),
              0x1001f);
    // Alpha words that cover more than the tile, and a zero-length run.
    Encoded ok = Encode(Pixels(kRVK2TilePixels, 0xFF000000), 256, 256);
    for (uint16_t word : {uint16_t(0x7FFF), uint16_t(0x0000), uint16_t(0x8000)}) {
        std::vector<uint8_t> bytes(ok.bytes.begin(), ok.bytes.begin() + ok.colour);
        for (int i = 0; i < 3; ++i)
            bytes.push_back(uint8_t(word)), bytes.push_back(uint8_t(word >> 8));
        EXPECT_EQ(RVK2TileDecodeTile(out.data(), 256, 256, 1024, &transparent, &opaque, &colourBytes, bytes.data(),
                                     uint32_t(bytes.size()), true),
                  0x1001f)
            << word;
    }
    // A destination the decoder cannot fill.
    EXPECT_EQ(RVK2TileDecodeTile(out.data(), 257, 1, 2000, &transparent, &opaque, &colourBytes, ok.bytes.data(),
                                 uint32_t(ok.bytes.size()), true),
              0x1001f);
    EXPECT_EQ(RVK2TileDecodeTile(out.data(), 10, 10, 36, &transparent, &opaque, &colourBytes, ok.bytes.data(),
                                 uint32_t(ok.bytes.size()), true),
              0x1001f);
}

} // namespace
