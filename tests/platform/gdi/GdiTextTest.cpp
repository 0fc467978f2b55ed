// The GDI layer's text: fonts found by name and family, their metrics, measuring, one line placed by
// the alignment flags, and formatted text in a rectangle.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiShape.h"

#include "platform/gdi/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace gditest;

namespace {

// COLORREF 0x00BBGGRR and the same colour as a 32-bit pixel whose alpha text output cleared.
constexpr COLORREF kTextColour = 0x00C04020;
constexpr uint32_t kTextPixel = 0x002040C0;
// Opaque on purpose: text output clears the alpha of a pixel it touches, so such a pixel differs
// from the paper even where faint coverage leaves its colour almost unchanged.
constexpr uint32_t kPaper = 0xFF808080;

// Tests one 8-bit channel, picked by shift, of a blended pixel. The end points are sorted first
// because a blend can go either way: from kPaper to kTextPixel red falls from 0x80 to 0x20, while
// blue rises from 0x80 to 0xC0.
bool Between(uint32_t value, uint32_t a, uint32_t b, int shift) {
    const uint32_t v = value >> shift & 0xFF, lo = std::min(a >> shift & 0xFF, b >> shift & 0xFF),
                   hi = std::max(a >> shift & 0xFF, b >> shift & 0xFF);
    return v >= lo && v <= hi;
}

// ---------------------------------------------------------------------------------------------
// Fonts

struct FaceCase {
    std::u16string face;
    // Pitch and family flags share this one byte, so a row can combine them, as in FIXED_PITCH |
    // FF_ROMAN.
    uint8_t pitchAndFamily;
    int32_t weight;
    // The family name FreeType reports for the opened face, not the name that was asked for.
    const char* family;
    bool bold;
};

// The rows fix an order of precedence. A known name needs no flags; an empty or unknown one falls
// back on pitch and family, where FIXED_PITCH beats FF_ROMAN, and with neither flag the sans face
// is chosen. A weight of 0 states no preference and yields the regular face.
TEST(GdiFont, FacesResolveToTheirMetricCompatibleFamilies) {
    const FaceCase cases[] = {
        {u"Arial", 0, 400, "Liberation Sans", false},
        {u"Tahoma", 0, 400, "Liberation Sans", false},
        {u"", 0, 400, "Liberation Sans", false},
        {u"No Such Face", 0, 400, "Liberation Sans", false},
        {u"Times New Roman", 0, 400, "Liberation Serif", false},
        {u"", FF_ROMAN, 400, "Liberation Serif", false},
        {u"No Such Face", FF_ROMAN, 400, "Liberation Serif", false},
        {u"Courier New", 0, 400, "Liberation Mono", false},
        {u"", FIXED_PITCH, 400, "Liberation Mono", false},
        {u"", FIXED_PITCH | FF_ROMAN, 400, "Liberation Mono", false},
        {u"Arial", 0, 700, "Liberation Sans", true},
        {u"", FF_ROMAN, 700, "Liberation Serif", true},
        {u"Tahoma", 0, 0, "Liberation Sans", false},
    };
    for (const FaceCase& c : cases) {
        Font font(Describe(c.face, -16, c.weight, c.pitchAndFamily));
        ASSERT_NE(font.handle, nullptr);
        // Narrowing each UTF-16 unit to a char is enough for the messages, since the face names in
        // the table are ASCII.
        const std::string face(c.face.begin(), c.face.end());
        EXPECT_STREQ(font.handle->face->family_name, c.family) << "\"" << face << "\" " << int(c.pitchAndFamily);
        EXPECT_EQ((font.handle->face->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.bold)
            << "\"" << face << "\" weight " << c.weight;
        // The metrics must give the weight of the face that was opened, not the number requested:
        // a request of 0 reports 400.
        EXPECT_EQ(font.handle->metrics.tmWeight, c.bold ? 700 : 400) << "\"" << face << "\"";
    }
}

TEST(GdiFont, ItalicRequestOpensAnItalicFace) {
    LOGFONTW lf = Describe(u"Arial", -16);
    lf.lfItalic = 1;
    Font font(lf);
    ASSERT_NE(font.handle, nullptr);
    // This style flag belongs to the opened font face itself, so slanting an upright face while
    // rendering would not satisfy it.
    EXPECT_NE(font.handle->face->style_flags & FT_STYLE_FLAG_ITALIC, 0);
    EXPECT_EQ(font.handle->metrics.tmItalic, 1);
}

// A negative lfHeight gives the em size and leaves the cell to follow from it. For -16 the face
// must be sized at 16 pixels per em, and the internal leading is whatever the cell has beyond
// that: a cell of 18 would have to report 2.
TEST(GdiFont, CharacterHeightIsThePixelsPerEm) {
    for (int32_t height : {-8, -11, -12, -13, -16, -20, -37, -100}) {
        Font font(Describe(u"Arial", height));
        ASSERT_NE(font.handle, nullptr);
        const TEXTMETRICW& tm = font.handle->metrics;
        EXPECT_EQ(font.handle->face->size->metrics.y_ppem, -height);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << height;
        // The height is negative here, so adding it subtracts the em from the cell.
        EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight + height) << height;
        EXPECT_GT(tm.tmDescent, 0) << height;
        EXPECT_GT(tm.tmAscent, tm.tmDescent) << height;
    }
}

// A cell height of 11, 23 or 33 came out 2 pixels too tall.
TEST(GdiFont, CellHeightIsTheRequestedHeight) {
    // Positive heights ask for the whole cell, ascent plus descent, so the em has to be derived
    // from the face's proportions. Three families are tried because those proportions differ
    // between faces.
    for (const char16_t* face : {u"Arial", u"Times New Roman", u"Courier New"})
        for (int32_t height = 6; height <= 60; ++height) {
            Font font(Describe(face, height));
            ASSERT_NE(font.handle, nullptr);
            const TEXTMETRICW& tm = font.handle->metrics;
            // One pixel of slack: ascent and descent are whole pixels, and their sum need not hit
            // each requested height exactly.
            EXPECT_LE(std::abs(tm.tmHeight - height), 1) << height;
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << height;
            EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - int32_t(font.handle->face->size->metrics.y_ppem))
                << height;
        }
}

// No font is selected here, so metrics and extent come from whatever the device context starts
// with. The bounds are loose since the test asks for a readable size, not a particular one.
TEST(GdiFont, DefaultFontOfADeviceContextIsUsable) {
    Canvas canvas(8, 8);
    const TEXTMETRICW tm = Metrics(canvas.dc);
    EXPECT_GT(tm.tmHeight, 8);
    EXPECT_LT(tm.tmHeight, 40);
    EXPECT_GT(Extent(canvas.dc, u"x").cx, 0);
}

// Heights and widths at the ends of their range are clamped before anything is sized or rendered.
TEST(GdiFont, ExtremeSizesStayBounded) {
    struct Case {
        int32_t height, width;
    };
    // INT32_MIN is the awkward height: it asks for an em of 2147483648 pixels, and negating it
    // does not fit in an int32_t. The width cases keep an ordinary height of -12 so that lfWidth
    // alone is extreme.
    for (const Case& c : {Case{INT32_MIN, 0}, Case{INT32_MAX, 0}, Case{-100000, 0}, Case{1000000, 0},
                          Case{-12, INT32_MIN}, Case{-12, INT32_MAX}}) {
        LOGFONTW lf = Describe(u"Arial", c.height);
        lf.lfWidth = c.width;
        Font font(lf);
        ASSERT_NE(font.handle, nullptr) << c.height << " " << c.width;
        // Made after the font, so it is destroyed first and its device context is gone before the
        // font it had selected is deleted.
        Canvas canvas(48, 48);
        SelectFont(canvas.dc, font.handle);
        const TEXTMETRICW tm = Metrics(canvas.dc);
        EXPECT_GT(tm.tmHeight, 0);
        EXPECT_LT(tm.tmHeight, 10000) << c.height;
        EXPECT_GT(Extent(canvas.dc, u"W").cx, 0);
        SetBkMode(canvas.dc, TRANSPARENT);
        // The text starts above and to the left of the canvas, so the cell of a huge glyph reaches
        // over it from outside and rendering has to cut the glyph at the canvas edges.
        EXPECT_TRUE(ExtTextOutW(canvas.dc, -20, -20, 0, nullptr, u"W", 1));
    }
}

// Each rendered glyph of a font at the largest size is megabytes: the cache of them is bounded by
// size, not only by count.
TEST(GdiFont, GlyphCacheOfAHugeFontStaysSmall) {
    // The smallest lfHeight is clamped to the largest em, which makes each glyph as costly as it
    // can get.
    Font font(Describe(u"Arial", INT32_MIN));
    ASSERT_NE(font.handle, nullptr);
    Canvas canvas(16, 16);
    SelectFont(canvas.dc, font.handle);
    SetBkMode(canvas.dc, TRANSPARENT);
    // Twelve different letters, so that no glyph is reused and each one has to be rendered for
    // this line.
    const std::u16string text = u"WMQBDGHKNORS";
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, text.data(), int32_t(text.size())));
    size_t cached = 0, largest = 0;
    // Reads the font's own glyph map after drawing. That needs no lock here, since no other thread
    // uses this font.
    for (const auto& [glyph, image] : font.handle->glyphs) {
        cached += image.coverage.size();
        largest = std::max(largest, image.coverage.size());
    }
    // Checks the premise first: at least one cached image exceeds 1 MiB (1 << 20 bytes). Were the
    // glyphs small, the 48 MiB limit on the next line would hold without any bounding at work.
    EXPECT_GT(largest, size_t(1) << 20);
    EXPECT_LE(cached, size_t(48) << 20);
    SelectFont(canvas.dc, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Measuring

class GdiExtent : public testing::Test {
protected:
    void SetUp() override { SelectFont(canvas.dc, font.handle); }

    // Must stay declared before the canvas. Members are destroyed in reverse order, so the device
    // context goes first and the font is not deleted while still selected.
    Font font{Describe(u"Arial", -20)};
    // The size hardly matters, because these tests measure text and never look at pixels.
    Canvas canvas{8, 8};
};

// The pairs are chosen to break if shaping features were on: AV and To are usual kerning pairs, fi
// and ffl usual ligatures. The pair "a " and "b" also requires that a trailing space counts
// towards the width.
TEST_F(GdiExtent, WidthsAddUpWithoutKerningOrLigatures) {
    const int32_t height = Metrics(canvas.dc).tmHeight;
    struct Case {
        std::u16string whole, first, second;
    };
    for (const Case& c : {Case{u"AV", u"A", u"V"}, Case{u"To", u"T", u"o"}, Case{u"fi", u"f", u"i"},
                          Case{u"ffl", u"ff", u"l"}, Case{u"HelloHello", u"Hello", u"Hello"},
                          Case{u"a b", u"a ", u"b"}}) {
        const SIZE whole = Extent(canvas.dc, c.whole);
        EXPECT_EQ(whole.cx, Extent(canvas.dc, c.first).cx + Extent(canvas.dc, c.second).cx)
            << std::string(c.whole.begin(), c.whole.end());
        EXPECT_EQ(whole.cy, height);
    }
}

TEST_F(GdiExtent, EmptyTextIsOneLineHighAndNoWidth) {
    // Starts at -1 so that a call which reports success without writing the size is noticed.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc, u"", 0, size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, Metrics(canvas.dc).tmHeight);
    // A null pointer is accepted as long as the length is zero; with a length of 3 it fails, as
    // BadArgumentsFail checks.
    EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc, nullptr, 0, size));
}

TEST_F(GdiExtent, BadArgumentsFail) {
    SIZE size{};
    // A length of -1 is an error for this function, whereas DrawTextW takes it to mean
    // null-terminated text (see LengthAndFailures).
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, u"ab", -1, size));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, nullptr, 3, size));
    EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"ab", 2, size));
    TEXTMETRICW tm{};
    EXPECT_FALSE(GetTextMetricsW(nullptr, tm));
}

// ---------------------------------------------------------------------------------------------
// Right-to-left text

constexpr char16_t kShalom[] = u"\u05E9\u05DC\u05D5\u05DD"; // shin lamed vav final-mem

// Returns the glyph indices of one shaped line in the order they stand from left to right. It
// calls GdiShape directly instead of going through a device context, so it takes the font's lock
// itself; the mutex is not recursive, and a caller must not already hold it.
std::vector<uint32_t> VisualGlyphs(GdiFontObject& font, const std::u16string& text) {
    std::lock_guard<std::mutex> guard(font.lock);
    GdiShapedLine line;
    GdiShape(font, text.data(), int32_t(text.size()), line);
    std::vector<uint32_t> glyphs;
    for (const GdiShapedGlyph& g : line.glyphs)
        glyphs.push_back(g.glyph);
    return glyphs;
}

TEST_F(GdiExtent, HebrewRunsRightToLeft) {
    FT_Face face = font.handle->face;
    const auto glyph = [&](char16_t c) { return uint32_t(FT_Get_Char_Index(face, c)); };
    // Index 0 is FreeType's answer for a character the face lacks. If the letters were missing
    // they would share that index, and the comparison of orders below would pass whatever the
    // order was.
    ASSERT_NE(glyph(u'\u05DD'), 0u) << "the face has no Hebrew";
    // The string is stored in reading order, shin first, so from left to right the expected list
    // is its reverse: final mem, vav, lamed, shin.
    const std::vector<uint32_t> shalom = {glyph(u'\u05DD'), glyph(u'\u05D5'), glyph(u'\u05DC'), glyph(u'\u05E9')};
    EXPECT_EQ(VisualGlyphs(*font.handle, kShalom), shalom);
    EXPECT_EQ(Extent(canvas.dc, kShalom).cx, Extent(canvas.dc, u"\u05E9\u05DC").cx + Extent(canvas.dc, u"\u05D5\u05DD").cx);
}

// Text output reads left to right unless asked otherwise: a line that starts with Hebrew keeps that
// run at its left end (it came out at the right end).
TEST_F(GdiExtent, MixedTextKeepsLeftToRightReadingOrder) {
    FT_Face face = font.handle->face;
    const auto glyph = [&](char16_t c) { return uint32_t(FT_Get_Char_Index(face, c)); };
    // Only the Hebrew run is reversed within itself: alef bet space a b becomes bet alef space a
    // b. With a right-to-left base direction the Latin letters would stand on the left instead.
    const std::vector<uint32_t> hebrewFirst = {glyph(u'\u05D1'), glyph(u'\u05D0'), glyph(u' '), glyph(u'a'),
                                               glyph(u'b')};
    EXPECT_EQ(VisualGlyphs(*font.handle, u"\u05D0\u05D1 ab"), hebrewFirst);
    // The counterpart that starts with a Latin letter. It would look the same if the direction
    // were taken from the first strong letter, so the case above is the one that tells the two
    // rules apart.
    const std::vector<uint32_t> latinFirst = {glyph(u'a'), glyph(u'b'), glyph(u' '), glyph(u'\u05D1'),
                                              glyph(u'\u05D0')};
    EXPECT_EQ(VisualGlyphs(*font.handle, u"ab \u05D0\u05D1"), latinFirst);
}

// The drawn Hebrew word is its letters drawn one by one from the right.
TEST(GdiBidi, HebrewDrawsAsItsLettersFromTheRight) {
    Font font(Describe(u"Arial", -24));
    Canvas word(120, 40), letters(120, 40);
    for (Canvas* c : {&word, &letters}) {
        SelectFont(c->dc, font.handle);
        SetBkMode(c->dc, TRANSPARENT);
    }
    EXPECT_TRUE(ExtTextOutW(word.dc, 10, 5, 0, nullptr, kShalom, 4));
    int32_t x = 10;
    // Goes from the last stored letter to the first, because the last one stands leftmost. Each
    // letter is drawn at x, which then moves on by that letter's own extent, so a match also shows
    // that the word's advances are those of its single letters.
    for (int i = 3; i >= 0; --i) {
        EXPECT_TRUE(ExtTextOutW(letters.dc, x, 5, 0, nullptr, kShalom + i, 1));
        x += Extent(letters.dc, std::u16string(1, kShalom[i])).cx;
    }
    // Two blank canvases would compare equal too, so something must have been drawn before the
    // comparison means anything.
    EXPECT_FALSE(Empty(Ink(word, 0xFF123456)));
    EXPECT_EQ(FirstDifference(word, letters), "");
    for (Canvas* c : {&word, &letters})
        SelectFont(c->dc, nullptr);
}

// ---------------------------------------------------------------------------------------------
// One line at a reference point

class GdiTextOut : public testing::Test {
protected:
    void SetUp() override { Prepare(canvas); }
    // Canvases are made after the font and so let go of it first.
    void Prepare(Canvas& c) {
        // Sets only the font and the text colour. The background mode stays at its default, which
        // fills the text cell, so tests that look at the ink alone switch to TRANSPARENT
        // themselves.
        SelectFont(c.dc, font.handle);
        SetTextColor(c.dc, kTextColour);
    }

    Font font{Describe(u"Arial", -20)};
    Canvas canvas{200, 120, 32, kPaper};
};

// Draws once with the default alignment as the reference, then repeats the text under nine flag
// pairs and expects the same ink moved by a known offset. Comparing offsets avoids having to know
// where the glyphs' ink lies within the cell.
TEST_F(GdiTextOut, AlignmentPlacesTheTextBoxAtTheReferencePoint) {
    const TEXTMETRICW tm = Metrics(canvas.dc);
    const std::u16string text = u"Hg";
    const int32_t width = Extent(canvas.dc, text).cx;
    const int32_t x = 100, y = 60;
    SetBkMode(canvas.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(canvas.dc, x, y, 0, nullptr, text.data(), 2));
    const RECT reference = Ink(canvas, kPaper);
    // Left-top: the ink lies in the cell that starts at the point.
    EXPECT_GE(reference.left, x);
    EXPECT_LE(reference.right, x + width);
    EXPECT_GE(reference.top, y);
    EXPECT_LE(reference.bottom, y + tm.tmHeight);
    struct Horizontal {
        uint32_t flag;
        // shift is the expected move of the ink from the reference, and slack the deviation
        // allowed. Centring gets one pixel because half of an odd width may round either way: for
        // a width of 25, -width / 2 is -12 here, while rounding down would give -13.
        int32_t shift, slack;
    };
    struct Vertical {
        uint32_t flag;
        int32_t shift;
    };
    for (const Horizontal& h : {Horizontal{TA_LEFT, 0, 0}, Horizontal{TA_CENTER, -width / 2, 1},
                                Horizontal{TA_RIGHT, -width, 0}})
        for (const Vertical& v : {Vertical{TA_TOP, 0}, Vertical{TA_BASELINE, -tm.tmAscent},
                                  Vertical{TA_BOTTOM, -tm.tmHeight}}) {
            // A fresh sheet for each pair: ink left by an earlier pair would widen the bounding
            // box.
            Canvas drawn(200, 120, 32, kPaper);
            Prepare(drawn);
            SetBkMode(drawn.dc, TRANSPARENT);
            SetTextAlign(drawn.dc, h.flag | v.flag);
            ASSERT_TRUE(ExtTextOutW(drawn.dc, x, y, 0, nullptr, text.data(), 2));
            const RECT ink = Ink(drawn, kPaper);
            SCOPED_TRACE(testing::Message() << "align " << (h.flag | v.flag));
            EXPECT_LE(std::abs(ink.left - (reference.left + h.shift)), h.slack);
            EXPECT_LE(std::abs(ink.right - (reference.right + h.shift)), h.slack);
            EXPECT_EQ(ink.top, reference.top + v.shift);
            EXPECT_EQ(ink.bottom, reference.bottom + v.shift);
        }
}

TEST_F(GdiTextOut, CapitalSitsOnTheBaseline) {
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_LEFT | TA_BASELINE);
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 20, 50, 0, nullptr, u"H", 1));
    const RECT ink = Ink(canvas, kPaper);
    // An H has no descender, and the bottom of the ink box is exclusive. A bottom of 50 therefore
    // means that the last inked row is 49, directly above the baseline.
    EXPECT_EQ(ink.bottom, 50);
    EXPECT_GT(50 - ink.top, 10); // a cap height of about 0.7 em
}

TEST_F(GdiTextOut, CoveredPixelsTakeTheColourAndLoseTheirAlpha) {
    // Large and bold, so that the stems are several pixels wide and have an interior that is
    // covered completely, not just blended edges.
    Font big(Describe(u"Arial", -48, 700));
    // A sheet made after the font lets go of it first.
    Canvas sheet(200, 120, 32, kPaper);
    Prepare(sheet);
    SelectFont(sheet.dc, big.handle);
    SetBkMode(sheet.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(sheet.dc, 10, 10, 0, nullptr, u"IH", 2));
    int32_t full = 0, touched = 0;
    for (int32_t y = 0; y < sheet.Height(); ++y)
        for (int32_t x = 0; x < sheet.Width(); ++x) {
            const uint32_t p = sheet.At(x, y);
            if (p == kPaper)
                continue;
            ++touched;
            // Adds 1 for a pixel that took exactly the text colour; the blended ones count in
            // touched alone.
            full += p == kTextPixel;
            ASSERT_EQ(p >> 24, 0u) << x << "," << y;
            // Blue, green and red in turn. Each must lie between paper and text colour, so a
            // swapped channel or an overflow in the blend shows up as a value outside that range.
            for (int shift : {0, 8, 16})
                ASSERT_TRUE(Between(p, kPaper, kTextPixel, shift)) << std::hex << p;
        }
    EXPECT_GT(full, 100);
    // Some touched pixels must be only partly covered, which shows that the edges were smoothed.
    EXPECT_GT(touched, full);
}

TEST_F(GdiTextOut, OpaqueModeFillsTheCellTransparentDoesNot) {
    const TEXTMETRICW tm = Metrics(canvas.dc);
    const std::u16string text = u"Hi";
    const int32_t width = Extent(canvas.dc, text).cx;
    // Text in the background colour: an opaque cell is then one block of that colour.
    SetBkColor(canvas.dc, kTextColour);
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 30, 40, 0, nullptr, text.data(), 2));
    // Half-open like other RECTs: right and bottom are the first column and row outside the cell.
    const RECT cell = {30, 40, 30 + width, 40 + tm.tmHeight};
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x) {
            const bool inside = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
            // The whole canvas is compared, so this catches both a gap in the cell and any pixel
            // painted outside it.
            ASSERT_EQ(canvas.At(x, y), inside ? kTextPixel : kPaper) << x << "," << y;
        }

    Canvas clear(200, 120, 32, kPaper);
    Prepare(clear);
    SetBkMode(clear.dc, TRANSPARENT);
    // Green would stand out if the cell were filled by mistake. The glyphs leave the cell's
    // corners free, so the two corners checked below must still be paper.
    SetBkColor(clear.dc, 0x0000FF00);
    ASSERT_TRUE(ExtTextOutW(clear.dc, 30, 40, 0, nullptr, text.data(), 2));
    EXPECT_EQ(clear.At(cell.left, cell.top), kPaper);
    EXPECT_EQ(clear.At(cell.right - 1, cell.bottom - 1), kPaper);
    EXPECT_FALSE(Empty(Ink(clear, kPaper)));
}

TEST_F(GdiTextOut, ClippedOutputStaysInItsRectangle) {
    SetBkColor(canvas.dc, 0x0000FF00);
    // Chosen to lie within the opaque cell that starts at (30, 40). The fill then covers the
    // entire clip, and the changed area must equal it exactly rather than merely fit inside.
    const RECT clip = {40, 45, 70, 58};
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 30, 40, ETO_CLIPPED, &clip, u"Hello", 5));
    ExpectSameRect(Ink(canvas, kPaper), clip);
}

TEST_F(GdiTextOut, OpaqueRectangleIsFilledWithTheBackground) {
    // The background mode governs the text cell, not the ETO_OPAQUE rectangle, which has to be
    // filled even in transparent mode.
    SetBkMode(canvas.dc, TRANSPARENT);
    SetBkColor(canvas.dc, 0x0000FF00);
    const RECT rect = {10, 10, 150, 60};
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 20, 20, ETO_OPAQUE, &rect, u"Hi", 2));
    ExpectSameRect(Ink(canvas, kPaper), rect);
    EXPECT_EQ(canvas.At(rect.left, rect.top), 0x0000FF00u);
    EXPECT_EQ(canvas.At(rect.right - 1, rect.bottom - 1), 0x0000FF00u);
    // Options that need a rectangle fail without one.
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, nullptr, u"Hi", 2));
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, ETO_CLIPPED, nullptr, u"Hi", 2));
}

TEST_F(GdiTextOut, UnaliasedTextCoversWholePixels) {
    LOGFONTW lf = Describe(u"Arial", -20);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    Font sharp(lf);
    // A sheet made after the font lets go of it first.
    Canvas sheet(200, 120, 32, kPaper);
    Prepare(sheet);
    SelectFont(sheet.dc, sharp.handle);
    SetBkMode(sheet.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(sheet.dc, 10, 10, 0, nullptr, u"Sharp &", 7));
    int32_t inked = 0;
    for (int32_t y = 0; y < sheet.Height(); ++y)
        for (int32_t x = 0; x < sheet.Width(); ++x) {
            const uint32_t p = sheet.At(x, y);
            // Without smoothing a pixel is either covered or not, so a single blended value fails
            // the test.
            ASSERT_TRUE(p == kPaper || p == kTextPixel) << std::hex << p;
            inked += p == kTextPixel;
        }
    EXPECT_GT(inked, 50);
}

// Underline and strike-out are solid rows across the text's width inside its cell, the one below
// the baseline and the other above it.
TEST_F(GdiTextOut, UnderlineAndStrikeOutSpanTheText) {
    for (bool underline : {true, false}) {
        LOGFONTW lf = Describe(u"Arial", -20);
        lf.lfUnderline = underline;
        lf.lfStrikeOut = !underline;
        Font lined(lf);
        Canvas drawn(200, 120, 32, kPaper);
        Prepare(drawn);
        SelectFont(drawn.dc, lined.handle);
        SetBkMode(drawn.dc, TRANSPARENT);
        const TEXTMETRICW tm = Metrics(drawn.dc);
        // The space matters: no row of the glyphs alone can fill the full width across it, so a
        // solid row must belong to the drawn line.
        const std::u16string text = u"a b";
        const int32_t width = Extent(drawn.dc, text).cx;
        ASSERT_TRUE(ExtTextOutW(drawn.dc, 20, 30, 0, nullptr, text.data(), 3));
        std::vector<int32_t> solid;
        for (int32_t y = 0; y < drawn.Height(); ++y) {
            int32_t run = 0;
            // Counts text-coloured pixels over exactly the measured width; a row qualifies only
            // when none is missing.
            for (int32_t x = 20; x < 20 + width; ++x)
                run += drawn.At(x, y) == kTextPixel;
            if (run == width)
                solid.push_back(y);
        }
        ASSERT_FALSE(solid.empty()) << underline;
        // The first row below the capitals. With the text at y = 30, the rows of an underline
        // start here or lower, and those of a strike-out lie above.
        const int32_t baseline = 30 + tm.tmAscent;
        for (int32_t y : solid) {
            EXPECT_GE(y, 30);
            EXPECT_LT(y, 30 + tm.tmHeight);
            EXPECT_EQ(y >= baseline, underline) << y;
        }
        // The line must stop at the measured width: the pixels just past its right end and just
        // before its left end remain paper. Indexing solid[0] relies on the assertion above that
        // the list is not empty.
        EXPECT_EQ(drawn.At(20 + width, solid[0]), kPaper);
        EXPECT_EQ(drawn.At(19, solid[0]), kPaper);
        SelectFont(drawn.dc, font.handle);
    }
}

// 16- and 24-bit rows are padded: text running off the right edge must stop at the last pixel.
TEST(GdiTextOutDepths, TextAtTheRightEdgeStaysInTheRow) {
    Font font(Describe(u"Arial", -20, 700));
    struct Case {
        uint16_t bits;
        int32_t width;
    };
    // DIB rows are padded to multiples of 4 bytes. 31 pixels of 16 bits take 62 bytes and leave 2
    // of padding; 33 pixels of 24 bits take 99 and leave 1; 30 pixels of 32 bits take 120 and
    // leave none.
    for (const Case& c : {Case{16, 31}, Case{24, 33}, Case{32, 30}}) {
        Canvas canvas(c.width, 24, c.bits, 0xFFFFFFFF);
        const std::vector<uint8_t> before = canvas.Bytes();
        SelectFont(canvas.dc, font.handle);
        SetBkMode(canvas.dc, TRANSPARENT);
        SetTextColor(canvas.dc, 0x000000FF); // pure red: exact in every depth
        // Starts 12 pixels before the edge, far too little room for four bold letters, so the
        // output is certain to run over.
        ASSERT_TRUE(ExtTextOutW(canvas.dc, c.width - 12, 2, 0, nullptr, u"HHHH", 4));
        const std::vector<uint8_t> after = canvas.Bytes();
        const size_t pitch = size_t(canvas.bitmap->pitch), used = size_t(c.width) * c.bits / 8;
        for (size_t row = 0; row < size_t(canvas.Height()); ++row)
            for (size_t b = used; b < pitch; ++b)
                ASSERT_EQ(after[row * pitch + b], before[row * pitch + b]) << c.bits << " bits, row " << row;
        // Guards against a pass for the wrong reason: text that stopped short of the edge would
        // leave the padding intact too. The last column must carry ink, and some pixel must be
        // fully red.
        bool lastColumnInked = false, fullRed = false;
        for (int32_t y = 0; y < canvas.Height(); ++y) {
            lastColumnInked |= (canvas.At(c.width - 1, y) & 0xFFFFFF) != 0xFFFFFF;
            for (int32_t x = 0; x < canvas.Width(); ++x)
                fullRed |= (canvas.At(x, y) & 0xFFFFFF) == 0xFF0000;
        }
        EXPECT_TRUE(lastColumnInked) << c.bits;
        EXPECT_TRUE(fullRed) << c.bits;
        SelectFont(canvas.dc, nullptr);
    }
}

TEST_F(GdiTextOut, FarCoordinatesDrawNothing) {
    // Each value lies far outside the canvas. Near the ends of the range, adding or subtracting
    // the text's width or height would no longer fit in an int32_t and could wrap round into view.
    const int32_t far[] = {INT32_MIN, INT32_MIN + 1, -100000, 100000, INT32_MAX - 1, INT32_MAX};
    const uint32_t aligns[] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_BOTTOM, TA_CENTER | TA_BASELINE};
    // A clip that excludes nothing. Its width, INT32_MAX - INT32_MIN, is 4294967295 and does not
    // fit in an int32_t either.
    const RECT everything = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    for (int32_t a : far)
        for (int32_t b : {a, 10, INT32_MIN, INT32_MAX})
            for (uint32_t align : aligns) {
                SetTextAlign(canvas.dc, align);
                ASSERT_TRUE(ExtTextOutW(canvas.dc, a, b, 0, nullptr, u"Hello", 5));
                // Swapping the arguments puts the far value on the other axis, so x and y each
                // meet it. The call must succeed although nothing is visible.
                ASSERT_TRUE(ExtTextOutW(canvas.dc, b, a, ETO_CLIPPED, &everything, u"Hello", 5));
                ASSERT_TRUE(Empty(Ink(canvas, kPaper))) << a << "," << b << " align " << align;
            }
}

TEST_F(GdiTextOut, WithoutBitmapOrTextNothingIsDrawn) {
    HDC bare = CreateCompatibleDC(nullptr);
    // Drawing without a selected bitmap counts as success with no effect, unlike the null device
    // context further down, which fails.
    EXPECT_TRUE(ExtTextOutW(bare, 0, 0, 0, nullptr, u"Hi", 2));
    DeleteDC(bare);
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 10, 10, 0, nullptr, u"", 0));
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 10, 10, 0, nullptr, nullptr, 2));
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 10, 10, 0, nullptr, u"Hi", -1));
    EXPECT_FALSE(ExtTextOutW(nullptr, 10, 10, 0, nullptr, u"Hi", 2));
    EXPECT_TRUE(Empty(Ink(canvas, kPaper)));
}

// ---------------------------------------------------------------------------------------------
// Formatted text

class GdiDrawText : public GdiTextOut {
protected:
    // Measures with the fixture's canvas. The result holds for the other sheets too, because
    // Prepare gives them the same font.
    int32_t Width(const std::u16string& text) { return Extent(canvas.dc, text).cx; }

    // DrawTextW of text in rect draws exactly `lines`, the first at firstTop, each placed as the
    // format's horizontal flags say, clipped to rect; DT_CALCRECT bounds them; the return value is
    // the bottom of the last line from the rectangle's top.
    void ExpectLines(const std::u16string& text, const RECT& rect, uint32_t format,
                     const std::vector<std::u16string>& lines, int32_t firstTop) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(text.begin(), text.end()) << "\" format " << format);
        const int32_t height = Metrics(canvas.dc).tmHeight;
        Canvas drawn(200, 120, 32, kPaper), expected(200, 120, 32, kPaper);
        Prepare(drawn);
        Prepare(expected);
        SetBkMode(drawn.dc, TRANSPARENT);
        SetBkMode(expected.dc, TRANSPARENT);
        RECT r = rect;
        EXPECT_EQ(DrawTextW(drawn.dc, text.data(), int32_t(text.size()), r, format),
                  firstTop - rect.top + height * int32_t(lines.size()));
        EXPECT_EQ(r.left, rect.left);
        EXPECT_EQ(r.right, rect.right);
        int32_t widest = 0;
        for (size_t n = 0; n < lines.size(); ++n) {
            const int32_t width = Width(lines[n]);
            widest = std::max(widest, width);
            int32_t x = rect.left;
            // DT_LEFT is zero and cannot be tested for, so left alignment is what remains when
            // neither flag is set.
            if (format & DT_CENTER)
                x = rect.left + (rect.right - rect.left - width) / 2;
            else if (format & DT_RIGHT)
                x = rect.right - width;
            const uint32_t clip = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
            // The expected picture is built from single ExtTextOutW calls, one per line, so
            // DrawTextW is compared with the primitive that the GdiTextOut tests cover.
            ASSERT_TRUE(ExtTextOutW(expected.dc, x, firstTop + height * int32_t(n), clip, &rect, lines[n].data(),
                                    int32_t(lines[n].size())));
        }
        EXPECT_EQ(FirstDifference(drawn, expected), "");

        // DrawTextW takes the rectangle by reference, so the measuring pass starts again from the
        // original.
        r = rect;
        Canvas untouched(200, 120, 32, kPaper);
        Prepare(untouched);
        // When measuring, the result is the bare height of the lines: vertical placement adds
        // nothing, and the top stays where it was.
        EXPECT_EQ(DrawTextW(untouched.dc, text.data(), int32_t(text.size()), r, format | DT_CALCRECT),
                  height * int32_t(lines.size()));
        // The right edge follows the widest line even beyond the rectangle passed in, as happens
        // with a word too long to break.
        EXPECT_EQ(r.right, rect.left + widest);
        EXPECT_EQ(r.bottom, rect.top + height * int32_t(lines.size()));
        EXPECT_TRUE(Empty(Ink(untouched, kPaper)));
    }
};

TEST_F(GdiDrawText, SingleLineMeasuresAsItsExtent) {
    // The rectangle is empty, so the clipped formats check the measurements and the return value,
    // while DT_NOCLIP also lets the text appear and be compared.
    for (uint32_t format : {DT_SINGLELINE, DT_LEFT, DT_SINGLELINE | DT_NOCLIP})
        ExpectLines(u"Hello, world", {10, 20, 10, 20}, format, {u"Hello, world"}, 20);
}

TEST_F(GdiDrawText, WordsBreakBetweenWords) {
    // One pixel wider than the longer of the two expected lines. The assertion that follows makes
    // sure a third word does not fit, or the expected break would depend on the font.
    const int32_t width = std::max(Width(u"one two"), Width(u"six ten")) + 1;
    ASSERT_GT(Width(u"one two six"), width);
    ExpectLines(u"one two six ten", {5, 5, 5 + width, 110}, DT_WORDBREAK, {u"one two", u"six ten"}, 5);
    // A word wider than the rectangle stands alone on its line and widens the measured rectangle.
    const int32_t narrow = Width(u"a b");
    ASSERT_GT(Width(u"verylongword"), narrow);
    ExpectLines(u"a verylongword b", {5, 5, 5 + narrow, 110}, DT_WORDBREAK, {u"a", u"verylongword", u"b"}, 5);
    // Spaces at a break belong to no line: the next line starts at the left edge.
    ExpectLines(u"aa     bb", {5, 5, 5 + Width(u"aa") + 1, 110}, DT_WORDBREAK, {u"aa", u"bb"}, 5);
    // Line ends still end lines.
    ExpectLines(u"one two\nsix", {5, 5, 195, 110}, DT_WORDBREAK, {u"one two", u"six"}, 5);
}

TEST_F(GdiDrawText, LineEndsEndLines) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    // A carriage return directly followed by a line feed is one line end, but the reverse order is
    // two, with an empty line between. A line end at the very end adds no line, so "ab\n" is one
    // line high.
    const Case cases[] = {
        {u"ab\r\ncd", {u"ab", u"cd"}},     {u"ab\rcd", {u"ab", u"cd"}},   {u"ab\ncd", {u"ab", u"cd"}},
        {u"ab\r\n", {u"ab"}},              {u"ab\n", {u"ab"}},             {u"ab\n\ncd", {u"ab", u"", u"cd"}},
        {u"\nab", {u"", u"ab"}},           {u"ab\n\rcd", {u"ab", u"", u"cd"}},
    };
    for (const Case& c : cases)
        ExpectLines(c.text, {5, 5, 195, 110}, DT_LEFT, c.lines, 5);
}

TEST_F(GdiDrawText, AmpersandsAreDrawnAsTheyAre) {
    // Both the width and the pixels must be those of the raw string. If ampersands were read as
    // mnemonic prefixes, this text would shrink to "ab &c".
    ExpectLines(u"a&b &&c", {5, 5, 195, 110}, DT_SINGLELINE, {u"a&b &&c"}, 5);
}

TEST_F(GdiDrawText, HorizontalAndVerticalPlacement) {
    const int32_t height = Metrics(canvas.dc).tmHeight;
    const RECT rect = {20, 10, 180, 110};
    ExpectLines(u"short\nlonger line", rect, DT_CENTER, {u"short", u"longer line"}, rect.top);
    ExpectLines(u"short\nlonger line", rect, DT_RIGHT, {u"short", u"longer line"}, rect.top);
    // The rectangle is much higher than a line, so centring and bottom alignment give starting
    // rows clearly apart from rect.top.
    ExpectLines(u"middle", rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER, {u"middle"},
                rect.top + (rect.bottom - rect.top - height) / 2);
    ExpectLines(u"low", rect, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, {u"low"}, rect.bottom - height);
    // Vertical placement is for single lines only.
    ExpectLines(u"a\nb", rect, DT_VCENTER | DT_BOTTOM, {u"a", u"b"}, rect.top);
}

TEST_F(GdiDrawText, EndEllipsisFitsTheRectangle) {
    const std::u16string text = u"The quick brown fox";
    const int32_t width = Width(u"The quick") + 2;
    std::u16string shown;
    // Finds the longest beginning that still fits together with the dots: longer candidates come
    // later and overwrite shorter ones. The width is that of "The quick" plus 2, so the dots cost
    // some of its letters.
    for (size_t keep = 0; keep <= text.size(); ++keep)
        if (Width(text.substr(0, keep) + u"...") <= width)
            shown = text.substr(0, keep) + u"...";
    // More than the three dots alone, so at least one character of the text is kept and the case
    // is not trivial.
    ASSERT_GT(shown.size(), 3u);
    const RECT rect = {10, 10, 10 + width, 60};
    // DT_NOCLIP keeps clipping from hiding text that is too long. The helper's measuring pass also
    // expects the width of the shortened text, not of the original.
    ExpectLines(text, rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP, {shown}, 10);
    // Text that fits keeps all its characters.
    ExpectLines(u"The", rect, DT_SINGLELINE | DT_END_ELLIPSIS, {u"The"}, 10);
}

TEST_F(GdiDrawText, OutputIsClippedToTheRectangleUnlessAsked) {
    SetBkMode(canvas.dc, TRANSPARENT);
    // Only 30 by 10 pixels, smaller than the text in both directions, so clipping has something to
    // cut off on the right and at the bottom.
    RECT rect = {20, 20, 50, 30};
    ASSERT_GT(DrawTextW(canvas.dc, u"Hello world", 11, rect, DT_SINGLELINE), 0);
    const RECT ink = Ink(canvas, kPaper);
    EXPECT_FALSE(Empty(ink));
    EXPECT_GE(ink.left, rect.left);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_LE(ink.right, rect.right);
    EXPECT_LE(ink.bottom, rect.bottom);

    // Removes the first drawing, whose ink would otherwise be part of the second bounding box.
    canvas.Fill(kPaper);
    ASSERT_GT(DrawTextW(canvas.dc, u"Hello world", 11, rect, DT_SINGLELINE | DT_NOCLIP), 0);
    const RECT free = Ink(canvas, kPaper);
    EXPECT_GT(free.right, rect.right);
    EXPECT_GT(free.bottom, rect.bottom);
}

TEST_F(GdiDrawText, LengthAndFailures) {
    // b is copied before the first call, because DT_CALCRECT overwrites a.
    RECT a = {0, 0, 0, 0}, b = a;
    const int32_t height = DrawTextW(canvas.dc, u"ab", 2, a, DT_CALCRECT);
    EXPECT_GT(height, 0);
    // -1 stands for null-terminated text and must measure like the explicit length 2. Other
    // negative lengths fail, and a null pointer fails even with -1.
    EXPECT_EQ(DrawTextW(canvas.dc, u"ab", -1, b, DT_CALCRECT), height);
    EXPECT_EQ(b.right, a.right);
    RECT r = {0, 0, 50, 50};
    EXPECT_EQ(DrawTextW(nullptr, u"ab", 2, r, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc, u"ab", -2, r, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc, nullptr, 2, r, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc, nullptr, -1, r, 0), 0);
    EXPECT_TRUE(Empty(Ink(canvas, kPaper)));
}

// ---------------------------------------------------------------------------------------------
// Threads

// Threads that share one font whose glyphs are not yet rendered draw what one thread alone draws.
TEST(GdiThreads, SharedFontDrawsAsAlone) {
    std::u16string text = u"\u05E9\u05DC\u05D5\u05DD ";
    // Runs through the code units from A to z, including the six punctuation marks between the two
    // cases. Together with the Hebrew word this makes many distinct glyphs for the threads to
    // render at once.
    for (char16_t c = u'A'; c <= u'z'; ++c)
        text += c;
    const auto draw = [&](Canvas& canvas, HFONT font) {
        SelectFont(canvas.dc, font);
        SetBkMode(canvas.dc, TRANSPARENT);
        return ExtTextOutW(canvas.dc, 2, 2, 0, nullptr, text.data(), int32_t(text.size()));
    };
    for (int32_t height : {-13, -17, -21}) {
        // The reference comes from a font of its own, so the shared one starts with no glyphs.
        Font alone(Describe(u"Arial", height)), shared(Describe(u"Arial", height));
        Canvas reference(800, 30);
        // Runs before any thread exists, so the early return of a failed assertion cannot leave a
        // joinable std::thread behind, whose destructor would end the program.
        ASSERT_TRUE(draw(reference, alone.handle));
        // One slot per thread, written by that thread alone and read after the joins, so the
        // results need no lock of their own.
        std::vector<std::string> failures(4);
        // Holds each thread until the others have made their canvases, so that they begin drawing
        // together and compete for the unrendered glyphs. A thread that never arrived would block
        // the rest, which is why the wait comes before anything that can fail.
        std::latch start(ptrdiff_t(failures.size()));
        std::vector<std::thread> threads;
        // The index is captured by value: the loop changes t while earlier threads are still
        // running.
        for (size_t t = 0; t < failures.size(); ++t)
            threads.emplace_back([&, t] {
                Canvas canvas(800, 30);
                start.arrive_and_wait();
                if (!draw(canvas, shared.handle))
                    failures[t] = "drawing failed";
                else
                    failures[t] = FirstDifference(canvas, reference);
            });
        // Joining here also keeps the shared font and the reference canvas alive until the last
        // thread has finished with them.
        for (std::thread& thread : threads)
            thread.join();
        for (const std::string& failure : failures)
            EXPECT_EQ(failure, "") << height;
    }
}

// ---------------------------------------------------------------------------------------------
// Device context state

// Setters on a missing device context fail instead of dereferencing it.
TEST(GdiState, SettersWithoutDeviceContextFail) {
    // Failure values differ because 0 is a valid colour (black) and a valid alignment (TA_LEFT |
    // TA_TOP). Those setters need a special value, while the background and stretch modes start at
    // 1 and leave 0 free to mean failure.
    EXPECT_EQ(SetTextColor(nullptr, 0x123456), CLR_INVALID);
    EXPECT_EQ(SetBkColor(nullptr, 0x123456), CLR_INVALID);
    EXPECT_EQ(SetTextAlign(nullptr, TA_RIGHT), GDI_ERROR);
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
    EXPECT_EQ(SetStretchBltMode(nullptr, HALFTONE), 0);
}

} // namespace
