// Compositing of 32-bit pixels: the gamma table, the blend-mode rows, the shape routines and the
// coverage mix, and the alpha blends side by side with pixman's OVER.
#include "bitmap/BmpBlendTables.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

class Blend : public StartedLibrary {};

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

TEST_F(Blend, GammaTable) {
    struct Case {
        int index, value;
    } cases[] = {{0, 0}, {1, 5}, {2, 9}, {64, 97}, {128, 157}, {192, 209}, {254, 254}, {255, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(BmpGammaTable[c.index], c.value) << c.index;
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(BmpGammaTable[i], BmpGammaTable[i - 1]) << i;
}

TEST_F(Blend, RowRoutinesOnTheirFixedExamples) {
    uint32_t d = 0xFF0000FFu, s = 0x80FF0000u;
    BmpBlend.rowAlpha(&d, &s, 1);
    EXPECT_EQ(d, 0xFF7F007Eu);

    d = 0x10203040u, s = 0x80FFFFFFu;
    BmpBlend.rowMaxAlpha(&d, &s, 1);
    EXPECT_EQ(d >> 24, 0x80u);

    d = 0x12345678u, s = 0xFFABCDEFu;
    BmpBlend.rowAlphaFactor(&d, &s, 1, 0);
    EXPECT_EQ(d, 0x12345678u);
    BmpBlend.rowAlphaFactor(&d, &s, 1, 255); // w = 65025: d.C = s.C 65025 >> 16
    EXPECT_EQ(d, 0x12000000u | ((0xABu * 65025 >> 16) << 16) | ((0xCDu * 65025 >> 16) << 8) | (0xEFu * 65025 >> 16));

    d = 0x7F806040u, s = 0x00FFFFFFu;
    BmpBlend.rowDisabled(&d, &s, 1);
    EXPECT_EQ(d, 0x7F000000u | ((0x80u * 255 >> 8) << 16) | ((0x60u * 255 >> 8) << 8) | (0x40u * 255 >> 8));

    // A colour of alpha 0 leaves the source scaled by 255/256 under d's alpha.
    d = 0x33000000u, s = 0xCC804020u;
    BmpBlend.rowColorize(&d, &s, 1, 0x00FFFFFFu);
    EXPECT_EQ(d, 0x337F3F1Fu);

    uint32_t row[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    const uint32_t masked[3] = {0x00FFFFFFu, 0x01000000u, 0xFF445566u};
    BmpBlend.rowMask(row, masked, 3);
    EXPECT_EQ(row[0], 0x11111111u);
    EXPECT_EQ(row[1], 0x01000000u);
    EXPECT_EQ(row[2], 0xFF445566u);

    uint32_t tinted[2] = {0x11111111u, 0x11111111u};
    const uint32_t shapes[2] = {0x00FFFFFFu, 0x80FFFFFFu};
    BmpBlend.rowColorizeMask(tinted, shapes, 2, 0xFF000000u); // opaque black: (255 x 0 + 0) >> 8
    EXPECT_EQ(tinted[0], 0x11111111u);
    EXPECT_EQ(tinted[1], 0x11000000u);
}

// The vector paths take 8 and 4 pixels at a time: every row length up to a few groups, with its
// tail, must give the one-pixel formula.
TEST_F(Blend, AlphaRowsOfEveryLengthMatchTheFormula) {
    std::mt19937 random(77);
    for (int32_t n = 0; n <= 37; ++n)
        for (bool maxAlpha : {false, true}) {
            std::vector<uint32_t> src(size_t(n) + 1), dst(size_t(n) + 1);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = random(), dst[i] = random();
            const std::vector<uint32_t> before = dst;
            (maxAlpha ? BmpBlend.rowMaxAlpha : BmpBlend.rowAlpha)(dst.data(), src.data(), n);
            for (int32_t i = 0; i <= n; ++i) {
                const uint32_t s = src[size_t(i)], d = before[size_t(i)], a = s >> 24;
                uint32_t expected = i == n ? d : (maxAlpha ? std::max(s >> 24, d >> 24) : d >> 24) << 24;
                for (int shift = 0; i < n && shift < 24; shift += 8)
                    expected |= ((((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a)) >> 8) << shift;
                ASSERT_EQ(dst[size_t(i)], expected) << "length " << n << " pixel " << i << " max " << maxAlpha;
            }
        }
}

TEST_F(Blend, DisabledGreysTheSourceByAQuarterOfItsAlpha) {
    uint32_t d = 0x40102030u, s = 0xFC306090u; // q = 63, grey = (0x30 + 0x60 + 0x90) x 63 / 3
    BmpBlend.rowDisabled(&d, &s, 1);
    uint32_t grey = (0x30 + 0x60 + 0x90) * 63 / 3;
    EXPECT_EQ(d, 0x40000000u | (((0x10 * 192 + grey) >> 8) << 16) | (((0x20 * 192 + grey) >> 8) << 8) |
                     ((0x30 * 192 + grey) >> 8));
}

TEST_F(Blend, ShapeRunsAndPixels) {
    uint32_t row[4] = {0x01020304u, 0x01020304u, 0x01020304u, 0x55555555u};
    BmpBlend.fillRow(row, 0xFF102030u, 3);
    EXPECT_EQ(row[0], 0xFF102030u); // opaque: stored exactly, alpha included
    EXPECT_EQ(row[2], 0xFF102030u);
    EXPECT_EQ(row[3], 0x55555555u);

    uint32_t column[6] = {0x80000000u, 0, 0x80000000u, 0, 0x80000000u, 0};
    BmpBlend.fillColumn(column, 0xFEFFFFFFu, 2, 2); // alpha 254 blends, keeping d's alpha: 255 x 254 >> 8
    EXPECT_EQ(column[0], 0x80FDFDFDu);
    EXPECT_EQ(column[1], 0u);
    EXPECT_EQ(column[2], 0x80FDFDFDu);
    EXPECT_EQ(column[4], 0x80000000u);

    uint32_t p = 0x20FFFFFFu;
    BmpBlend.pixel(&p, 0xFF000000u); // blends even when opaque: 255 x 0 >> 8, alpha kept
    EXPECT_EQ(p, 0x20000000u);

    p = 0x20FFFFFFu;
    BmpBlend.pixelCoverage(&p, 0xFF000000u, 0);
    EXPECT_EQ(p, 0x20000000u | ((255u * 65025 >> 16) * 0x010101u));
    p = 0x20000000u;
    BmpBlend.pixelCoverage(&p, 0xFFFFFFFFu, 255);
    EXPECT_EQ(p, 0x20000000u | ((255u * 65025 >> 16) * 0x010101u));
}

TEST_F(Blend, CoverageMix) {
    uint32_t colour = 0x12345678u;
    MixCoverageColors(0, colour, 0xFFFFFFFFu, 0);
    EXPECT_EQ(colour, 0u);

    // Half and half: ka = 128, kb = 127, weights 128 and 127 of 255.
    colour = 0xFF0000FFu;
    MixCoverageColors(0.5, colour, 0xFFFF0000u, 0.5);
    EXPECT_EQ(colour, 0xFE7F007Eu);

    // Only the second colour covers: wa = 255.
    colour = 0xFF00FF00u;
    MixCoverageColors(1, colour, 0x80402010u, 0);
    EXPECT_EQ(colour, (uint32_t(BmpGammaTable[0x80 * 255 >> 8]) << 24) | 0x3F1F0Fu);

    // Coverage beyond the pixel counts as the whole pixel.
    uint32_t beyond = 0xFF00FF00u;
    MixCoverageColors(7, beyond, 0x80402010u, -3);
    EXPECT_EQ(beyond, colour);
}

// pixman's composite of `src` through the a8 `mask` OVER the x8r8g8b8 `dst`: per channel
// s m / 255 + d (255 - m) / 255, each product rounded.
std::vector<uint32_t> PixmanOver(std::vector<uint32_t> dst, std::vector<uint32_t> src, const std::vector<uint8_t>& mask,
                                 int extraMask = 255) {
    int n = int(dst.size());
    int maskStride = (n + 3) & ~3;
    std::vector<uint8_t> maskBits(size_t(maskStride), 0);
    std::copy(mask.begin(), mask.end(), maskBits.begin());
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, 1, src.data(), n * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, n, 1, reinterpret_cast<uint32_t*>(maskBits.data()), maskStride);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, 1, dst.data(), n * 4);
    if (extraMask == 255) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, n, 1);
    } else {
        // A second opacity: the source is first taken IN its own mask, then OVER through the other.
        std::vector<uint32_t> in(size_t(n), 0);
        pixman_image_t* t = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, in.data(), n * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, s, m, t, 0, 0, 0, 0, 0, 0, n, 1);
        pixman_color_t k = {0, 0, 0, uint16_t(extraMask * 257)};
        pixman_image_t* solid = pixman_image_create_solid_fill(&k);
        pixman_image_composite32(PIXMAN_OP_OVER, t, solid, d, 0, 0, 0, 0, 0, 0, n, 1);
        pixman_image_unref(solid);
        pixman_image_unref(t);
    }
    pixman_image_unref(d);
    pixman_image_unref(m);
    pixman_image_unref(s);
    return dst;
}

void ExpectColoursNear(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, int tolerance) {
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int shift : {0, 8, 16}) {
            int diff = std::abs(int(Channel(ours[i], shift)) - int(Channel(theirs[i], shift)));
            worst = std::max(worst, diff);
            if (diff > tolerance)
                ADD_FAILURE() << "pixel " << i << " channel " << shift << ": " << std::hex << ours[i] << " vs "
                              << theirs[i];
        }
    EXPECT_LE(worst, tolerance);
}

struct RandomRows {
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> alpha;
    explicit RandomRows(int n, uint32_t seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < n; ++i) {
            dst.push_back(random());
            src.push_back(random());
            alpha.push_back(uint8_t(src.back() >> 24));
        }
        // The ends of the alpha range, where the >> 8 arithmetic falls furthest behind.
        src[0] |= 0xFF000000u, alpha[0] = 255;
        src[1] &= 0x00FFFFFFu, alpha[1] = 0;
    }
};

// Our blends divide by 256 where the exact blend divides by 255 and round down, so they land
// below the exact value E by less than E / 256 + 1 < 2; pixman rounds each product, within 1 of E.
// The two differ by at most 2.
constexpr int kOverTolerance = 2;
// With a second opacity the sums are divided by 65536 instead of 65025 (less than E / 128 + 1 < 3
// below E) and pixman rounds three products (within 1.5 of E).
constexpr int kOverFactorTolerance = 4;

TEST(BlendOracle, AlphaRowsAgreeWithPixmanOver) {
    RandomRows rows(4096, 104);
    std::vector<uint32_t> expected = PixmanOver(rows.dst, rows.src, rows.alpha);

    std::vector<uint32_t> ours = rows.dst;
    BlendRowAlpha(ours.data(), rows.src.data(), int32_t(ours.size()));
    ExpectColoursNear(ours, expected, kOverTolerance);

    std::vector<uint32_t> maxAlpha = rows.dst;
    BlendRowMaxAlpha(maxAlpha.data(), rows.src.data(), int32_t(maxAlpha.size()));
    ExpectColoursNear(maxAlpha, expected, kOverTolerance);
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(maxAlpha[i] >> 24, std::max(rows.dst[i] >> 24, rows.src[i] >> 24));
}

TEST(BlendOracle, AlphaFactorAgreesWithPixmanOverTwoOpacities) {
    RandomRows rows(4096, 105);
    for (uint32_t k : {0u, 1u, 77u, 128u, 254u, 255u}) {
        SCOPED_TRACE(k);
        std::vector<uint32_t> ours = rows.dst;
        BlendRowAlphaFactor(ours.data(), rows.src.data(), int32_t(ours.size()), k);
        ExpectColoursNear(ours, PixmanOver(rows.dst, rows.src, rows.alpha, int(k)), kOverFactorTolerance);
    }
}

TEST(BlendOracle, SolidColoursAgreeWithPixmanOver) {
    RandomRows rows(1024, 106);
    std::mt19937 random(7);
    for (int round = 0; round < 16; ++round) {
        uint32_t colour = random();
        if (round == 0)
            colour |= 0xFF000000u;
        std::vector<uint32_t> solid(rows.dst.size(), colour);
        std::vector<uint8_t> alpha(rows.dst.size(), uint8_t(colour >> 24));
        std::vector<uint32_t> expected = PixmanOver(rows.dst, solid, alpha);

        std::vector<uint32_t> filled = rows.dst;
        FillRowBlend(filled.data(), colour, int32_t(filled.size()));
        std::vector<uint32_t> pixels = rows.dst;
        for (uint32_t& p : pixels)
            BlendPixel(&p, colour);
        ExpectColoursNear(pixels, expected, kOverTolerance);
        if (colour >> 24 == 255)
            EXPECT_EQ(filled, solid); // an opaque run is stored, not blended
        else
            ExpectColoursNear(filled, expected, kOverTolerance);

        uint32_t coverage = random() & 0xFF;
        std::vector<uint32_t> covered = rows.dst;
        for (uint32_t& p : covered)
            BlendPixelCoverage(&p, colour, coverage);
        ExpectColoursNear(covered, PixmanOver(rows.dst, solid, alpha, int(coverage)), kOverFactorTolerance);
    }
}

} // namespace
