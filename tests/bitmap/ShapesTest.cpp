// Anti-aliased shapes on 32-bit bitmaps: points, lines, polylines, circles and polygons on their
// fixed examples, and random shapes that must stay inside the pixels.
#include "bitmap/Bmp32.h"

#include "support/StartedLibrary.h"

#include "bitmap/BmpBlendTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

class Shapes : public StartedLibrary {};

TEST_F(Shapes, PointSpreadsOverTwoByTwo) {
    CBmp32 bmp(10, 10, false);
    bmp.Fill(0xFFFFFFFFu);
    bmp.SetPixelAA(5.0, 5.0, 0xFF000000u);
    EXPECT_EQ(bmp.GetScanLine(5)[5], 0xFF000000u);
    // Coverage 0 still darkens: 255 x 65025 >> 16 = 253.
    for (auto [x, y] : {std::pair{6, 5}, {5, 6}, {6, 6}})
        EXPECT_EQ(bmp.GetScanLine(y)[x], 0xFFFDFDFDu) << x << "," << y;
    EXPECT_EQ(bmp.GetScanLine(4)[5], 0xFFFFFFFFu);
    CBmp32 other(10, 10, false);
    other.Fill(0xFFFFFFFFu);
    other.SetPixelAA(1.0, 5.0, 0xFF000000u); // x must exceed 1
    other.SetPixelAA(5.0, 8.0, 0xFF000000u); // y must stay below height - 2
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(other.GetPixels()[i], 0xFFFFFFFFu);
}

TEST_F(Shapes, HorizontalLineColumnsAndCoverage) {
    CBmp32 bmp(10, 10, false);
    bmp.Fill(0xFFFFFFFFu);
    EXPECT_TRUE(bmp.DrawLine({2.0, 3.0}, {7.0, 3.0}, 0xFF000000u, 1.0, 0));
    // Row 3 takes coverage gamma[255], row 4 gamma[0]; column 2 with alpha 254 (still black at 255).
    for (int32_t x = 2; x <= 7; ++x) {
        EXPECT_EQ(bmp.GetScanLine(3)[x], 0xFF000000u) << x;
        EXPECT_EQ(bmp.GetScanLine(4)[x], x == 2 ? 0xFFFDFDFDu : 0xFFFDFDFDu) << x;
    }
    EXPECT_EQ(bmp.GetScanLine(3)[8], 0xFFFFFFFFu);
    EXPECT_EQ(bmp.GetScanLine(3)[1], 0xFFFFFFFFu);
    // A half-transparent colour shows the first column's reduced alpha: 128 x 255 >> 8 = 127.
    CBmp32 faint(10, 10, false);
    faint.Fill(0xFFFFFFFFu);
    faint.DrawLine({2.0, 3.0}, {7.0, 3.0}, 0x80000000u, 1.0, 0);
    EXPECT_EQ(faint.GetScanLine(3)[2] & 0xFF, (255u * (65025 - 127 * 255)) >> 16);
    EXPECT_EQ(faint.GetScanLine(3)[3] & 0xFF, (255u * (65025 - 128 * 255)) >> 16);

    EXPECT_FALSE(bmp.DrawLine({0.2, 1.0}, {0.4, 8.0}, 0xFF000000u, 1.0, 0)); // in the border
    EXPECT_FALSE(bmp.DrawLine({3.0, 3.0}, {3.0, 3.0}, 0xFF000000u, 1.0, 0));
}

TEST_F(Shapes, PolygonCoverageAndRejections) {
    CBmp32 bmp(10, 10, false);
    bmp.Fill(0xFFFFFFFFu);
    // Pixel-edge coordinates: the square from 2 to 6 covers pixels 2 to 5 fully.
    const SDouble2 square[4] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    bmp.DrawPolygon(square, 4, 0xFF000000u);
    // Column 6 is where the spans end: blended at coverage 0, which darkens 255 to 253.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool rows = y >= 2 && y < 6;
            const uint32_t expected = rows && x >= 2 && x < 6 ? 0xFF000000u : rows && x == 6 ? 0xFFFDFDFDu : 0xFFFFFFFFu;
            ASSERT_EQ(bmp.GetScanLine(y)[x], expected) << x << "," << y;
        }
    // Half a pixel: the triangle's diagonal leaves partial coverage, never more than the colour.
    bmp.Fill(0xFFFFFFFFu);
    const SDouble2 triangle[3] = {{1, 1}, {9, 1}, {1, 9}};
    bmp.DrawPolygon(triangle, 3, 0xFF000000u);
    EXPECT_EQ(bmp.GetScanLine(2)[2] & 0xFF, 0u);
    EXPECT_GT(bmp.GetScanLine(8)[8] & 0xFF, 250u);
    const uint32_t diagonal = bmp.GetScanLine(5)[4] & 0xFF; // x + y from 9 to 11: half covered
    EXPECT_GT(diagonal, 0u);
    EXPECT_LT(diagonal, 255u);

    CBmp32 untouched(10, 10, false);
    untouched.Fill(0xFFFFFFFFu);
    untouched.DrawPolygon(square, 2, 0xFF000000u);
    untouched.DrawPolygon(square, 4, 0x00000000u);
    untouched.DrawCircle({5, 5}, 40000, 0xFF000000u, 1, 0);
    untouched.DrawPolyline(square, 1, 0xFF000000u, false);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(untouched.GetPixels()[i], 0xFFFFFFFFu);
    untouched.DrawPolyline(square + 2, 1, 0xFF000000u, true); // one point, blended whole
    EXPECT_EQ(untouched.GetScanLine(6)[6], 0xFF000000u);
}

TEST_F(Shapes, CircleStaysOnItsRing) {
    CBmp32 bmp(40, 40, false);
    bmp.Fill(0xFFFFFFFFu);
    bmp.DrawCircle({20, 20}, 10, 0xFF000000u, 1, 0);
    int32_t dark = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if ((bmp.GetScanLine(y)[x] & 0xFF) < 0x80) {
                ++dark;
                const double r = std::hypot(x - 20.0, y - 20.0);
                EXPECT_NEAR(r, 10.0, 1.5) << x << "," << y;
            }
    EXPECT_GT(dark, 40);
}

TEST_F(Shapes, RectangleBorderFillAndEdges) {
    CBmp32 bmp(12, 12, false);
    bmp.Fill(0xFFFFFFFFu);
    // Whole pixels 2..8: a border of 2 pixels, the fill inside.
    bmp.DrawRect({1.5, 1.5, 8.5, 8.5}, 0xFF0000FFu, 0xFF00FF00u, 4.0);
    EXPECT_EQ(bmp.GetScanLine(2)[2], 0xFF0000FFu);
    EXPECT_EQ(bmp.GetScanLine(3)[5], 0xFF0000FFu);
    EXPECT_EQ(bmp.GetScanLine(5)[5], 0xFF00FF00u);
    EXPECT_EQ(bmp.GetScanLine(1)[5], 0xFFFFFFFFu);
    EXPECT_EQ(bmp.GetScanLine(9)[5], 0xFFFFFFFFu);
    // No border: only the fill, its half-covered edge mixed towards it.
    bmp.Fill(0xFFFFFFFFu);
    bmp.DrawRect({2.0, 2.0, 6.0, 6.0}, 0xFF0000FFu, 0xFF000000u, 0.0);
    EXPECT_EQ(bmp.GetScanLine(4)[4], 0xFF000000u);
    const uint32_t edge = bmp.GetScanLine(4)[2];
    EXPECT_EQ(edge & 0xFF, (edge >> 8) & 0xFF); // grey: no blue of the border
    EXPECT_GT(edge & 0xFF, 0u);
    EXPECT_LT(edge & 0xFF, 255u);
    EXPECT_EQ(bmp.GetScanLine(4)[1], 0xFFFFFFFFu);
}

TEST_F(Shapes, RandomShapesStayInsideThePixels) {
    std::mt19937 random(106);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               1e300, -1e300, 65535.5, -0.5};
    auto coordinate = [&] {
        switch (random() % 5) {
        case 0: return specials[random() % 6];
        default: return double(random() % 4000) / 100.0 - 10;
        }
    };
    CBmp32 bmp(17, 11, false), tiny(2, 2, false);
    for (int round = 0; round < 3000; ++round) {
        CBmp32& target = round % 4 ? bmp : tiny;
        SDouble2 points[6];
        for (SDouble2& p : points)
            p = {coordinate(), coordinate()};
        const uint32_t colour = random();
        switch (round % 6) {
        case 5: target.DrawRect({points[0].x, points[0].y, points[1].x, points[1].y}, colour, ~colour, coordinate()); break;
        case 0: target.DrawLine(points[0], points[1], colour, 1, 0); break;
        case 1: target.DrawCircle(points[0], std::fabs(coordinate()), colour, 1, 0); break;
        case 2: target.DrawPolygon(points, 3 + int32_t(random() % 4), colour); break;
        case 3: target.DrawPolyline(points, int32_t(random() % 7), colour, round % 2); break;
        default: target.SetPixelAA(points[0].x, points[0].y, colour);
        }
    }
    EXPECT_EQ(bmp.GetWidth(), 17);
}

} // namespace
