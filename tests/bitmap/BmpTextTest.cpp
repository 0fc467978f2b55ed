// Text on software bitmaps and their device contexts: "Hello" measured and drawn in the 8-point
// sans face, the alignment and mode codes, measuring without drawing, alpha kept or cleared under
// text, nested and kept device contexts, and blits into another bitmap's context.
#include "bitmap/Bmp16.h"
#include "bitmap/Bmp32.h"

#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include "foundation/core/Exception.h"
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

StrW Text(const char16_t* text) { return StrW(text); }

// The face and size the engine's own text uses: "Arial", 8 points at 96 dots per inch.
class SansFont {
public:
    explicit SansFont(int32_t height = -11, int32_t weight = 400) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = FF_SWISS;
        std::memcpy(lf.lfFaceName, u"Arial", sizeof u"Arial");
        font = CreateFontIndirectW(lf);
    }
    ~SansFont() { DeleteFont(font); }
    SansFont(const SansFont&) = delete;
    SansFont& operator=(const SansFont&) = delete;
    operator HFONT() const { return font; }

private:
    HFONT font;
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
    bmp.GetTextExtent(Text(u"Hello"), font, extent);
    TEXTMETRICW tm;
    bmp.GetTextMetrics(font, tm);
    EXPECT_EQ(extent.cx, 24);
    EXPECT_EQ(extent.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent, 10);

    bmp.Fill(0xFFFFFFFFu);
    bmp.TextOut(Text(u"Hello"), 2, 1, font, 0x000000, 0);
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

} // namespace
