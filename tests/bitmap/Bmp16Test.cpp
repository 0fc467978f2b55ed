// 16-bit bitmaps: row layout, fills, keyed and clipped copies.
#include "bitmap/Bmp16.h"

#include "support/StartedLibrary.h"

#include "foundation/core/Exception.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Checks 16-bit bitmaps by drawing into small ones and reading the pixels back through
// GetScanLine. Targets are first filled with a known value, so a pixel that was wrongly written or
// missed stands out. The rectangle cases fix how edges are rounded and clipped, for fills as well
// as copies.
class Bitmaps16 : public StartedLibrary {};

TEST_F(Bitmaps16, RowLayoutAndDataSize) {
    CBmp16 bmp(3, 2, false);
    // Three pixels take 6 bytes, and the row is padded to 8.
    EXPECT_EQ(bmp.GetPitch(), 8);
    auto* base = reinterpret_cast<uint8_t*>(bmp.GetPixels());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bmp.GetScanLine(1)), base + 8);
    // Row 2 lies just past the last row: the table has one more entry than the bitmap has rows.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bmp.GetScanLine(2)), base + 16);
    // Pixels plus a row table of height + 1 addresses of this platform.
    EXPECT_EQ(bmp.GetDataSize(false), 16u + 3u * uint32_t(sizeof(void*)));
    EXPECT_THROW(bmp.AlphaBackup({0, 0, 1, 1}), CException);
}

TEST_F(Bitmaps16, FillAndFillRect) {
    CBmp16 bmp(5, 5, false);
    auto* bytes = reinterpret_cast<uint8_t*>(bmp.GetPixels());
    // Presets every byte, so a pixel that Fill misses reads 0xEEEE.
    std::fill(bytes, bytes + bmp.GetPitch() * 5, 0xEE);
    bmp.Fill(0x7C1F);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(bmp.GetScanLine(y)[x], 0x7C1F);

    CBmp16 four(4, 4, false);
    four.Fill(0);
    // Edges round up, with right and bottom exclusive: x from 1 to below 2 and y from 1 to below
    // 4, which makes three pixels.
    four.FillRect({0.2, 0.2, 2.0, 3.5}, 0x1234, 0, 0);
    int32_t set = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            if (four.GetScanLine(y)[x] == 0x1234) {
                EXPECT_EQ(x, 1);
                EXPECT_GE(y, 1);
                ++set;
            }
    EXPECT_EQ(set, 3);
    // The bottom edge 2.5 rounds up to 3, so row 2 is filled and row 3 is not.
    four.FillRect({-1e300, std::nan(""), 1e300, 2.5}, 0x5555, 0, 0); // clipped, NaN taken as 0
    EXPECT_EQ(four.GetScanLine(2)[3], 0x5555);
    EXPECT_EQ(four.GetScanLine(3)[0], 0);
}

TEST_F(Bitmaps16, DrawCopiesKeyedAndClipped) {
    CBmp16 src(4, 4, false), dst(4, 4, false);
    // A chequerboard: cells with an odd i + j carry the top bit, which the keyed copy leaves out,
    // and the low bits number each cell.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j)
            src.GetScanLine(i)[j] = uint16_t(((i + j) % 2 ? 0x8000 : 0) | (i * 4 + j));
    dst.Fill(0x1111);
    src.Draw(&dst, {0, 0, 4, 4}, {0, 0, 4, 4}, true);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(dst.GetScanLine(i)[j], (i + j) % 2 ? 0x1111 : i * 4 + j);

    dst.Fill(0x1111);
    src.Draw(&dst, {0, 0, 4, 4}, {0, 0, 4, 5}, false); // sizes differ: nothing
    EXPECT_EQ(dst.GetScanLine(0)[0], 0x1111);

    // Hanging over the top-left of dest by one pixel: the source's second row and column land at 0.
    src.Draw(&dst, {-1, -1, 3, 3}, {0, 0, 4, 4}, false);
    EXPECT_EQ(dst.GetScanLine(0)[0], src.GetScanLine(1)[1]);
    EXPECT_EQ(dst.GetScanLine(2)[2], src.GetScanLine(3)[3]);
    // The shifted copy covers only three rows and columns, so the last pixel keeps the fill.
    EXPECT_EQ(dst.GetScanLine(3)[3], 0x1111);

    // Random rectangles never touch anything outside the pixel blocks.
    std::mt19937 random(16);
    for (int round = 0; round < 2000; ++round) {
        // Widths and heights run from -2 to 9, which includes empty and inverted rectangles. Both
        // rectangles share them, so no round is turned away for differing sizes.
        int32_t l = int32_t(random() % 20) - 10, t = int32_t(random() % 20) - 10, w = int32_t(random() % 12) - 2,
                h = int32_t(random() % 12) - 2, dl = int32_t(random() % 20) - 10, dt = int32_t(random() % 20) - 10;
        src.Draw(&dst, {dl, dt, dl + w, dt + h}, {l, t, l + w, t + h}, round % 2);
    }
}

} // namespace
