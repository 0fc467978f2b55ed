// 32-bit bitmaps: Draw in the eight modes against per-pixel formulas (same size, stretched, clipped
// at every edge), DrawTransform, the whole-bitmap operations, loading by extension, and random
// arguments that must never write outside the pixels.
#include "bitmap/Bmp32.h"

#include "support/TempFolder.h"

#include "bitmap/BmpFile.h"
#include "foundation/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// LoadByExtension is the only test here that uses the `temp` folder inherited from FileTest; the
// others work in memory.
class Bitmaps : public FileTest {};

uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// The blend formulas written channel by channel, apart from the row routines.
uint32_t Expected(int32_t mode, uint32_t d, uint32_t s, uint32_t param) {
    const uint32_t sa = s >> 24;
    // The two weights add up to 255 but the shift divides by 256, so results land slightly low:
    // top 200, bottom 100, weight 128 gives (25600 + 12700) >> 8 = 149. Even at weight 0 a bottom
    // channel of 255 becomes 254. The top byte stays 0 so that each caller can OR in the alpha it
    // wants.
    auto mix = [&](uint32_t top, uint32_t bottom, uint32_t weight) {
        uint32_t out = 0;
        for (int sh : {0, 8, 16})
            out |= ((Ch(top, sh) * weight + Ch(bottom, sh) * (255 - weight)) >> 8) << sh;
        return out;
    };
    switch (mode) {
    case bmBlendCopy: return s;
    case bmBlendMask: return sa ? s : d;
    case bmBlendAlpha: return (d & 0xFF000000u) | mix(s, d, sa);
    case bmBlendMaxAlpha: return (std::max(sa, d >> 24) << 24) | mix(s, d, sa);
    case bmBlendAlphaFactor: {
        // The factor is the low byte of param. The weight runs to 255 x 255 = 65025 and the sum is
        // shifted by 16, so with source alpha 255 and factor 0x9A (154) a channel of 255 over 0
        // gives 255 x 39270 >> 16 = 152.
        const uint32_t k = param & 0xFF, w = sa * k;
        // A zero factor must return the destination exactly; the formula below would turn 255 into
        // 255 x 65025 >> 16 = 253. A transparent source pixel with a nonzero factor does go
        // through it and darkens that way.
        if (k == 0)
            return d;
        uint32_t out = d & 0xFF000000u;
        for (int sh : {0, 8, 16})
            out |= ((Ch(s, sh) * w + Ch(d, sh) * (65025 - w)) >> 16) << sh;
        return out;
    }
    case bmBlendDisabled: {
        // A quarter of the source alpha, 0 to 63, weights the mean of the three source channels.
        // Source channels 30, 60, 90 at alpha 255 give q = 63 and grey = 180 x 63 / 3 = 3780, so a
        // destination channel of 100 becomes (100 x 192 + 3780) >> 8 = 89.
        const uint32_t q = sa >> 2, grey = (Ch(s, 0) + Ch(s, 8) + Ch(s, 16)) * q / 3;
        uint32_t out = d & 0xFF000000u;
        for (int sh : {0, 8, 16})
            out |= ((Ch(d, sh) * (255 - q) + grey) >> 8) << sh;
        return out;
    }
    // Here param carries the tint in its low 24 bits and the tint's weight in its top byte. The
    // destination contributes only its alpha, and the source alpha plays no part. With 0x80336699
    // a source blue of 0 becomes 0x99 x 128 >> 8 = 76.
    case bmBlendColorize: return (d & 0xFF000000u) | mix(param, s, param >> 24);
    case bmBlendColorizeMask: return sa ? (d & 0xFF000000u) | mix(param, s, param >> 24) : d;
    // Eight cases stand against the nine codes 0 to 8 that the comparison loop runs through, so a
    // code without a formula is tested too and must leave the destination unchanged.
    default: return d;
    }
}

void Randomize(CBmp32& bmp, std::mt19937& random) {
    for (int32_t i = 0; i < bmp.GetWidth() * bmp.GetHeight(); ++i) {
        uint32_t p = random();
        // Random alpha is zero only about once in 256 pixels, so a small bitmap might hold none.
        // Clearing indices 0, 7, 14 and so on gives the 12x9 source at least 16 transparent
        // pixels.
        if (i % 7 == 0)
            p &= 0x00FFFFFFu; // transparent pixels for the mask modes
        bmp.GetPixels()[i] = p;
    }
}

// Each mode and rectangle pair draws onto fresh random pixels, and then every destination pixel is
// checked, including those outside the rectangle, which must keep their old value. The seed is
// fixed, so a failure repeats with the same pixels.
TEST_F(Bitmaps, DrawInEveryModeMatchesThePixelFormulas) {
    std::mt19937 random(1031);
    CBmp32 src(12, 9, false), dst(16, 11, false);
    Randomize(src, random);
    // Same size; 2x and 3x stretched; halved; and each hanging over one edge of the destination.
    struct Case {
        // Coordinates count from pixel centres: pixel n covers n - 0.5 to n + 0.5, and a whole
        // bitmap of width w runs from -0.5 to w - 0.5. The first destination, 1.5 to 13.5, is
        // therefore exactly pixels 2 to 13.
        SRectD dstRect, srcRect;
    } cases[] = {
        {{1.5, 0.5, 13.5, 9.5}, {-0.5, -0.5, 11.5, 8.5}},
        {{-0.5, -0.5, 15.5, 9.5}, {1.5, 2.5, 9.5, 7.5}},
        {{-0.5, -0.5, 8.5, 5.5}, {-0.5, -0.5, 2.5, 1.5}},
        {{2.5, 2.5, 8.5, 6.5}, {-0.5, -0.5, 11.5, 7.5}},
        {{-6.5, 1.5, 5.5, 10.5}, {-0.5, -0.5, 11.5, 8.5}},
        {{10.5, -4.5, 22.5, 4.5}, {-0.5, -0.5, 11.5, 8.5}},
        {{3.5, 7.5, 15.5, 16.5}, {-0.5, -0.5, 11.5, 8.5}},
    };
    for (int32_t mode = 0; mode <= 8; ++mode) {
        for (const Case& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " to " + std::to_string(c.dstRect.x0) + "," +
                         std::to_string(c.dstRect.y0));
            Randomize(dst, random);
            // The blend formulas need the destination as it was before Draw, so it is copied
            // first; CopyFrom gives the 1x1 bitmap the size of its source.
            CBmp32 before(1, 1, false);
            before.CopyFrom(&dst);
            const uint32_t param = mode == bmBlendAlphaFactor ? 0x9Au : 0x80336699u;
            src.Draw(&dst, c.dstRect, c.srcRect, mode, param);
            // Source pixel of destination pixel (x, y): the rectangles map linearly, centres sampled.
            const double sx = (c.srcRect.x1 - c.srcRect.x0) / (c.dstRect.x1 - c.dstRect.x0);
            const double sy = (c.srcRect.y1 - c.srcRect.y0) / (c.dstRect.y1 - c.dstRect.y0);
            for (int32_t y = 0; y < dst.GetHeight(); ++y)
                for (int32_t x = 0; x < dst.GetWidth(); ++x) {
                    const uint32_t d = before.GetScanLine(y)[x];
                    uint32_t expected = d;
                    // A pixel counts only when its whole cell lies in the rectangle. Clipping
                    // needs no code of its own here, since x and y only visit pixels that exist.
                    const bool inside = x - 0.5 >= c.dstRect.x0 && x + 0.5 <= c.dstRect.x1 &&
                                        y - 0.5 >= c.dstRect.y0 && y + 0.5 <= c.dstRect.y1;
                    if (inside) {
                        // The left edge of the destination pixel is mapped, and adding 0.5 turns
                        // the result into a pixel index. In the 2x case (source from 1.5, sx =
                        // 0.5) x = 2 gives 3.0 and x = 3 gives 3.5, both source column 3; in the
                        // halved case columns 0, 2, 4 and so on are taken. The 1e-9 stops an
                        // inexact step such as 3/9 from falling just below a whole number.
                        const int32_t u = int32_t(std::floor(c.srcRect.x0 + 0.5 + (x - 0.5 - c.dstRect.x0) * sx + 1e-9));
                        const int32_t v = int32_t(std::floor(c.srcRect.y0 + 0.5 + (y - 0.5 - c.dstRect.y0) * sy + 1e-9));
                        expected = Expected(mode, d, src.GetScanLine(v)[u], param);
                    }
                    ASSERT_EQ(dst.GetScanLine(y)[x], expected) << x << "," << y;
                }
        }
    }
}

TEST_F(Bitmaps, DrawFixedExamples) {
    CBmp32 two(2, 2, false), four(4, 4, false);
    const uint32_t colours[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    std::copy(colours, colours + 4, two.GetPixels());
    four.Fill(0);
    // Each source pixel must fill a 2x2 block: destination (3, 1) reads index (1 / 2) x 2 + 3 / 2
    // = 1, the second colour.
    two.Draw(&four, {-0.5, -0.5, 3.5, 3.5}, {-0.5, -0.5, 1.5, 1.5}, bmBlendCopy, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(four.GetScanLine(y)[x], colours[(y / 2) * 2 + x / 2]) << x << "," << y;

    // Alpha 255 over anything: (s x 255) >> 8 = 254 for a channel of 255, destination alpha kept.
    CBmp32 white(1, 1, false), target(1, 1, false);
    white.Fill(0xFFFFFFFFu);
    target.Fill(0x10000000u);
    white.Draw(&target, {-0.5, -0.5, 0.5, 0.5}, {-0.5, -0.5, 0.5, 0.5}, bmBlendAlpha, 0);
    EXPECT_EQ(target.GetPixels()[0], 0x10FEFEFEu);
    // Max alpha: 100 over 200 keeps 200, over 50 gives 100.
    white.Fill(0x64FFFFFFu);
    for (auto [before, after] : {std::pair{0xC8000000u, 0xC8u}, {0x32000000u, 0x64u}}) {
        target.Fill(before);
        white.Draw(&target, {-0.5, -0.5, 0.5, 0.5}, {-0.5, -0.5, 0.5, 0.5}, bmBlendMaxAlpha, 0);
        EXPECT_EQ(target.GetPixels()[0] >> 24, after);
    }
}

TEST_F(Bitmaps, DrawFailuresNameTheirArguments) {
    // A bitmap whose rows cannot be gathered: the heap is made to fail inside the stretch path.
    CBmp32 src(4, 4, false), dst(8, 8, false);
    src.Fill(0xFF00FF00u);
    // Armed only after both bitmaps have their memory, so the failing allocation is one made
    // inside Draw. The sizes must differ, because it is the stretch that allocates.
    MemMgrFailNextAllocations(1);
    try {
        src.Draw(&dst, {-0.5, -0.5, 7.5, 7.5}, {-0.5, -0.5, 3.5, 3.5}, bmBlendAlpha, 0xABCu);
        ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
        // The message lists source size, destination size, both rectangles, the mode as a number
        // and param in hexadecimal after a dollar sign.
        EXPECT_EQ(std::u16string(e.GetMessage()),
                  u"CBmp32::Draw((4x4), (8x8), (-0.5000000000000000, -0.5000000000000000, 7.5000000000000000, "
                  u"7.5000000000000000), (-0.5000000000000000, -0.5000000000000000, 3.5000000000000000, "
                  u"3.5000000000000000), 2, $abc)");
    }
    // Clears any failure still pending, which would otherwise strike an unrelated allocation later
    // in the run.
    MemMgrFailNextAllocations(0);
}

TEST_F(Bitmaps, DrawTransformMapsTheQuadrilateral) {
    std::mt19937 random(7);
    CBmp32 src(9, 6, false), dst(9, 6, false), copy(9, 6, false);
    Randomize(src, random);
    const double w = 9, h = 6;
    // The whole picture onto an equal bitmap: a copy.
    dst.Fill(0);
    // The four points say where the picture's top left, top right, bottom right and bottom left
    // corners land, in that order. They use the same half-pixel edges as Draw, so -0.5 to w - 0.5
    // covers the bitmap exactly.
    src.DrawTransform(&dst, {0, 0, 9, 6}, {-0.5, -0.5}, {w - 0.5, -0.5}, {w - 0.5, h - 0.5}, {-0.5, h - 0.5},
                      bmBlendCopy, 0);
    EXPECT_TRUE(dst.IsEqual(&src));
    // Corners swapped left for right: the mirror image.
    copy.CopyFrom(&src);
    copy.FlipHorizontal();
    src.DrawTransform(&dst, {0, 0, 9, 6}, {w - 0.5, -0.5}, {-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5},
                      bmBlendCopy, 0);
    EXPECT_TRUE(dst.IsEqual(&copy));
    // A half turn about the centre through DrawRotated: rows and columns reversed.
    copy.FlipVertical();
    // The position is in pixel-centre coordinates, where the middle of a 9x6 bitmap is (4, 2.5);
    // the pivot is measured from the picture's edge, where the same point is (4.5, 3). `copy` was
    // already mirrored left to right, so the vertical flip above completes the half turn.
    src.DrawRotated(&dst, {4, 2.5}, {0, 0, 9, 6}, {4.5, 3}, float(M_PI), {1, 1}, bmBlendCopy, 0);
    int32_t differences = 0;
    for (int32_t i = 0; i < 9 * 6; ++i)
        differences += dst.GetPixels()[i] != copy.GetPixels()[i];
    EXPECT_LE(differences, 9 + 6); // an edge row or column may fall one pixel off by the 1/1024 rounding

    // Rows wider than the column strips the walk is cut into: still a copy and a mirror image.
    CBmp32 wide(700, 3, false), wideOut(700, 3, false), wideMirror(700, 3, false);
    Randomize(wide, random);
    wide.DrawTransform(&wideOut, {0, 0, 700, 3}, {-0.5, -0.5}, {699.5, -0.5}, {699.5, 2.5}, {-0.5, 2.5}, bmBlendCopy,
                       0);
    EXPECT_TRUE(wideOut.IsEqual(&wide));
    wideMirror.CopyFrom(&wide);
    wideMirror.FlipHorizontal();
    wide.DrawTransform(&wideOut, {0, 0, 700, 3}, {699.5, -0.5}, {-0.5, -0.5}, {-0.5, 2.5}, {699.5, 2.5}, bmBlendCopy,
                       0);
    EXPECT_TRUE(wideOut.IsEqual(&wideMirror));

    // Draw supports these two modes but DrawTransform refuses them by exception, so a caller
    // cannot switch freely between the two methods.
    for (auto [mode, text] : {std::pair{3, u"CBmp32::DrawTransform: bmBlendMaxAlpha not implemented"},
                              {5, u"CBmp32::DrawTransform: bmBlendDisabled not implemented"}}) {
        try {
            src.DrawTransform(&dst, {0, 0, 9, 6}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, mode, 0);
            ADD_FAILURE() << "no exception";
        } catch (const CException& e) {
            EXPECT_EQ(std::u16string(e.GetMessage()), text);
        }
    }
}

TEST_F(Bitmaps, RandomArgumentsNeverWriteOutsideThePixels) {
    // Every bitmap's pixels are an exactly sized heap block: the sanitizer sees any stray access.
    std::mt19937 random(4242);
    // Besides NaN and the infinities, these include values far beyond int32_t and 2147483648, the
    // first whole number above INT32_MAX, where a careless conversion to integer goes wrong.
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2147483648.0, -0.5};
    auto coordinate = [&](int32_t size) {
        // One call in six takes a special value and one a multiple of 1/16 up to about 134 million
        // in size. The other four stay near the bitmaps: for size 20, from -15 to just under 25.
        switch (random() % 6) {
        case 0: return specials[random() % 7];
        case 1: return double(int32_t(random())) / 16;
        default: return (double(random() % 4000) / 100.0) - 10 - (size / 4);
        }
    };
    CBmp32 a(13, 7, false), b(5, 17, false), empty(0, 0, false);
    a.Fill(0x80FF0000u);
    b.Fill(0x8000FF00u);
    for (int round = 0; round < 4000; ++round) {
        CBmp32& src = round % 3 ? a : b;
        // Odd rounds call Draw onto b and even rounds DrawTransform onto a, with the empty bitmap
        // as target every fifth round. Source and target are often the same object, as in round 2
        // (a onto a) and round 3 (b onto b).
        CBmp32& dst = round % 5 == 0 ? empty : round % 2 ? b : a;
        const int32_t mode = int32_t(random() % 10) - 1;
        if (round % 2) {
            SRectD d = {coordinate(20), coordinate(20), coordinate(20), coordinate(20)};
            SRectD s = {coordinate(20), coordinate(20), coordinate(20), coordinate(20)};
            src.Draw(&dst, d, s, mode, random());
        } else {
            // Corners are drawn independently, so the source rectangle may be inverted, empty or
            // wholly outside the bitmap. The extreme one below has a width that does not fit in
            // int32_t.
            RECT r = {int32_t(random() % 40) - 20, int32_t(random() % 40) - 20, int32_t(random() % 40) - 20,
                      int32_t(random() % 40) - 20};
            if (round % 7 == 0)
                r = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
            SDouble2 p[4];
            for (SDouble2& q : p)
                q = {coordinate(20), coordinate(20)};
            // DrawTransform throws for these two modes, and an exception here would end the test
            // before the remaining rounds.
            if (mode == bmBlendMaxAlpha || mode == bmBlendDisabled)
                continue;
            src.DrawTransform(&dst, r, p[0], p[1], p[2], p[3], mode, random());
        }
    }
    EXPECT_EQ(empty.GetWidth(), 0);
}

TEST_F(Bitmaps, WholeBitmapOperations) {
    CBmp32 bmp(3, 2, false);
    bmp.Fill(0x12345678u);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bmp.GetPixels()[i], 0x12345678u);
    const uint32_t pattern[6] = {1, 2, 3, 4, 5, 6};
    std::copy(pattern, pattern + 6, bmp.GetPixels());
    bmp.FlipHorizontal();
    EXPECT_EQ(std::vector<uint32_t>(bmp.GetPixels(), bmp.GetPixels() + 6), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));
    bmp.FlipVertical();
    EXPECT_EQ(std::vector<uint32_t>(bmp.GetPixels(), bmp.GetPixels() + 6), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));

    bmp.GetPixels()[0] = 0x11FF00FFu;
    bmp.GetPixels()[1] = 0x2200FF00u;
    // Pixels whose colour matches the key get the first alpha and the others the second. The key
    // is compared without alpha: the first pixel matches although its top byte is 0x11 and the
    // key's is 0.
    bmp.SetAlphaByColorKey(0, 255, 0x00FF00FF);
    EXPECT_EQ(bmp.GetPixels()[0], 0x00FF00FFu);
    EXPECT_EQ(bmp.GetPixels()[1], 0xFF00FF00u);
    bmp.SetAlpha(0x40);
    EXPECT_EQ(bmp.GetPixels()[1], 0x4000FF00u);

    CBmp32 other(2, 3, false), same(1, 1, false);
    EXPECT_FALSE(bmp.IsEqual(&other));
    same.CopyFrom(&bmp);
    EXPECT_TRUE(bmp.IsEqual(&same));

    // The rectangle overhangs the 3x2 bitmap and is cut to columns 0 and 1 of row 1. Clearing all
    // alpha between backup and restore shows the extent: row 1 gets 0x40 back while row 0 stays 0.
    RECT r = {-5, 1, 2, 9};
    uint8_t* backup = bmp.AlphaBackup(r);
    bmp.SetAlpha(0);
    bmp.AlphaRestore(r, backup);
    EXPECT_EQ(bmp.GetScanLine(1)[1] >> 24, 0x40u);
    EXPECT_EQ(bmp.GetScanLine(0)[1] >> 24, 0u);

    CBmp32 big(200, 100, false), scaled(1, 1, false);
    big.Fill(0xFF808080u);
    // The proportions are kept, so the requested 50x20 is not taken literally: the width ratio
    // 50/200 = 1/4 also sets the height, 100/4 = 25.
    scaled.CopyFromScaled(&big, 50, 20);
    EXPECT_EQ(scaled.GetWidth(), 50);
    EXPECT_EQ(scaled.GetHeight(), 25);
    EXPECT_EQ(scaled.GetScanLine(24)[49], 0xFF808080u);

    // A zero in one dimension empties the bitmap, so the height reads 0 and not 5.
    bmp.SetSize(0, 5);
    EXPECT_EQ(bmp.GetWidth(), 0);
    EXPECT_EQ(bmp.GetHeight(), 0);
    CBmp32 one(1, 1, false);
    EXPECT_EQ(one.GetPitch(), 4);
    EXPECT_EQ(one.halfDiagonal, std::sqrt(0.5));
    SRectD rd;
    CBmp32 four(4, 3, false);
    four.GetRectD(rd);
    EXPECT_EQ(rd.x1, 3.5);
    EXPECT_EQ(rd.y1, 2.5);
    // Twelve pixels of four bytes make 48, and four pointers' worth is added: 80 in all with
    // 8-byte pointers.
    EXPECT_EQ(four.GetDataSize(false), 48u + 4u * uint32_t(sizeof(void*)));
}

TEST_F(Bitmaps, ScaleDownSizes) {
    CBmp32 src(10, 7, false), dest(1, 1, false);
    src.Fill(0xFF204060u);
    // With the last argument false, leftover columns and rows are dropped: 10x7 by 3 gives 3x2.
    // With true they count as partial cells, so 5x3 by 2 rounds up to 3x2.
    src.ScaleDown(&dest, 3, false);
    EXPECT_EQ(dest.GetWidth(), 3);
    EXPECT_EQ(dest.GetHeight(), 2);
    EXPECT_EQ(dest.GetPixels()[5], 0xFF204060u);
    CBmp32 odd(5, 3, false);
    odd.Fill(0xFF204060u);
    odd.ScaleDown(&dest, 2, true);
    EXPECT_EQ(dest.GetWidth(), 3);
    EXPECT_EQ(dest.GetHeight(), 2);
    EXPECT_EQ(dest.GetScanLine(1)[2], 0x3F204060u); // the corner keeps its colour, alpha / 4
    // The partial column and row exist only for factor 2: other factors refuse them after sizing.
    EXPECT_THROW(src.ScaleDown(&dest, 3, true), CException);
    // The target is resized before the factor is refused, so after the exception it already
    // measures 4x3 and no longer has its old size.
    EXPECT_EQ(dest.GetWidth(), 4);
    EXPECT_EQ(dest.GetHeight(), 3);
}

TEST_F(Bitmaps, LoadByExtension) {
    CBmp32 picture(10, 7, false);
    // Blue, green and red are i, 2i and 3i, at most 69, 138 and 207, so every pixel differs and
    // nothing carries into the next channel. Alpha is 255 throughout because the 24-bit file
    // stores none.
    for (int32_t i = 0; i < 70; ++i)
        picture.GetPixels()[i] = 0xFF000000u | uint32_t(i * 0x030201);
    int32_t error = -1;
    picture.SaveToBmpFile(temp.W("p.BMP"), pfR8G8B8, 0, &error);
    ASSERT_EQ(error, 0);
    CBmp32 loaded(2, 2, false);
    loaded.LoadFromFile(temp.W("p.BMP"), 1, false, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(loaded.IsEqual(&picture));
    SSurfaceDesc file;
    // The second argument is a scale-down factor: the bitmap becomes 3x2 while the descriptor
    // still reports the file's own width of 10.
    loaded.LoadFromFile(temp.W("p.BMP"), 3, false, &file, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(loaded.GetWidth(), 3);
    EXPECT_EQ(loaded.GetHeight(), 2);
    EXPECT_EQ(file.width, 10);

    temp.Write("p.jpg", "not read");
    // A refused load sets the error and leaves the bitmap alone, so it keeps the width of 3 from
    // the previous load.
    loaded.LoadFromFile(temp.W("p.jpg"), 1, false, nullptr, &error);
    EXPECT_EQ(error, 0x1001E);
    EXPECT_EQ(loaded.GetWidth(), 3);
    temp.Write("p.pcc", "not a pcx");
    loaded.LoadFromFile(temp.W("p.pcc"), 1, false, nullptr, &error);
    EXPECT_EQ(error, 0x10006); // read as PCX: shorter than its 128-byte header
    EXPECT_EQ(loaded.GetWidth(), 3);
}

} // namespace

#include <pixman.h>

namespace {

// A rotated picture against pixman's transformed composite with nearest sampling. The picture is a
// gradient rising by one unit per pixel in x and in y, so sampling one pixel apart (we truncate
// the source coordinate, pixman rounds it) moves a channel by at most one unit.
class Bmp32Oracle : public StartedLibrary {};

TEST_F(Bmp32Oracle, RotatedQuadAgreesWithPixmanTransform) {
    const int32_t side = 64, out = 96;
    CBmp32 src(side, side, false), ours(out, out, false);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            src.GetScanLine(y)[x] = 0xFF000000u | uint32_t(x + 64) << 16 | uint32_t(y + 64) << 8 | uint32_t((x + y) / 2);
    for (double angle : {0.5236, 1.2, -2.6}) {
        SCOPED_TRACE(angle);
        ours.Fill(0);
        const SDouble2 position = {47.3, 48.1}, pivot = {32, 32};
        src.DrawRotated(&ours, position, {0, 0, side, side}, pivot, float(angle), {1, 1}, bmBlendCopy, 0);

        std::vector<uint32_t> theirs(size_t(out) * out, 0);
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, src.GetPixels(), side * 4);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, out, out, theirs.data(), out * 4);
        pixman_f_transform_t f;
        // Pixman's transform runs from destination to source, so the steps undo the drawing: move
        // the position to the origin, turn by the negative angle, then move to the pivot. Pixman
        // samples at x + 0.5, and the extra -0.5 brings that back to our pixel-centre coordinates.
        pixman_f_transform_init_translate(&f, -position.x - 0.5, -position.y - 0.5);
        // DrawRotated takes a float, so the angle is rounded the same way here; otherwise the two
        // pictures would be turned by slightly different amounts.
        const double a = double(float(angle));
        pixman_f_transform_rotate(&f, nullptr, std::cos(-a), std::sin(-a));
        pixman_f_transform_translate(&f, nullptr, pivot.x, pivot.y);
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, out, out);
        pixman_image_unref(d);
        pixman_image_unref(s);

        int32_t compared = 0;
        for (int32_t y = 0; y < out; ++y)
            for (int32_t x = 0; x < out; ++x) {
                // Only where the source point lies two pixels inside the picture on both sides.
                const double c = std::cos(-a), n = std::sin(-a), px = x + 0.5 - position.x - 0.5,
                             py = y + 0.5 - position.y - 0.5;
                const double sx = c * px - n * py + pivot.x, sy = n * px + c * py + pivot.y;
                // The margin keeps both samples on the gradient even when they are a pixel apart;
                // nearer the border one side could read background and differ by far more than one
                // unit.
                if (sx < 2 || sy < 2 || sx > side - 2 || sy > side - 2)
                    continue;
                const uint32_t p = ours.GetScanLine(y)[x], q = theirs[size_t(y) * out + x];
                for (int shift : {0, 8, 16})
                    ASSERT_LE(std::abs(int(Ch(p, shift)) - int(Ch(q, shift))), 1)
                        << x << "," << y << ": " << std::hex << p << " vs " << q;
                ++compared;
            }
        // The accepted source area is 60x60, and the turned picture fits in the 96x96 output, so
        // about 3600 pixels should qualify. The bound keeps the test from passing because nearly
        // everything was skipped.
        EXPECT_GT(compared, 2500);
    }
}

} // namespace

namespace {

TEST_F(Bitmaps, TheNightSchemeDimsAndRestoresABitmap) {
    CNightScreen* screen = GetNightScreen();
    ASSERT_NE(screen, nullptr);
    CBmp32 bmp(3, 2, false);
    bmp.Fill(0x80C0A040u);
    screen->AddBitmap(&bmp);
    screen->SetActive(true);
    const uint32_t dimmed = screen->DimColor(0x80C0A040u);
    // If dimming left this colour unchanged, the pixel checks below would hold even for a screen
    // that did nothing.
    EXPECT_NE(dimmed, 0x80C0A040u);
    // Only the colour follows DimColor; the bitmap's own alpha of 0x80 must survive.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bmp.GetPixels()[i], (dimmed & 0x00FFFFFFu) | 0x80000000u);
    screen->SetActive(false);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bmp.GetPixels()[i], 0x80C0A040u);
    // The screen was given the address of a local bitmap, so it is taken off the list before the
    // bitmap is destroyed at the end of the test.
    screen->RemoveBitmap(&bmp);
}

} // namespace
