// Text on software bitmaps and their device contexts: "Hello" measured and drawn in the 8-point
// sans face, the alignment and mode codes, measuring without drawing, alpha kept or cleared under
// text, nested and kept device contexts, and blits into another bitmap's context.
#include "bitmap/Bmp16.h"
#include "bitmap/Bmp32.h"

#include "platform/gdi/GdiTestSupport.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include "foundation/core/Exception.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The face and size the engine's own text uses: "Arial", 8 points at 96 dots per inch.
class SansFont : public gditest::Font {
public:
    SansFont() : Font(gditest::Describe(u"Arial", -11, 400, FF_SWISS)) {}
    operator HFONT() const { return handle; }
};

std::vector<uint32_t> Pixels(const CBmp32& bmp) {
    return {bmp.GetPixels(), bmp.GetPixels() + size_t(bmp.GetWidth()) * size_t(bmp.GetHeight())};
}

// The smallest rectangle holding every pixel that differs from `background` in colour.
RECT Ink(const CBmp32& bmp, uint32_t background) {
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < bmp.GetHeight(); ++y)
        for (int32_t x = 0; x < bmp.GetWidth(); ++x)
            if ((bmp.GetScanLine(y)[x] ^ background) & 0xFFFFFF)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

uint64_t Fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i)
            hash = (hash ^ ((p >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return hash;
}

TEST(BitmapText, HelloInTheSansFaceHasStableExtentsAndPixels) {
    SansFont font;
    ASSERT_NE(font, nullptr);
    CBmp32 bmp(48, 16, false);
    SIZE extent;
    bmp.GetTextExtent(StrW(u"Hello"), font, extent);
    TEXTMETRICW tm;
    bmp.GetTextMetrics(font, tm);
    EXPECT_EQ(extent.cx, 24);
    EXPECT_EQ(extent.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent, 10);

    bmp.Fill(0xFFFFFFFFu);
    bmp.TextOut(StrW(u"Hello"), 2, 1, font, 0x000000, 0);
    const RECT ink = Ink(bmp, 0xFFFFFF);
    EXPECT_GE(ink.left, 2);
    EXPECT_LE(ink.right, 2 + extent.cx);
    EXPECT_GE(ink.top, 1);
    EXPECT_LE(ink.bottom, 1 + tm.tmAscent);

    TempFolder folder;
    std::vector<uint8_t> rgba;
    for (uint32_t p : Pixels(bmp))
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
    const std::string png = std::getenv("KORVANEL_KEEP_PNG") ? std::getenv("KORVANEL_KEEP_PNG") : folder.Path("hello.png");
    ASSERT_TRUE(stbi_write_png(png.c_str(), 48, 16, 4, rgba.data(), 48 * 4));
    // Looked at once: the word "Hello", black on white; the hash keeps it so.
    EXPECT_EQ(Fnv1a(Pixels(bmp)), 7934280884990036706u) << png;
}

// Where the ink of "H" lies against the reference point, for every alignment code.
TEST(BitmapText, TextOutAlignmentCodesPlaceTheReferencePoint) {
    SansFont font;
    TEXTMETRICW tm;
    CBmp32 bmp(64, 48, false);
    bmp.GetTextMetrics(font, tm);
    const int32_t x = 32, y = 24;
    std::vector<uint32_t> leftTop;
    for (int32_t code = -1; code <= 9; ++code) {
        SCOPED_TRACE(code);
        bmp.Fill(0xFFFFFFFFu);
        bmp.TextOut(StrW(u"H"), x, y, font, 0x000000, code);
        const RECT ink = Ink(bmp, 0xFFFFFF);
        const int32_t h = code >= 0 && code < 9 ? code / 3 : 0, v = code >= 0 && code < 9 ? code % 3 : 0;
        if (h == 0) {
            EXPECT_GE(ink.left, x);
        } else if (h == 1) {
            EXPECT_TRUE(ink.left < x && ink.right > x);
        } else {
            EXPECT_LE(ink.right, x);
        }
        // "H" stands on the baseline: its ink ends one row above it.
        const int32_t baseline = v == 0 ? y + tm.tmAscent : v == 1 ? y : y - tm.tmDescent;
        EXPECT_EQ(ink.bottom, baseline);
        EXPECT_GE(ink.top, baseline - tm.tmAscent);
        if (code == 0)
            leftTop = Pixels(bmp);
        if (code == 9) { // other codes draw as code 0
            EXPECT_EQ(Pixels(bmp), leftTop);
        }
    }
    bmp.Fill(0xFFFFFFFFu);
    bmp.TextOut(StrW(u"H"), x, y, font, 0x000000, -1);
    EXPECT_EQ(Pixels(bmp), leftTop);
}

TEST(BitmapText, MeasuringModesMoveOnlyTheRectangle) {
    SansFont font;
    CBmp32 bmp(64, 64, false);
    std::mt19937 random(5);
    for (int32_t i = 0; i < 64 * 64; ++i)
        bmp.GetPixels()[i] = random();
    const std::vector<uint32_t> before = Pixels(bmp);
    SIZE extent;
    TEXTMETRICW tm;
    bmp.GetTextExtent(StrW(u"one two three"), font, extent);
    bmp.GetTextMetrics(font, tm);

    RECT single = {3, 5, 10, 6};
    bmp.DrawText(StrW(u"one two three"), single, font, 0x0000FF, 0, 3, true);
    EXPECT_EQ(single.left, 3);
    EXPECT_EQ(single.top, 5);
    EXPECT_EQ(single.right, 3 + extent.cx);
    EXPECT_EQ(single.bottom, 5 + tm.tmHeight);

    // Word breaks in a box narrower than two words: three lines, each no wider than the widest word.
    SIZE widest;
    bmp.GetTextExtent(StrW(u"three"), font, widest);
    RECT lines = {0, 0, widest.cx + 2, 0};
    bmp.DrawText(StrW(u"one two three"), lines, font, 0x0000FF, 0, 4, false);
    EXPECT_EQ(lines.bottom, 3 * tm.tmHeight);
    EXPECT_EQ(lines.right, widest.cx);
    EXPECT_EQ(Pixels(bmp), before);
}

TEST(BitmapText, DrawTextKeepsOrClearsTheAlphaUnderTheText) {
    SansFont font;
    for (bool keepAlpha : {true, false}) {
        SCOPED_TRACE(keepAlpha);
        CBmp32 bmp(40, 20, false);
        bmp.Fill(0x80FFFFFFu);
        RECT rect = {2, 2, 38, 18};
        bmp.DrawText(StrW(u"Wave"), rect, font, 0x000000, 4, 0, keepAlpha);
        int32_t inked = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint32_t p = bmp.GetScanLine(y)[x];
                const bool touched = (p & 0xFFFFFF) != 0xFFFFFF;
                inked += touched;
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                EXPECT_TRUE(inside || !touched) << x << "," << y;
                EXPECT_EQ(p >> 24, touched && !keepAlpha ? 0u : 0x80u) << x << "," << y;
            }
        EXPECT_GT(inked, 20);
    }
}

TEST(BitmapText, DrawTextModesAndAlignment) {
    SansFont font;
    CBmp32 bmp(120, 40, false);
    TEXTMETRICW tm;
    bmp.GetTextMetrics(font, tm);
    struct Case {
        int32_t align, mode;
        const char16_t* text;
    };
    const RECT box = {10, 5, 110, 35};
    for (const Case& c : {Case{4, 0, u"Mid"}, Case{8, 0, u"Corner"}, Case{0, 1, u"words that wrap over lines here"},
                          Case{0, 2, u"a single line far too long to fit in the box"}}) {
        SCOPED_TRACE(c.align * 10 + c.mode);
        bmp.Fill(0xFFFFFFFFu);
        RECT rect = box;
        bmp.DrawText(StrW(c.text), rect, font, 0x000000, c.align, c.mode, false);
        const RECT ink = Ink(bmp, 0xFFFFFF);
        EXPECT_GE(ink.left, box.left);
        EXPECT_LE(ink.right, box.right);
        EXPECT_GE(ink.top, box.top);
        EXPECT_LE(ink.bottom, box.bottom);
        if (c.align == 4) { // centred both ways
            EXPECT_LE(std::abs((ink.left + ink.right) - (box.left + box.right)), 3);
            EXPECT_LE(std::abs((ink.top + ink.bottom) - (box.top + box.bottom)), tm.tmHeight);
        }
        if (c.align == 8) { // right, bottom
            EXPECT_GE(ink.right, box.right - 2);
            EXPECT_GE(ink.bottom, box.bottom - tm.tmDescent - 1);
        }
        if (c.mode == 1) {
            EXPECT_GT(ink.bottom - ink.top, tm.tmHeight);
        } else if (c.mode == 2) { // cut with an ellipsis: the dots end the line inside the box
            EXPECT_LE(ink.bottom - ink.top, tm.tmHeight);
        }
    }
}

TEST(BitmapText, SixteenBitBitmapsDrawTextButKeepNoAlpha) {
    SansFont font;
    CBmp16 bmp(40, 16, false);
    bmp.Fill(0x7FFF);
    bmp.TextOut(StrW(u"Hi"), 1, 1, font, 0x0000FF, 0);
    int32_t red = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 40; ++x)
            red += bmp.GetScanLine(y)[x] == 0x7C00; // fully covered pixels: pure red
    EXPECT_GT(red, 5);

    // The failure leaves the held context as it was: its font and colours are put back.
    bmp.DCCreate();
    const COLORREF colour = SetTextColor(bmp.GetDC(), 0x123456);
    RECT rect = {0, 0, 40, 16};
    EXPECT_EQ(ThrownMessage([&] { bmp.DrawText(StrW(u"Hi"), rect, font, 0xFF, 0, 0, true); }),
              u"CBmp16::AlphaBackup: not implemented");
    EXPECT_EQ(bmp.GetDC()->font, nullptr);
    EXPECT_EQ(SetTextColor(bmp.GetDC(), colour), 0x123456u);
    bmp.DCRelease();
}

TEST(BitmapDeviceContext, NestedCallsShareOneContextUntilTheLastRelease) {
    CBmp32 bmp(4, 4, false);
    EXPECT_EQ(bmp.GetDC(), nullptr);
    HDC first = bmp.DCCreate();
    EXPECT_EQ(bmp.DCCreate(), first);
    bmp.DCRelease();
    EXPECT_EQ(bmp.GetDC(), first);
    bmp.DCRelease();
    EXPECT_EQ(bmp.GetDC(), nullptr);
    bmp.DCRelease(); // one too many changes nothing
    EXPECT_NE(bmp.DCCreate(), nullptr);
    bmp.DCRelease();

    // Text calls without a held context borrow one and give the pixels back.
    SansFont font;
    bmp.TextOut(StrW(u"x"), 0, 0, font, 0, 0);
    EXPECT_EQ(bmp.GetDC(), nullptr);
    CBmp32 empty(0, 0, false);
    EXPECT_EQ(ThrownMessage([&] { empty.DCCreate(); }), u"CBmp::DCCreate: can't select HBITMAP into DC");
    SIZE extent;
    empty.GetTextExtent(StrW(u"x"), font, extent);
    EXPECT_GT(extent.cx, 0);
    empty.GetTextExtent(StrW(u""), font, extent);
    EXPECT_EQ(extent.cx, 0);
    EXPECT_EQ(extent.cy, 0);
}

TEST(BitmapDeviceContext, AKeptContextFollowsThePixels) {
    CBmp32 bmp(4, 4, true);
    ASSERT_NE(bmp.GetDC(), nullptr);
    EXPECT_EQ(bmp.GetDC()->bitmap->width, 4);
    bmp.SetSize(9, 3);
    ASSERT_NE(bmp.GetDC(), nullptr);
    EXPECT_EQ(bmp.GetDC()->bitmap->width, 9);
    EXPECT_EQ(bmp.GetDC()->bitmap->bits, bmp.GetBits());
    bmp.SetSize(0, 0);
    EXPECT_EQ(bmp.GetDC(), nullptr);
    CBmp32 none(0, 0, true);
    EXPECT_EQ(none.GetDC(), nullptr);
    // A context a caller never released goes with the bitmap (the leak check sees to it).
    auto* held = new CBmp32(3, 3, false);
    held->DCCreate();
    held->SetSize(5, 5);
    EXPECT_EQ(held->GetDC()->bitmap->width, 5);
    delete held;
}

TEST(BitmapDeviceContext, DrawToDCCopiesOrStretches) {
    std::mt19937 random(11);
    CBmp32 src(6, 4, false), dst(16, 12, false);
    for (int32_t i = 0; i < 24; ++i)
        src.GetPixels()[i] = random();
    dst.Fill(0);
    HDC target = dst.DCCreate();
    src.DrawToDC(target, {1, 2, 7, 6}, {0, 0, 6, 4});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(dst.GetScanLine(y + 2)[x + 1], src.GetScanLine(y)[x]);
    SetStretchBltMode(target, COLORONCOLOR);
    src.DrawToDC(target, {0, 0, 12, 8}, {0, 0, 6, 4});
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(dst.GetScanLine(y)[x], src.GetScanLine(y / 2)[x / 2]);
    // Partly outside both bitmaps: only the overlap is written.
    dst.Fill(0);
    src.DrawToDC(target, {12, 10, 18, 14}, {-2, -1, 4, 3});
    EXPECT_EQ(dst.GetScanLine(11)[14], src.GetScanLine(0)[0]);
    EXPECT_EQ(dst.GetScanLine(11)[15], src.GetScanLine(0)[1]);
    EXPECT_EQ(dst.GetScanLine(11)[13], 0u);
    EXPECT_EQ(dst.GetScanLine(10)[14], 0u);
    dst.DCRelease();
}

} // namespace
