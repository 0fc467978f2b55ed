// The text renderer: layouts of lines and line breaks, the layout cache trimmed by use, runs in a
// script the face lacks, and the glyph atlas with its alpha masks, resets and growth.
#include "Q3D/Q3DTextRenderer.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DGUI.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextures.h"

#include "bitmap/Bmp32.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/gdi/GdiObjects.h"
#include "support/FakeWindows.h"
#include "support/StartedLibrary.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

// Checks the text renderer on a real device object by reading its internal fields: fonts, cached
// layouts, glyph entries and atlas texels. The fixture brings up the library, the fake windows,
// the root and one device on a 400 by 60 window, and takes them down in the reverse order. Tests
// call GetLayout directly, or inside Render when they depend on how many frames have passed, since
// both layout trimming and atlas growth are judged by renders. The derived fixture adds a large
// font whose glyphs quickly fill the 64 by 64 atlas, and its Overflow helper forces one atlas
// reset per call.
SDisplaySettings Q3DTextRendererWindowed() {
    return {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
}

class Q3DTextRendererTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        windows = std::make_unique<FakeWindows>();
        StrW text, key, folder;
        // reinterpret_cast adjusts no pointer, so this relies on the returned pointer, the CObject
        // and the CQ3D all sharing one address.
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows->Add(400, 60);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = Q3DTextRendererWindowed();
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1,
                                    &folder);
        renderer = device->textRenderer;
        font = renderer->defaultFont;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp failed, so root may still be null here. The
        // device goes before the root that created it, and the fake windows go last because the
        // device was created on one of them.
        if (root) {
            root->DeleteDevice(device);
            ObjectDestroy(root);
        }
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }

    // One frame of the device's window, running body as the window's render callback.
    void Render(const std::function<void()>& body = {}) {
        CQ3DWindow* window = device->GetWindow(0);
        // The context is a void pointer to the caller's function object, not a copy of it. That
        // object is often a temporary living only until Render returns, which is why the callback
        // is cleared again after RenderFrame.
        window->renderCallback = {&Q3DTextRendererTest::Callback, const_cast<std::function<void()>*>(&body)};
        IQ3DWindow* listed = window;
        device->RenderFrame(&listed, 1, false);
        window->renderCallback = {nullptr, nullptr};
    }
    static void Callback(void* context, IQ3DWindow*) {
        auto* body = static_cast<std::function<void()>*>(context);
        // Render() without an argument passes an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (*body)
            (*body)();
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    CQ3DTextRenderer* renderer = nullptr;
    CQ3DFont* font = nullptr;
};

// --- Layouts ---

TEST_F(Q3DTextRendererTest, TheDefaultFontIsElevenPixelsHighAndTheAtlasStartsAt64By64) {
    // As in GDI, a negative height asks for a character height rather than a cell height. The
    // cell, ascent plus descent, may therefore be taller than 11 but not shorter.
    EXPECT_EQ(font->requestedHeight, -11);
    EXPECT_EQ(font->referenceCount, 1);
    EXPECT_EQ(font->height, font->ascent + font->descent);
    EXPECT_GE(font->height, 11);
    EXPECT_EQ(renderer->Atlas()->GetWidth(), 64u);
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);
    EXPECT_EQ(renderer->Atlas()->GetFormat(), D3DFMT_A8);
    EXPECT_EQ(renderer->GetFont(-11), font);
    // GetFont(-11) found the existing font and took a second reference. Giving it back must leave
    // the renderer's own reference, so the default font stays alive.
    renderer->ReleaseFont(font);
    EXPECT_EQ(font->referenceCount, 1);
}

TEST_F(Q3DTextRendererTest, AnEmptyTextGivesTheEmptyLayoutAndIsNotCached) {
    CQ3DTextLayout* layout = font->GetLayout(StrW());
    // The address is compared, not just the contents: the layout is a member of the font and never
    // enters the cache, so the layout count stays 0.
    EXPECT_EQ(layout, &font->emptyLayout);
    EXPECT_EQ(layout->width, 0);
    EXPECT_EQ(layout->height, 0);
    EXPECT_EQ(layout->placements.count, 0);
    EXPECT_EQ(font->LayoutCount(), 0);
}

struct BreakCase {
    std::u16string text;
    int lines; // line positions the text takes
};

TEST_F(Q3DTextRendererTest, LineBreaksStartNewLinesAndEmptyLinesKeepTheirPlace) {
    const BreakCase cases[] = {
        {u"ab", 1},       {u"a\r\nb", 2},   {u"a\nb", 2},   {u"a\rb", 2},
        {u"a\u2028b", 2}, {u"a\u2029b", 2}, {u"a\n\nb", 3},
    };
    const int32_t lineStep = font->height + font->externalLeading;
    for (const BreakCase& c : cases) {
        // The cast to char only serves the failure label, so U+2028 shows up as its low byte,
        // 0x28.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CQ3DTextLayout* layout = font->GetLayout(StrW(c.text.data(), int32_t(c.text.size())));
        // Only the two letters are placed. Break characters get no placement, and "\r\n" counts as
        // a single break.
        ASSERT_EQ(layout->placements.count, 2);
        EXPECT_EQ(layout->placements[0].y, 0);
        // An empty line still takes a full step: in "a\n\nb" the b stands on the third line, at y
        // = 2 * lineStep.
        EXPECT_EQ(layout->placements[1].y, (c.lines - 1) * lineStep);
        EXPECT_EQ(layout->placements[0].x, 0);
        // External leading separates lines but is not added below the last one, so a single line
        // is exactly font->height high.
        EXPECT_EQ(layout->height, (c.lines - 1) * lineStep + font->height);
    }
}

TEST_F(Q3DTextRendererTest, GlyphsFollowTheirAdvancesAndTheSizeBoundsTheWidenedCells) {
    CQ3DTextLayout* layout = font->GetLayout(StrW(u"Wind 12 kn"));
    ASSERT_EQ(layout->placements.count, 10);
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int32_t i = 0; i < layout->placements.count; ++i) {
        const SGlyphPlacement& p = layout->placements[i];
        if (i > 0) {
            EXPECT_GT(p.x, layout->placements[i - 1].x);
        }
        // Two lookups are needed: the font's glyphTable turns a glyph index into an entry index,
        // and glyphEntries is one array in the renderer for its fonts.
        const SGlyphEntry& e = renderer->glyphEntries[font->glyphTable[p.glyph]];
        left = std::min(left, p.x + e.a);
        right = std::max(right, p.x + e.a + e.b);
    }
    // The width runs from the leftmost cell edge to the rightmost one. It is not the sum of the
    // advances, so the pen position after the last glyph plays no part.
    EXPECT_EQ(layout->width, right - left);
    EXPECT_EQ(layout->height, font->height);
    EXPECT_LT(left, 1); // the cell reaches one pixel left of the first glyph's ink
}

TEST_F(Q3DTextRendererTest, ALineLongerThanTheWorkBuffersIsShapedWhole) {
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += char16_t(u'a' + i % 26);
    CQ3DTextLayout* layout = font->GetLayout(StrW(text.data(), int32_t(text.size())));
    ASSERT_EQ(layout->placements.count, 300);
    // Both work buffers must have grown to hold the whole line at once. If the line were shaped in
    // pieces, these capacities could stay below 300.
    EXPECT_GE(renderer->glyphIndices.capacity, 300);
    EXPECT_GE(renderer->glyphRecords.capacity, 300);
    for (int32_t i = 1; i < 300; ++i)
        ASSERT_GT(layout->placements[i].x, layout->placements[i - 1].x) << i;
}

TEST_F(Q3DTextRendererTest, ARunInAScriptTheFaceLacksGivesNoGlyphsAndNoException) {
    CQ3DTextLayout* layout = nullptr;
    ASSERT_NO_THROW(layout = font->GetLayout(StrW(u"\u65E5\u672C\u8A9E")));
    // With no glyph placed, the height is 0 as well, although the text does take up a line.
    EXPECT_EQ(layout->placements.count, 0);
    EXPECT_EQ(layout->width, 0);
    EXPECT_EQ(layout->height, 0);
    // Other runs of the line keep their glyphs, in logical order.
    layout = font->GetLayout(StrW(u"ab \u65E5\u672C cd"));
    // Of the eight characters five are placed, so the run without glyphs takes one more character
    // with it than its two ideographs.
    ASSERT_EQ(layout->placements.count, 5);
    EXPECT_EQ(layout->placements[2].x < layout->placements[3].x, true);
}

TEST_F(Q3DTextRendererTest, RunsArePlacedLeftToRightInLogicalOrder) {
    CQ3DTextLayout* layout = font->GetLayout(StrW(u"ab \u05D0\u05D1\u05D2 cd"));
    ASSERT_EQ(layout->placements.count, 9);
    // x keeps growing across the Hebrew run too, so the array order is also the order from left to
    // right on screen.
    for (int32_t i = 1; i < 9; ++i)
        EXPECT_GT(layout->placements[i].x, layout->placements[i - 1].x) << i;
    // Indexes 0 to 2 are "ab ", 3 to 5 the three Hebrew letters, and 6 the space after them, which
    // already belongs to a left-to-right run.
    EXPECT_EQ(layout->placements[3].analysis.fRTL, 1);
    EXPECT_EQ(layout->placements[6].analysis.fRTL, 0);
    // The font selected for shaping is taken out of the scratch bitmap's context again.
    EXPECT_EQ(renderer->scratch->GetDC()->font, nullptr);
}

TEST_F(Q3DTextRendererTest, AskingAgainReturnsTheSameLayoutAsTheNewest) {
    CQ3DTextLayout* first = font->GetLayout(StrW(u"first"));
    Render([&] { font->GetLayout(StrW(u"second")); });
    EXPECT_EQ(font->newest->text, u"second");
    uint64_t stamp = 0;
    Render([&] {
        EXPECT_EQ(font->GetLayout(StrW(u"first")), first);
        // The stamp is taken inside the callback, while the render that used the layout is still
        // running, so it can be compared with lastUse afterwards.
        stamp = renderer->useStamp;
    });
    EXPECT_EQ(font->newest, first);
    EXPECT_EQ(first->lastUse, stamp);
    // Use decides the order, not creation: "first" was made earlier but has just been asked for
    // again, which leaves "second" as the oldest.
    EXPECT_EQ(font->oldest->text, u"second");
    EXPECT_EQ(font->LayoutCount(), 2);
    // The sorted array finds texts that are prefixes of each other.
    EXPECT_NE(font->GetLayout(StrW(u"firs")), first);
    EXPECT_EQ(font->GetLayout(StrW(u"first")), first);
}

TEST_F(Q3DTextRendererTest, FiveStringsInOneRenderRaiseTheLimitToEightAndDeleteNothing) {
    Render([&] {
        for (const char16_t* text : {u"one", u"two", u"three", u"four", u"five"})
            font->GetLayout(StrW(text));
    });
    // The limit goes from 4 to 8 because all five layouts belong to the render in progress.
    // Dropping one to stay at 4 would discard text that is still in use.
    EXPECT_EQ(font->layoutLimit, 8);
    EXPECT_EQ(font->LayoutCount(), 5);
}

TEST_F(Q3DTextRendererTest, LayoutsUnusedForManyRendersAreTrimmedOldestFirst) {
    Render([&] {
        for (const char16_t* text : {u"one", u"two", u"three", u"four"})
            font->GetLayout(StrW(text));
    });
    Render([&] { font->GetLayout(StrW(u"four")); });
    // Empty renders age the four layouts without using them. Nothing is asked for here, so the
    // trimming shows up with the next new text.
    for (int i = 0; i < 20; ++i)
        Render();
    Render([&] { font->GetLayout(StrW(u"five")); });
    // The limit of 4 lets one layout of the walk go: the oldest, "one".
    EXPECT_EQ(font->layoutLimit, 4);
    // Four layouts plus the new "five" minus the deleted "one" leave four again.
    ASSERT_EQ(font->LayoutCount(), 4);
    for (int32_t i = 0; i < font->LayoutCount(); ++i)
        EXPECT_FALSE(font->layouts.items[i]->text == u"one");
    EXPECT_EQ(font->oldest->text, u"two");
    // Taking an item out must keep the array sorted by code units, since lookups depend on it.
    // Here the order is "five", "four", "three", "two".
    for (int32_t i = 1; i < font->LayoutCount(); ++i)
        EXPECT_LT(
            StrWCompareUnits(font->layouts.items[i - 1]->text.chars, font->layouts.items[i]->text.chars), 0);
}

// --- Drawing ---

TEST_F(Q3DTextRendererTest, EachGlyphBecomesOneQuadOverItsAtlasCell) {
    const StrW text(u"Wi");
    Render([&] {
        CQ3DGUI* gui = device->gui;
        device->RenderOverlays(400, 60);
        device->GetWindow(0)->DrawText(10, 20, 0x80FF0000, &text);
        // Two glyphs of two triangles each. The batch has to be examined before EndOverlays, while
        // its vertices are still pending at writePosition.
        EXPECT_EQ(gui->TriangleCount(), 4);
        // Glyphs go from the last to the first: the last quad is the W's.
        const SGUIVertex* quad = gui->writePosition - 4;
        const CQ3DTextLayout* layout = font->GetLayout(text);
        const SGlyphPlacement& w = layout->placements[0];
        const SGlyphEntry& e = renderer->glyphEntries[font->glyphTable[w.glyph]];
        // Direct3D 9 puts pixel centres on whole coordinates, so a quad is moved by half a pixel
        // to map each texel onto exactly one pixel.
        const float left = float(10 + w.x + e.a) - 0.5f, top = float(20 + w.y) - 0.5f;
        // The corners run bottom left, top left, bottom right, top right.
        const float corners[4][4] = {
            {left, top + float(font->height), e.leftU, e.bottomV},
            {left, top, e.leftU, e.topV},
            {left + float(e.b), top + float(font->height), e.rightU, e.bottomV},
            {left + float(e.b), top, e.rightU, e.topV},
        };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(quad[i].x, corners[i][0]);
            EXPECT_EQ(quad[i].y, corners[i][1]);
            EXPECT_EQ(quad[i].atlasU, corners[i][2]);
            EXPECT_EQ(quad[i].atlasV, corners[i][3]);
            EXPECT_EQ(quad[i].color, 0x80FF0000u);
            EXPECT_EQ(quad[i].text, 1.0f);
            EXPECT_EQ(quad[i].ctrlU, 0.0f);
            EXPECT_EQ(quad[i].ctrlV, 0.0f);
        }
        device->EndOverlays();
    });
}

TEST_F(Q3DTextRendererTest, TextOutsideTheOverlaysIsLaidOutButNotDrawn) {
    const StrW text(u"late");
    device->GetWindow(0)->DrawText(0, 0, 0xFF000000, &text);
    // DrawText must not open a batch by itself; outside RenderOverlays and EndOverlays it only
    // fills the layout cache.
    EXPECT_FALSE(device->gui->IsOpen());
    EXPECT_EQ(font->LayoutCount(), 1);
}

// --- Atlas ---

TEST_F(Q3DTextRendererTest, AGlyphCellIsItsInkAsAlphaWithAClearBorder) {
    CQ3DTextLayout* layout = font->GetLayout(StrW(u"l"));
    ASSERT_EQ(layout->placements.count, 1);
    const SGlyphEntry& e = renderer->glyphEntries[font->glyphTable[layout->placements[0].glyph]];
    CQ3DTexture* atlas = renderer->Atlas();
    // Texture coordinates are fractions of the 64-texel atlas. Adding 0.5 before the cast rounds
    // to the nearest texel, so a product just below a whole number does not lose one.
    const int32_t left = int32_t(e.leftU * 64 + 0.5f), top = int32_t(e.topV * 64 + 0.5f);
    const int32_t right = int32_t(e.rightU * 64 + 0.5f), bottom = int32_t(e.bottomV * 64 + 0.5f);
    EXPECT_EQ(right - left, e.b);
    EXPECT_EQ(bottom - top, font->height);
    int32_t pitch = 0;
    const RECT all = {0, 0, 64, 64};
    auto* texels = static_cast<const uint8_t*>(atlas->LockRect(&all, &pitch));
    int maxAlpha = 0;
    for (int32_t y = top; y < bottom; ++y) {
        // Rows are pitch bytes apart, which may be more than the 64 texels of one byte each. The
        // first and last column of the cell lie outside the ink and must stay 0.
        EXPECT_EQ(texels[y * pitch + left], 0) << y;
        EXPECT_EQ(texels[y * pitch + right - 1], 0) << y;
        for (int32_t x = left; x < right; ++x)
            maxAlpha = std::max(maxAlpha, int(texels[y * pitch + x]));
    }
    atlas->UnlockRect();
    EXPECT_GE(maxAlpha, 128);
}

class Q3DTextAtlasTest : public Q3DTextRendererTest {
protected:
    // Asks for new one-letter layouts in a large font until the atlas is reset once more.
    void Overflow() {
        const int32_t resets = renderer->resetCount;
        // A letter whose layout is cached renders no glyph, so next runs on between calls instead
        // of starting again at A. The bound of 100 makes a missing reset fail the test rather than
        // hang it.
        for (int i = 0; i < 100 && renderer->resetCount == resets; ++i, ++next)
            big->GetLayout(StrW(std::u16string(1, char16_t(u'A' + next % 26)).c_str()));
        // A fatal assertion in a helper returns only from the helper; the calling test goes on.
        ASSERT_EQ(renderer->resetCount, resets + 1);
    }
    void SetUp() override {
        Q3DTextRendererTest::SetUp();
        // Cells of this font are at least 40 pixels high, so the 64-pixel atlas holds just one row
        // of them and a few letters fill it.
        big = renderer->GetFont(-40);
    }
    void TearDown() override {
        renderer->ReleaseFont(big);
        Q3DTextRendererTest::TearDown();
    }
    CQ3DFont* big = nullptr;
    int next = 0;
};

TEST_F(Q3DTextAtlasTest, TwoOverflowsWithinFourRendersGrowTheAtlasTo64By128) {
    Render([&] { Overflow(); });
    // A single overflow only clears the atlas. The second comes three renders later, close enough
    // to the first to make it grow.
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);
    Render();
    Render();
    Render([&] { Overflow(); });
    EXPECT_EQ(renderer->Atlas()->GetWidth(), 64u);
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 128u);
    // A growth counts as a reset too.
    EXPECT_EQ(renderer->resetCount, 2);
}

TEST_F(Q3DTextAtlasTest, OverflowsFurtherApartOnlyClearTheAtlas) {
    Render([&] { Overflow(); });
    // Four empty renders put the second overflow five renders after the first, against three in
    // the test above.
    for (int i = 0; i < 4; ++i)
        Render();
    Render([&] { Overflow(); });
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);
    // A font obtained or released in between forgets the last reset too.
    Render();
    // The overflows around this line are only two renders apart and would otherwise make the atlas
    // grow.
    renderer->ReleaseFont(renderer->GetFont(-12));
    Render([&] { Overflow(); });
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);
}

TEST_F(Q3DTextAtlasTest, AResetDrawsTheOpenBatchFirstAndAGrowthRebindsTheNewAtlas) {
    CQ3DTexture* control =
        device->GetTextureManager()->CreateTexture(1, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    const StrW text(u"quads before the reset");
    Render([&] {
        CQ3DGUI* gui = device->gui;
        device->RenderOverlays(400, 60);
        // The batch opened by RenderOverlays is replaced by one with a known control texture, so
        // the rebinding can be checked after the growth.
        gui->End();
        gui->Begin(control);
        device->GetWindow(0)->DrawText(0, 0, 0xFF000000, &text);
        ASSERT_GT(gui->TriangleCount(), 0);
        d3d9::CallLogEnable(true);
        Overflow();
        const std::vector<std::string> log = d3d9::CallLogTake();
        // The pending quads refer to cells the reset is about to reuse, so they must be drawn
        // before it. Logging starts after DrawText, so the one call counted comes from Overflow.
        EXPECT_EQ(std::count(log.begin(), log.end(), "IDirect3DDevice9::DrawIndexedPrimitive"), 1);
        EXPECT_EQ(gui->TriangleCount(), 0);
        EXPECT_TRUE(gui->IsOpen());
        EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);

        // This second overflow falls in the same render as the first, so it replaces the atlas
        // texture. The open batch must then point to the new texture and keep its control texture.
        Overflow();
        EXPECT_EQ(renderer->Atlas()->GetHeight(), 128u);
        EXPECT_TRUE(gui->IsOpen());
        EXPECT_EQ(gui->GetControlTexture(), control);
        EXPECT_EQ(gui->GetTextAtlas(), renderer->Atlas());
        d3d9::CallLogEnable(false);
        device->EndOverlays();
    });
    EXPECT_EQ(device->gui->GetTextAtlas(), renderer->Atlas());
    device->GetTextureManager()->ReleaseTexture(control);
}

TEST_F(Q3DTextAtlasTest, AResetKeepsLayoutsAndRendersTheirGlyphsAgainOnDemand) {
    CQ3DTextLayout* layout = big->GetLayout(StrW(u"W"));
    const uint16_t glyph = layout->placements[0].glyph;
    Overflow();
    Overflow();
    EXPECT_EQ(big->GetLayout(StrW(u"W")), layout);
    // 0xFFFF marks a glyph without an atlas entry. The line above got the cached layout back
    // without rendering the glyph, so whoever draws from a layout must check the table first.
    EXPECT_EQ(big->glyphTable[glyph], 0xFFFF);
    const uint16_t entry = renderer->RenderGlyph(big, glyph, layout->placements[0].analysis);
    EXPECT_EQ(big->glyphTable[glyph], entry);
    // The new entry is appended, so its index is the last one in the array.
    EXPECT_EQ(entry, renderer->glyphEntries.count - 1);
}

TEST_F(Q3DTextAtlasTest, TheAtlasGrowsNoFurtherThanTheDevicesLargestTexture) {
    // The limit is lowered before the first overflow. Two overflows in one render would otherwise
    // take the height to 128.
    device->caps.MaxTextureHeight = 64;
    Render([&] {
        Overflow();
        Overflow();
    });
    EXPECT_EQ(renderer->Atlas()->GetHeight(), 64u);
    CQ3DFont* huge = renderer->GetFont(-100);
    // A cell of at least 100 pixels can never fit in a height of 64, so the request has to end in
    // an exception instead of further resets.
    EXPECT_EQ(ThrownMessage([&] { huge->GetLayout(StrW(u"W")); }),
              u"CQ3DTextRenderer: a glyph cell is larger than the largest texture");
    renderer->ReleaseFont(huge);
}

// A cell taller than the whole atlas used to be locked past the texture's last row.
TEST_F(Q3DTextRendererTest, AGlyphLargerThanTheAtlasGrowsItUntilItFits) {
    CQ3DFont* huge = renderer->GetFont(-100);
    ASSERT_GT(huge->height, 64);
    CQ3DTextLayout* layout = huge->GetLayout(StrW(u"W"));
    ASSERT_EQ(layout->placements.count, 1);
    EXPECT_GE(int32_t(renderer->Atlas()->GetHeight()), huge->height);
    // With a single glyph the layout is as wide as its cell, so this compares the atlas with the
    // cell's width.
    EXPECT_GE(int32_t(renderer->Atlas()->GetWidth()), layout->width);
    renderer->ReleaseFont(huge);
}

} // namespace
