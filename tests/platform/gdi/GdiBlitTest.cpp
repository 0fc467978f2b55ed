// The GDI layer's block transfers and object rules: same-size copies clipped at every edge and
// within one bitmap, mirroring, the stretch modes, depth conversion, and what may be deleted or
// selected when.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace gditest;

namespace {

// A pixel that names its place, so that a copy from the wrong place shows.
uint32_t Marked(int32_t x, int32_t y, uint32_t salt) { return salt ^ (uint32_t(y) << 12) ^ (uint32_t(x) * 0x0101u); }

// With salt 0xA1000000 the pixel at (2, 1) becomes 0xA1001202. The small coordinates used here
// never reach the top byte, so that byte still tells which canvas a pixel came from.
void Mark(Canvas& canvas, uint32_t salt) {
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            canvas.Set(x, y, Marked(x, y, salt));
}

// Every pixel of canvas against expected(x, y).
void ExpectPixels(const Canvas& canvas, const std::function<uint32_t(int32_t, int32_t)>& expected,
                  const std::string& what) {
    // ASSERT_EQ returns from this helper only, at the first wrong pixel. A bad copy therefore
    // gives one message instead of one per pixel, and the caller's loop goes on to its next case.
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            ASSERT_EQ(canvas.At(x, y), expected(x, y)) << what << " at (" << x << ", " << y << ")";
}

// ---------------------------------------------------------------------------------------------
// Same-size copies

struct CopyCase {
    // The fields stand in the order in which BitBlt takes them, and the table fills them by
    // position, so reordering them would silently change the cases.
    int32_t x, y, width, height, srcX, srcY;
};

// A source of 6 x 4 into a destination of 7 x 5: each case runs off another edge of one or both.
const CopyCase kCopies[] = {
    {0, 0, 6, 4, 0, 0},        {1, 1, 6, 4, 0, 0},       {-2, 0, 6, 4, 0, 0},     {0, -3, 6, 4, 0, 0},
    {3, 2, 10, 10, 0, 0},      {0, 0, 7, 5, -2, -1},     {0, 0, 7, 5, 3, 2},      {2, 1, 3, 2, 4, 3},
    {-5, -5, 20, 20, -5, -5},  {6, 4, 5, 5, 0, 0},       {7, 0, 3, 3, 0, 0},      {0, 0, 3, 3, 6, 0},
    {0, 0, 3, 3, 0, -3},       {-3, 0, 3, 3, 0, 0},      {INT32_MIN, 0, 3, 3, 0, 0},
    {0, 0, INT32_MAX, INT32_MAX, 0, 0},                  {INT32_MAX, INT32_MAX, 5, 5, 0, 0},
    {0, 0, 5, 5, INT32_MIN, INT32_MIN},                  {-1, -1, 5, 5, INT32_MAX, 0},
    {1, 1, 0, 4, 0, 0},
};

// The call must report success even when nothing is copied, as with a zero width or a rectangle
// wholly outside either bitmap.
TEST(GdiBitBlt, CopyIsClippedAgainstBothBitmaps) {
    for (const CopyCase& c : kCopies) {
        // Both canvases are made anew for each case, so pixels copied by an earlier case cannot
        // satisfy a later one.
        Canvas src(6, 4), dst(7, 5);
        Mark(src, 0xA1000000);
        Mark(dst, 0x5E000000);
        ASSERT_TRUE(BitBlt(dst.dc, c.x, c.y, c.width, c.height, src.dc, c.srcX, c.srcY, SRCCOPY));
        const auto expected = [&](int32_t x, int32_t y) {
            // The sums are made in 64 bits because the table holds INT32_MIN and INT32_MAX, which
            // would overflow an int32_t. For {2, 1, 3, 2, 4, 3}, destination (2, 1) reads source
            // (4, 3) and (3, 1) reads (5, 3). (4, 1) would need column 6, which the source lacks.
            const int64_t sx = int64_t(x) - c.x + c.srcX, sy = int64_t(y) - c.y + c.srcY;
            const bool inDest = x >= c.x && int64_t(x) < int64_t(c.x) + c.width && y >= c.y &&
                                int64_t(y) < int64_t(c.y) + c.height;
            const bool inSource = sx >= 0 && sx < 6 && sy >= 0 && sy < 4;
            // A pixel inside the destination rectangle but with no source pixel behind it keeps
            // its old mark; it is not cleared.
            return inDest && inSource ? Marked(int32_t(sx), int32_t(sy), 0xA1000000) : Marked(x, y, 0x5E000000);
        };
        ExpectPixels(dst, expected,
                     testing::PrintToString(std::vector<int32_t>{c.x, c.y, c.width, c.height, c.srcX, c.srcY}));
    }
}

// A copy within one bitmap reads every pixel before it is overwritten, in whichever direction it moves.
TEST(GdiBitBlt, OverlappingCopyWithinOneBitmap) {
    struct Shift {
        int32_t dx, dy;
    };
    // The 5 x 4 rectangle overlaps its old place under each of these shifts. The shifts by 3 also
    // push one row or column off the bitmap, so those cases test clipping and overlap together:
    // {-3, 1} puts the left edge at column -1.
    for (const Shift s : {Shift{1, 0}, Shift{-1, 0}, Shift{0, 1}, Shift{0, -1}, Shift{2, 3}, Shift{-2, -3},
                          Shift{3, -1}, Shift{-3, 1}}) {
        for (uint16_t bits : {uint16_t(16), uint16_t(24), uint16_t(32)}) {
            Canvas canvas(9, 8, bits);
            Mark(canvas, 0x40000000);
            // A second canvas of the same depth keeps the pixels as they were, since the first is
            // overwritten. Reading it back also gives the values as that depth stores them, which
            // at 16 bits are not what Marked returns.
            Canvas original(9, 8, bits);
            Mark(original, 0x40000000);
            ASSERT_TRUE(BitBlt(canvas.dc, 2 + s.dx, 2 + s.dy, 5, 4, canvas.dc, 2, 2, SRCCOPY));
            const auto expected = [&](int32_t x, int32_t y) {
                // The bounds 7 and 6 are the rectangle's far edges before the shift, 2 + 5 and 2 +
                // 4. Pixels that the rectangle has moved away from stay as they were.
                const bool moved = x >= 2 + s.dx && x < 7 + s.dx && y >= 2 + s.dy && y < 6 + s.dy;
                return moved ? original.At(x - s.dx, y - s.dy) : original.At(x, y);
            };
            ExpectPixels(canvas, expected, testing::PrintToString(std::vector<int32_t>{s.dx, s.dy, bits}));
        }
    }
}

TEST(GdiBitBlt, OnlyCopyingIsSupported) {
    Canvas src(4, 4, 32, 0xFF00FF00), dst(4, 4, 32, 0xFF0000FF);
    // The refused codes include 0, and both calls must turn them down before looking at anything
    // else would matter: the contexts and rectangles passed with them are otherwise valid.
    const uint32_t srcPaint = 0x00EE0086u, notSrcCopy = 0x00330008u;
    for (uint32_t rop : {srcPaint, notSrcCopy, 0u}) {
        EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, rop));
        EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, rop));
    }
    // The source is green and the destination blue, so a refused call that had still written
    // pixels would show here as ink.
    EXPECT_TRUE(Empty(Ink(dst, 0xFF0000FF)));
    // A new context has no bitmap selected. That must fail the copy on either side, just as a null
    // destination does.
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(BitBlt(bare, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 4, 4, bare, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
    DeleteDC(bare);
}

// ---------------------------------------------------------------------------------------------
// Depths

// 32-bit pixels through 16 bits keep their top 5 bits per channel, widened again by repeating them.
uint32_t Through555(uint32_t argb) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        // The shift binds tighter than the mask, so this takes one channel and drops its low 3
        // bits. 0xAB gives 21, which widens to 168 | 5 = 0xAD. Repeating the top bits keeps the
        // ends of the range exact: 0 stays 0 and 0xFF stays 0xFF.
        const uint32_t five = (argb >> shift & 0xFF) >> 3;
        out |= ((five << 3) | (five >> 2)) << shift;
    }
    // The top byte was never filled, so the result has zero alpha.
    return out;
}

TEST(GdiBitBlt, PixelsConvertBetweenDepths) {
    struct Case {
        uint16_t from, to;
    };
    for (const Case c : {Case{32, 16}, Case{16, 32}, Case{32, 24}, Case{24, 32}, Case{24, 16}, Case{16, 24}}) {
        Canvas source32(5, 3);
        Mark(source32, 0xC0000000);
        // The destination starts with each bit set. A copy into 32 bits from a narrower depth must
        // therefore write a zero alpha, not leave the old 0xFF standing.
        Canvas src(5, 3, c.from), dst(5, 3, c.to, 0xFFFFFFFF);
        // Set stores the marks in the source's own depth, so with a 16-bit source the loss happens
        // here and not in BitBlt.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                src.Set(x, y, source32.At(x, y));
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 5, 3, src.dc, 0, 0, SRCCOPY));
        const bool sixteen = c.from == 16 || c.to == 16;
        // Alpha survives only a 32-bit to 32-bit copy; the colour loses what the narrower depth lacks.
        ExpectPixels(
            dst,
            [&](int32_t x, int32_t y) {
                const uint32_t rgb = source32.At(x, y) & 0xFFFFFF;
                // It does not matter which side has 16 bits, since the colour is narrowed once on
                // the way and widened once when read.
                return sixteen ? Through555(rgb) : rgb;
            },
            testing::PrintToString(std::vector<int32_t>{c.from, c.to}));
    }
}

TEST(GdiBitBlt, SameDepthCopyKeepsAlpha) {
    Canvas src(3, 3), dst(3, 3, 32, 0);
    Mark(src, 0x7F000000);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, SRCCOPY));
    ExpectPixels(dst, [&](int32_t x, int32_t y) { return Marked(x, y, 0x7F000000); }, "32 to 32");
    // The source starts at its right edge, 3, and runs left, so destination column 0 takes source
    // column 2. This takes the alpha check through the stretching call as well.
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 3, 3, src.dc, 3, 0, -3, 3, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0) >> 24, 0x7Fu);
}

// ---------------------------------------------------------------------------------------------
// Stretching

TEST(GdiStretchBlt, NegativeSizesMirror) {
    struct Case {
        int32_t x, y, width, height, srcX, srcY, srcWidth, srcHeight;
        bool mirrorX, mirrorY;
    };
    // A negative size starts at the given edge and runs back: x = 5 with width -5 covers columns 4
    // down to 0. Signs that differ between source and destination mirror that axis, while two
    // negatives cancel, as in the last two cases.
    const Case cases[] = {
        {5, 0, -5, 4, 0, 0, 5, 4, true, false},   {0, 4, 5, -4, 0, 0, 5, 4, false, true},
        {5, 4, -5, -4, 0, 0, 5, 4, true, true},   {0, 0, 5, 4, 5, 0, -5, 4, true, false},
        {0, 0, 5, 4, 0, 4, 5, -4, false, true},   {5, 0, -5, 4, 5, 0, -5, 4, false, false},
        {5, 4, -5, -4, 5, 4, -5, -4, false, false},
    };
    for (const Case& c : cases) {
        Canvas src(5, 4), dst(5, 4, 32, 0);
        Mark(src, 0x33000000);
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, c.y, c.width, c.height, src.dc, c.srcX, c.srcY, c.srcWidth, c.srcHeight,
                               SRCCOPY));
        ExpectPixels(
            dst,
            [&](int32_t x, int32_t y) { return Marked(c.mirrorX ? 4 - x : x, c.mirrorY ? 3 - y : y, 0x33000000); },
            testing::PrintToString(std::vector<int32_t>{c.x, c.y, c.width, c.height, c.srcWidth, c.srcHeight}));
    }
}

// Mirroring within one bitmap reads the pixels as they were before the call.
TEST(GdiStretchBlt, MirrorWithinOneBitmap) {
    Canvas canvas(6, 3);
    Mark(canvas, 0x11000000);
    // Columns 0 and 5 swap, and so do the pairs between them. Writing straight into the bitmap
    // would destroy one half of each row before the other half had been read from it.
    ASSERT_TRUE(StretchBlt(canvas.dc, 6, 0, -6, 3, canvas.dc, 0, 0, 6, 3, SRCCOPY));
    ExpectPixels(canvas, [](int32_t x, int32_t y) { return Marked(5 - x, y, 0x11000000); }, "mirrored in place");
}

// Halving: each destination pixel combines the 2 x 2 block of source pixels that falls on it.
TEST(GdiStretchBlt, ShrinkingCombinesAsTheModeSays) {
    Canvas src(8, 6);
    // The multiplication scatters the marks over the whole word, so that neighbours differ in many
    // bits and the modes give distinct results. The OR keeps bit 24 set in each source pixel, so a
    // destination pixel left at its initial 0 cannot pass as an AND, an OR or a picked pixel.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            src.Set(x, y, (Marked(x, y, 0x9C000000) * 2654435761u) | 0x01000000);
    const auto block = [&](int32_t x, int32_t y) {
        return std::vector<uint32_t>{src.At(2 * x, 2 * y), src.At(2 * x + 1, 2 * y), src.At(2 * x, 2 * y + 1),
                                     src.At(2 * x + 1, 2 * y + 1)};
    };
    for (int32_t mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
        Canvas dst(4, 3, 32, 0);
        // The mode is state of the destination context, and it must be set before the call that is
        // to use it.
        SetStretchBltMode(dst.dc, mode);
        ASSERT_EQ(GetStretchBltMode(dst.dc), mode);
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 3, src.dc, 0, 0, 8, 6, SRCCOPY));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const std::vector<uint32_t> b = block(x, y);
                const uint32_t got = dst.At(x, y);
                SCOPED_TRACE(testing::Message() << "mode " << mode << " at (" << x << ", " << y << ")");
                if (mode == BLACKONWHITE) {
                    // AND and OR work on the whole 32-bit value, so the top byte is compared here
                    // too.
                    EXPECT_EQ(got, b[0] & b[1] & b[2] & b[3]);
                } else if (mode == WHITEONBLACK) {
                    EXPECT_EQ(got, b[0] | b[1] | b[2] | b[3]);
                } else if (mode == COLORONCOLOR) {
                    // Any one of the four pixels will do; the test does not fix which one the
                    // layer picks.
                    EXPECT_NE(std::find(b.begin(), b.end(), got), b.end());
                } else {
                    for (int shift : {0, 8, 16}) {
                        const int32_t sum = int32_t(b[0] >> shift & 0xFF) + int32_t(b[1] >> shift & 0xFF) +
                                            int32_t(b[2] >> shift & 0xFF) + int32_t(b[3] >> shift & 0xFF);
                        // Four times the result may differ from the sum by at most 2, which
                        // accepts the nearest average. A sum of 10 allows 2 or 3, but a sum of 11
                        // allows only 3, so plain truncation fails. The top byte is not compared
                        // in this mode.
                        EXPECT_LE(std::abs(int32_t(got >> shift & 0xFF) * 4 - sum), 2) << "channel " << shift;
                    }
                }
            }
    }
}

TEST(GdiStretchBlt, EnlargingRepeatsPixels) {
    Canvas src(3, 2);
    Mark(src, 0x22000000);
    for (int32_t mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
        Canvas dst(9, 4, 32, 0);
        SetStretchBltMode(dst.dc, mode);
        // Three columns become nine and two rows become four, so destination (7, 3) takes source
        // (2, 1). The result must be the same in each mode, which rules out blending between
        // neighbours under HALFTONE.
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 9, 4, src.dc, 0, 0, 3, 2, SRCCOPY));
        ExpectPixels(dst, [](int32_t x, int32_t y) { return Marked(x / 3, y / 2, 0x22000000); },
                     "mode " + std::to_string(mode));
    }
}

// Parts of the source rectangle outside the source bitmap leave their destination pixels alone;
// parts of the destination outside its bitmap are skipped.
TEST(GdiStretchBlt, ClippedAtBothBitmaps) {
    Canvas src(4, 4), dst(6, 6, 32, 0xFF000000);
    Mark(src, 0x44000000);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc, -2, 2, 8, 8, src.dc, -1, 0, 4, 4, SRCCOPY));
    ExpectPixels(
        dst,
        [&](int32_t x, int32_t y) {
            // These rows lie above the destination rectangle. They must be sorted out first,
            // because (1 - 2) / 2 truncates to 0 and would pass for source row 0.
            if (y < 2)
                return 0xFF000000u;
            // Both axes are doubled, so two destination pixels share each source pixel. Column 5
            // gives 7 / 2 - 1 = 2, and row 5 gives 3 / 2 = 1.
            const int32_t sx = (x + 2) / 2 - 1, sy = (y - 2) / 2;
            return sx >= 0 ? Marked(sx, sy, 0x44000000) : 0xFF000000u;
        },
        "half off both");
    // These rectangles have far edges and negated sizes that do not fit in 32 bits; INT32_MIN, for
    // one, has no positive counterpart there. Only success is checked, not the pixels.
    for (int32_t far : {INT32_MIN, INT32_MAX, -1}) {
        EXPECT_TRUE(StretchBlt(dst.dc, far, far, INT32_MAX, INT32_MIN, src.dc, far, 0, INT32_MIN, INT32_MAX, SRCCOPY));
        EXPECT_TRUE(StretchBlt(dst.dc, far, far, INT32_MAX, INT32_MAX, src.dc, 0, 0, INT32_MIN, 3, SRCCOPY));
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST(GdiObjects, SelectedBitmapIsNeitherDeletedNorSharedAcrossContexts) {
    BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(info, &bits);
    ASSERT_NE(bitmap, nullptr);
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
    // The variable starts as a non-null pointer, so that the null seen below must have been
    // written by the call.
    HBITMAP previous = reinterpret_cast<HBITMAP>(&info);
    ASSERT_TRUE(SelectBitmap(first, bitmap, &previous));
    EXPECT_EQ(previous, nullptr);
    EXPECT_FALSE(DeleteBitmap(bitmap));
    EXPECT_FALSE(SelectBitmap(second, bitmap));
    // The refused selection must leave the second context without a bitmap.
    EXPECT_EQ(second->bitmap, nullptr);
    // Selecting it again where it already is changes nothing.
    EXPECT_TRUE(SelectBitmap(first, bitmap, &previous));
    EXPECT_EQ(previous, bitmap);
    // Selecting null takes the bitmap out of the first context, and only then may the second one
    // have it.
    ASSERT_TRUE(SelectBitmap(first, nullptr, &previous));
    EXPECT_EQ(previous, bitmap);
    EXPECT_TRUE(SelectBitmap(second, bitmap));
    // Deleting the context lets the bitmap go.
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteBitmap(bitmap));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_FALSE(DeleteBitmap(nullptr));
}

TEST(GdiObjects, SelectedFontIsNotDeleted) {
    HFONT font = CreateFontIndirectW(Describe(u"Arial", -12));
    ASSERT_NE(font, nullptr);
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectFont(first, font), nullptr);
    // Unlike a bitmap, a font may be selected into two contexts at once, and it can be deleted
    // only when both have let it go.
    SelectFont(second, font);
    EXPECT_FALSE(DeleteFont(font));
    EXPECT_EQ(SelectFont(first, nullptr), font);
    EXPECT_FALSE(DeleteFont(font)); // still in the second context
    // The first context gave the font up by selecting null, this one by being deleted.
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteFont(font));
    // The default font belongs to the layer.
    EXPECT_FALSE(DeleteFont(GdiCurrentFont(first)));
    EXPECT_TRUE(DeleteDC(first));
}

// INT32_MAX x INT32_MAX at 32 bits overflowed the size computation.
TEST(GdiObjects, OnlyTopDownDirectColourSectionsAreMade) {
    struct Case {
        int32_t width, height;
        uint16_t planes, bits;
        uint32_t compression;
    };
    // A positive height means bottom-up rows, which the layer refuses. INT32_MIN cannot be negated
    // in 32 bits, and 65536 x 65536 at 4 bytes is 2^34, which would wrap to 0 in a 32-bit size.
    const Case refused[] = {
        {4, 4, 1, 32, BI_RGB},          {0, -4, 1, 32, BI_RGB},      {-4, -4, 1, 32, BI_RGB},
        {4, -4, 1, 8, BI_RGB},          {4, -4, 1, 1, BI_RGB},       {4, -4, 2, 32, BI_RGB},
        {4, -4, 1, 32, 3},              {4, INT32_MIN, 1, 32, BI_RGB}, {4, 0, 1, 32, BI_RGB},
        {INT32_MAX, -INT32_MAX, 1, 32, BI_RGB}, {65536, -65536, 1, 32, BI_RGB},
    };
    for (const Case& c : refused) {
        BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), c.width, c.height, c.planes, c.bits, c.compression,
                              0, 0, 0, 0, 0};
        // A non-null start shows that a refused call clears the caller's pointer.
        uint8_t* bits = reinterpret_cast<uint8_t*>(&info);
        EXPECT_EQ(CreateDIBSection(info, &bits), nullptr) << c.width << " x " << c.height << " x " << c.bits;
        EXPECT_EQ(bits, nullptr);
    }
    // Rows are padded to 4 bytes and start zeroed.
    for (uint16_t depth : {uint16_t(16), uint16_t(24), uint16_t(32)}) {
        BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), 3, -2, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
        uint8_t* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(info, &bits);
        ASSERT_NE(bitmap, nullptr);
        // Three pixels take 6, 9 or 12 bytes at the three depths, which round up to a pitch of 8,
        // 12 and 12.
        EXPECT_EQ(bitmap->pitch, (3 * depth / 8 + 3) / 4 * 4);
        // The count covers both rows in full, so the padding bytes must be zero as well.
        EXPECT_EQ(std::count(bits, bits + 2 * bitmap->pitch, 0), 2 * bitmap->pitch);
        EXPECT_TRUE(DeleteBitmap(bitmap));
    }
}

} // namespace
