// The GDI layer's complex-script calls: items by direction and script, shaping with the script cache,
// placing, glyph extents and single glyphs drawn as the layer's text output draws them.
#include "platform/gdi/GdiScript.h"

#include "platform/gdi/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <unicode/uscript.h>

#include <string>
#include <vector>

using namespace gditest;

namespace {

// The three vectors run in parallel with one entry per expected item, and the size of starts is
// also the expected item count.
struct ItemCase {
    std::u16string text;
    std::vector<int32_t> starts; // iCharPos of each item
    std::vector<int> levels;
    std::vector<UScriptCode> scripts;
};

TEST(GdiScriptItemize, RunsSplitByLevelAndScriptInLogicalOrder) {
    // Spaces and digits have no script of their own and join a neighbouring run, even when they
    // come before the first letter. The space after the Hebrew word falls back to level 0 and so
    // opens the third item at 7. Text without any letters stays USCRIPT_COMMON.
    const ItemCase cases[] = {
        {u"Wind 12 kn", {0}, {0}, {USCRIPT_LATIN}},
        {u"  12 abc", {0}, {0}, {USCRIPT_LATIN}},
        {u"ab \u05E9\u05DC\u05D5\u05DD cd",
         {0, 3, 7},
         {0, 1, 0},
         {USCRIPT_LATIN, USCRIPT_HEBREW, USCRIPT_LATIN}},
        {u"\u041F\u0440\u0438 world", {0, 4}, {0, 0}, {USCRIPT_CYRILLIC, USCRIPT_LATIN}},
        {u"x\u65E5\u672C", {0, 1}, {0, 0}, {USCRIPT_LATIN, USCRIPT_HAN}},
        {u"12, 34", {0}, {0}, {USCRIPT_COMMON}},
    };
    for (const ItemCase& c : cases) {
        const int32_t count = int32_t(c.text.size());
        // There is one place more than the limit passed to the call, for the closing item that
        // follows the real ones.
        std::vector<SCRIPT_ITEM> items(size_t(count) + 1);
        int32_t itemCount = -1;
        ASSERT_EQ(ScriptItemize(c.text.data(), count, count, nullptr, nullptr, items.data(), &itemCount),
                  USP_OK);
        ASSERT_EQ(itemCount, int32_t(c.starts.size())) << std::string(c.text.begin(), c.text.end());
        for (int32_t i = 0; i < itemCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[size_t(i)].iCharPos, c.starts[size_t(i)]);
            EXPECT_EQ(items[size_t(i)].a.s.uBidiLevel, c.levels[size_t(i)]);
            // Odd levels run right to left, so the lowest bit of the level must agree with the
            // flag.
            EXPECT_EQ(items[size_t(i)].a.fRTL, c.levels[size_t(i)] & 1);
            EXPECT_EQ(items[size_t(i)].a.eScript, c.scripts[size_t(i)]);
        }
        // The closing item starts at the end of the text, which lets a caller take each item's
        // length as the next start minus its own.
        EXPECT_EQ(items[size_t(itemCount)].iCharPos, count);
    }
}

TEST(GdiScriptItemize, RefusesTooFewItemsAndBadArguments) {
    const std::u16string text = u"ab \u05E9\u05DC cd";
    SCRIPT_ITEM items[8];
    int32_t count = 0;
    // The text splits into three items, so a limit of 2 is a valid argument that proves too small.
    // The limit of 1 further down is refused as an argument.
    EXPECT_EQ(ScriptItemize(text.data(), int32_t(text.size()), 2, nullptr, nullptr, items, &count),
              USP_E_OUTOFMEMORY);
    EXPECT_EQ(ScriptItemize(text.data(), 0, 7, nullptr, nullptr, items, &count), USP_E_INVALIDARG);
    EXPECT_EQ(ScriptItemize(nullptr, 3, 7, nullptr, nullptr, items, &count), USP_E_INVALIDARG);
    EXPECT_EQ(ScriptItemize(text.data(), 3, 1, nullptr, nullptr, items, &count), USP_E_INVALIDARG);
}

// A canvas with Liberation Sans at an 11-pixel height selected, and a cache that frees itself.
class GdiScriptTest : public ::testing::Test {
protected:
    GdiScriptTest() : canvas(64, 32, 32, 0xFFFFFFFF), font(Describe(u"Arial", -11)) {
        SelectFont(canvas.dc, font.handle);
    }
    ~GdiScriptTest() override {
        // The font is deselected here, before the members are destroyed, because a font still
        // selected in a context cannot be deleted.
        ScriptFreeCache(&cache);
        SelectFont(canvas.dc, nullptr);
    }

    // Only the first item's analysis is returned, so the text must form a single run for the
    // result to hold for the whole of it. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    SCRIPT_ANALYSIS Analysis(const std::u16string& text) {
        SCRIPT_ITEM items[4];
        int32_t count = 0;
        EXPECT_EQ(ScriptItemize(text.data(), int32_t(text.size()), 3, nullptr, nullptr, items, &count),
                  USP_OK);
        return items[0].a;
    }

    // The outputs are refilled with 0xFFFF and -1 first, so that leftovers from an earlier call
    // cannot pass for results. The glyph vector stays 64 long whatever maxGlyphs says; only its
    // first glyphCount entries mean anything. Each call overwrites the last, so tests must copy
    // what they want to keep.
    HRESULT Shape(HDC dc, const std::u16string& text, int32_t maxGlyphs = 64) {
        SCRIPT_ANALYSIS a = Analysis(text);
        glyphs.assign(64, 0xFFFF);
        clusters.assign(text.size(), 0xFFFF);
        attributes.assign(64, {});
        glyphCount = -1;
        return ScriptShape(dc, &cache, text.data(), int32_t(text.size()), maxGlyphs, &a, glyphs.data(),
                           clusters.data(), attributes.data(), &glyphCount);
    }

    // Members are destroyed in reverse order, so the font goes before the canvas whose context had
    // it selected.
    Canvas canvas;
    Font font;
    SCRIPT_CACHE cache = nullptr;
    std::vector<uint16_t> glyphs, clusters;
    std::vector<SCRIPT_VISATTR> attributes;
    int32_t glyphCount = -1;
};

TEST_F(GdiScriptTest, ShapingAsksForTheContextOnceThenUsesTheCache) {
    // With neither a context nor a filled cache there is no font to shape with. The call asks for
    // a context and leaves the cache null.
    EXPECT_EQ(Shape(nullptr, u"Wind"), USP_E_PENDING);
    EXPECT_EQ(cache, nullptr);
    ASSERT_EQ(Shape(canvas.dc, u"Wind"), USP_OK);
    const std::vector<uint16_t> first(glyphs.begin(), glyphs.begin() + 4);
    // With the font out of the context and no context passed below, equal glyphs can only come
    // from what the cache holds.
    SelectFont(canvas.dc, nullptr);
    ASSERT_EQ(Shape(nullptr, u"Wind"), USP_OK);
    EXPECT_EQ(glyphCount, 4);
    EXPECT_EQ(std::vector<uint16_t>(glyphs.begin(), glyphs.begin() + 4), first);
    EXPECT_EQ(clusters, (std::vector<uint16_t>{0, 1, 2, 3}));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(attributes[size_t(i)].fClusterStart);
    // Freeing sets the handle back to null, and the fixture's destructor then frees it a second
    // time in that state.
    ScriptFreeCache(&cache);
    EXPECT_EQ(cache, nullptr);
}

TEST_F(GdiScriptTest, GlyphLimitAndMissingScriptAreReported) {
    // The word needs four glyphs, one more than the limit allows.
    EXPECT_EQ(Shape(canvas.dc, u"Wind", 3), USP_E_OUTOFMEMORY);
    // The Han and Thai texts ask for scripts the selected font lacks, while the Hebrew one must
    // still shape with the same font and cache.
    EXPECT_EQ(Shape(canvas.dc, u"\u65E5\u672C \u8A9E"), USP_E_SCRIPT_NOT_IN_FONT);
    EXPECT_EQ(Shape(canvas.dc, u"\u0E2A\u0E27\u0E31"), USP_E_SCRIPT_NOT_IN_FONT);
    EXPECT_EQ(Shape(canvas.dc, u"\u05E9\u05DC\u05D5\u05DD"), USP_OK);
}

TEST_F(GdiScriptTest, RightToLeftGlyphsComeInVisualOrder) {
    ASSERT_EQ(Shape(canvas.dc, u"\u05D0\u05D1\u05D2"), USP_OK);
    ASSERT_EQ(glyphCount, 3);
    // The run is copied because shaping the single letters below overwrites the glyphs.
    const std::vector<uint16_t> rtl(glyphs.begin(), glyphs.begin() + 3);
    // Each letter alone gives its glyph; the run reads right to left, so the last letter comes first.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Shape(canvas.dc, std::u16string(1, char16_t(0x05D0 + i))), USP_OK);
        EXPECT_EQ(rtl[size_t(2 - i)], glyphs[0]);
    }
    // The single letters replaced the clusters too, so the run is shaped once more before they are
    // checked.
    ASSERT_EQ(Shape(canvas.dc, u"\u05D0\u05D1\u05D2"), USP_OK);
    // Clusters stay in character order and give each character's glyph index: the first letter's
    // glyph is the last one, at 2.
    EXPECT_EQ(clusters, (std::vector<uint16_t>{2, 1, 0}));
}

TEST_F(GdiScriptTest, PlacedAdvancesAddUpToTheLayersTextWidth) {
    const std::u16string text = u"Wind 12 kn from NW";
    ASSERT_EQ(Shape(canvas.dc, text), USP_OK);
    std::vector<int32_t> advances(static_cast<size_t>(glyphCount));
    std::vector<GOFFSET> offsets(static_cast<size_t>(glyphCount));
    SCRIPT_ANALYSIS a = Analysis(text);
    ABC total{};
    // No context is needed, since the cache was filled by the shaping above.
    ASSERT_EQ(ScriptPlace(nullptr, &cache, glyphs.data(), glyphCount, attributes.data(), &a, advances.data(),
                          offsets.data(), &total),
              USP_OK);
    int32_t sum = 0;
    for (int32_t v : advances)
        sum += v;
    EXPECT_EQ(sum, Extent(canvas.dc, text).cx);
    EXPECT_EQ(int32_t(total.abcB), sum);
    // Glyphs that were not the last shaped run take their plain advances: the same here.
    std::vector<int32_t> again(static_cast<size_t>(glyphCount));
    // Shaping another text in between makes sure the kept glyphs are no longer the last shaped run
    // when they are placed, so the layer cannot reuse that run's advances.
    ASSERT_EQ(Shape(canvas.dc, u"x"), USP_OK);
    ASSERT_EQ(Shape(canvas.dc, text), USP_OK);
    const std::vector<uint16_t> kept(glyphs.begin(), glyphs.begin() + glyphCount);
    ASSERT_EQ(Shape(canvas.dc, u"x"), USP_OK);
    ASSERT_EQ(ScriptPlace(nullptr, &cache, kept.data(), int32_t(kept.size()), attributes.data(), &a,
                          again.data(), offsets.data(), nullptr),
              USP_OK);
    EXPECT_EQ(again, advances);
}

TEST_F(GdiScriptTest, OneGlyphDrawnAtMinusAMatchesTheLayersTextOutput) {
    ASSERT_EQ(Shape(canvas.dc, u"W"), USP_OK);
    const uint16_t glyph = glyphs[0];
    ABC abc{};
    ASSERT_EQ(ScriptGetGlyphABCWidth(nullptr, &cache, glyph, &abc), USP_OK);
    int32_t advance = 0;
    GOFFSET offset{};
    SCRIPT_ANALYSIS a = Analysis(u"W");
    ASSERT_EQ(ScriptPlace(nullptr, &cache, &glyph, 1, attributes.data(), &a, &advance, &offset, nullptr),
              USP_OK);
    // The A, B and C widths of a glyph add up to its advance.
    EXPECT_EQ(abc.abcA + int32_t(abc.abcB) + abc.abcC, advance);
    EXPECT_GT(int32_t(abc.abcB), 0);

    // Drawn with the cache's font although the context has its default font again.
    SelectFont(canvas.dc, nullptr);
    const int32_t zero = 0;
    // Starting at -abcA cancels the space before the glyph, so its ink begins at column 0 and ends
    // at abcB. The advance of 0 does no harm, as no second glyph follows to be positioned by it.
    ASSERT_EQ(ScriptTextOut(canvas.dc, &cache, -abc.abcA, 0, 0, nullptr, &a, nullptr, 0, &glyph, 1, &zero,
                            nullptr, &offset),
              USP_OK);
    const RECT ink = Ink(canvas, 0xFFFFFFFF);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, int32_t(abc.abcB));

    Canvas expected(64, 32, 32, 0xFFFFFFFF);
    SelectFont(expected.dc, font.handle);
    // The background must not be filled here, so that the two canvases can match pixel for pixel.
    SetBkMode(expected.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(expected.dc, -abc.abcA, 0, 0, nullptr, u"W", 1));
    SelectFont(expected.dc, nullptr);
    EXPECT_EQ(FirstDifference(canvas, expected), "");
}

TEST_F(GdiScriptTest, CallsWithoutContextOrCacheAreRefused) {
    ABC abc{};
    // A null context with an empty cache asks for a context, whereas a null pointer in place of
    // the cache is an invalid argument even when a context is given.
    EXPECT_EQ(ScriptGetGlyphABCWidth(nullptr, &cache, 3, &abc), USP_E_PENDING);
    EXPECT_EQ(ScriptGetGlyphABCWidth(canvas.dc, nullptr, 3, &abc), USP_E_INVALIDARG);
    const uint16_t glyph = 3;
    const int32_t advance = 0;
    // Drawing needs a context as its target, so a null one is refused outright instead of being
    // asked for with USP_E_PENDING.
    EXPECT_EQ(ScriptTextOut(nullptr, &cache, 0, 0, 0, nullptr, nullptr, nullptr, 0, &glyph, 1, &advance,
                            nullptr, nullptr),
              USP_E_INVALIDARG);
    // ETO_CLIPPED without a rectangle leaves nothing to clip to, so the call is refused.
    EXPECT_EQ(ScriptTextOut(canvas.dc, &cache, 0, 0, ETO_CLIPPED, nullptr, nullptr, nullptr, 0, &glyph, 1,
                            &advance, nullptr, nullptr),
              USP_E_INVALIDARG);
}

} // namespace
