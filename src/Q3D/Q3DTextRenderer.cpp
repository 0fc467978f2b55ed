// The text renderer: fonts, layouts cached per font and trimmed by use, lines shaped through the GDI
// layer's script calls, the glyph atlas and the quads of drawn text.
#include "Q3D/Q3DTextRenderer.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DGUI.h"
#include "Q3D/Q3DTextures.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/Exception.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Marks a glyph without an atlas entry in a font's glyphTable, and so also bounds the number of
// entries.
constexpr uint16_t kNoEntry = 0xFFFF;
// A lastUse value that Trim sets on layouts it is about to delete; the use stamp does not count
// that far.
constexpr uint64_t kDeleteMark = std::numeric_limits<uint64_t>::max();
// The default font: 8 points at 96 dots per inch, as a character height (negative LOGFONT height).
constexpr int32_t kDefaultFontHeight = -11;
// NextAtlasSize doubles the sides from here.
constexpr int32_t kAtlasFirstSize = 64; // texels a side

// Ordinal order of UTF-16 code units; a prefix sorts before the longer text.
int CompareText(const StrW& a, const StrW& b) {
    // GetLayout's binary search depends on this order, so the layouts must be sorted by the same
    // function that looks them up.
    const int32_t n = std::min(a.length, b.length);
    for (int32_t i = 0; i < n; ++i)
        if (a.chars[i] != b.chars[i])
            return a.chars[i] < b.chars[i] ? -1 : 1;
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

// Besides CR and LF, the Unicode line and paragraph separators end a line.
bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

// The GUI batch's part: it takes the text quads, and quads it holds are drawn before the atlas
// changes under them; a new atlas texture is bound by closing and reopening the batch.
void GuiFlushForAtlas(CQ3DDevice* device) {
    // Quads still held carry texture coordinates of the present atlas contents and would show
    // other glyphs if drawn later.
    if (device->gui && device->gui->IsOpen())
        device->gui->Flush();
}

// The control texture of the open batch, which is closed; null when it was not open.
bool GuiCloseForAtlas(CQ3DDevice* device, CQ3DTexture** control) {
    *control = nullptr;
    CQ3DGUI* gui = device->gui;
    if (!gui)
        return false;
    const bool open = gui->IsOpen();
    if (open) {
        *control = gui->GetControlTexture();
        gui->End();
    }
    // Done even when the batch was closed, so the GUI keeps no pointer to the texture that
    // GrowAtlas releases next.
    gui->SetTextAtlas(nullptr);
    return open;
}

void GuiReopenForAtlas(CQ3DDevice* device, CQ3DTexture* atlas, bool wasOpen, CQ3DTexture* control) {
    if (!device->gui)
        return;
    // The atlas is set before Begin so that the reopened batch starts with the new texture.
    device->gui->SetTextAtlas(atlas);
    if (wasOpen)
        device->gui->Begin(control);
}

} // namespace

template <class T>
void SQ3DWorkBuffer<T>::Reserve(int32_t n, bool keep) {
    // Buffers only grow, so a pointer into data stays valid until a larger request arrives.
    if (n <= capacity)
        return;
    // With keep the old elements are carried over. Without it the new block is allocated before
    // the old one is freed, so a failed allocation leaves the buffer usable.
    if (keep) {
        data = static_cast<T*>(MemMgrHeapReallocOrThrow(data, size_t(n) * sizeof(T)));
    } else {
        T* fresh = static_cast<T*>(MemMgrHeapAllocOrThrow(size_t(n) * sizeof(T)));
        MemMgrHeapFree(data);
        data = fresh;
    }
    capacity = n;
}

// --- Fonts and layouts ---

CQ3DFont::~CQ3DFont() {
    ScriptFreeCache(&scriptCache);
    if (handle)
        DeleteFont(handle);
    // Goes through the array alone; the links between the layouts need no repair, as all of them
    // go.
    for (int32_t i = 0; i < layouts.count; ++i)
        delete layouts.items[i];
}

// A missing neighbour means the layout was at that end of the list, so oldest or newest is moved
// instead of the neighbour's link.
void CQ3DFont::Unlink(CQ3DTextLayout* layout) {
    (layout->older ? layout->older->newer : oldest) = layout->newer;
    (layout->newer ? layout->newer->older : newest) = layout->older;
    layout->older = layout->newer = nullptr;
}

void CQ3DFont::LinkNewest(CQ3DTextLayout* layout) {
    layout->older = newest;
    layout->newer = nullptr;
    (newest ? newest->newer : oldest) = layout;
    newest = layout;
}

// Layouts are kept twice: in an array sorted by text for the search and in a list ordered by use
// for Trim. The font owns the result, and a later call may delete it once it has gone unused for
// some renders.
CQ3DTextLayout* CQ3DFont::GetLayout(const StrW& text) {
    // The shared empty layout is in neither the array nor the list, so Trim cannot delete it.
    if (text.length == 0)
        return &emptyLayout;
    int32_t low = 0, high = layouts.count;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        const int order = CompareText(layouts.items[mid]->text, text);
        if (order == 0) {
            CQ3DTextLayout* found = layouts.items[mid];
            // Moving the layout to the newest end on each hit keeps the list ordered by lastUse,
            // which Trim relies on.
            Unlink(found);
            LinkNewest(found);
            found->lastUse = owner->useStamp;
            return found;
        }
        (order < 0 ? low : high) = order < 0 ? mid + 1 : mid;
    }
    auto* layout = new CQ3DTextLayout;
    try {
        layout->text = text;
        int32_t lineTop = 0;
        // Runs up to and including text.length, so a text that ends with a line break passes once
        // more for its empty last line and leaves through the break.
        for (int32_t start = 0; start <= text.length;) {
            int32_t end = start;
            while (end < text.length && !IsLineBreak(text.chars[end]))
                ++end;
            // An empty line has nothing to shape and only moves lineTop on.
            if (end > start)
                owner->ShapeLine(this, text.chars + start, end - start, lineTop, layout);
            if (end == text.length)
                break;
            // CR followed by LF counts as one break. In "a\r\nb" the first line ends at 1, the
            // next starts at 3 and lies one line height plus external leading lower.
            end += text.chars[end] == u'\r' && end + 1 < text.length && text.chars[end + 1] == u'\n' ? 2 : 1;
            lineTop += externalLeading + height;
            start = end;
        }
        Measure(layout);
        // At the end of the search low is the place that keeps the array sorted. Opening the slot
        // comes last in the try block, so a failure before it leaves the array untouched.
        ArrayOpenSlot(layouts.items, layouts.capacity, layouts.count, low);
    } catch (...) {
        delete layout;
        throw;
    }
    layouts.items[low] = layout;
    ++layouts.count;
    LinkNewest(layout);
    // Stamped before Trim runs, so the new layout counts as recent and is not deleted before it is
    // returned.
    layout->lastUse = owner->useStamp;
    if (layouts.count > layoutLimit)
        Trim();
    return layout;
}

void CQ3DFont::DrawLayout(int32_t x, int32_t y, uint32_t colour, const CQ3DTextLayout* layout) {
    CQ3DGUI* gui = owner->device->gui;
    for (int32_t i = layout->placements.count - 1; i >= 0; --i) {
        const SGlyphPlacement& p = layout->placements[i];
        // A layout outlives atlas resets because it stores glyph numbers, not entries. A glyph
        // lost in a reset is rendered again here.
        uint16_t number = glyphTable[p.glyph];
        if (number == kNoEntry)
            number = owner->RenderGlyph(this, p.glyph, p.analysis);
        // With x = 10, p.x = 0, a = -1 and b = 9 the quad reaches from 8.5 to 17.5, exactly nine
        // pixels for nine texels.
        const SGlyphEntry e = owner->glyphEntries[number];
        // Pixel centres sit half a pixel in from the cell's edges.
        const float left = float(x + p.x + e.a) - 0.5f, right = left + float(e.b);
        const float top = float(y + p.y) - 0.5f, bottom = top + float(height);
        const SGUIVertex quad[4] = {
            {left, bottom, colour, 1.0f, 0, 0, e.leftU, e.bottomV, {}, 0},
            {left, top, colour, 1.0f, 0, 0, e.leftU, e.topV, {}, 0},
            {right, bottom, colour, 1.0f, 0, 0, e.rightU, e.bottomV, {}, 0},
            {right, top, colour, 1.0f, 0, 0, e.rightU, e.topV, {}, 0},
        };
        // A glyph rendered above may have grown the atlas, which closes and reopens the batch.
        if (gui && gui->IsOpen())
            gui->AddQuad(quad);
    }
}

void CQ3DFont::Measure(CQ3DTextLayout* layout) {
    // Without placements the limits below would stay at their inverted starting values and give a
    // nonsensical size.
    if (layout->placements.count == 0)
        return;
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t i = 0; i < layout->placements.count; ++i) {
        const SGlyphPlacement& p = layout->placements[i];
        uint16_t entry = glyphTable[p.glyph];
        // The cell widths are known only from the atlas entry, so measuring renders missing glyphs
        // as well.
        if (entry == kNoEntry)
            entry = owner->RenderGlyph(this, p.glyph, p.analysis);
        const SGlyphEntry& e = owner->glyphEntries[entry];
        left = std::min(left, p.x + e.a);
        top = std::min(top, p.y);
        right = std::max(right, p.x + e.a + e.b);
        bottom = std::max(bottom, p.y + height);
    }
    layout->width = right - left;
    layout->height = bottom - top;
}

// Called when the layout count passes layoutLimit. It either drops some of the longest unused
// layouts or, if all are recent, raises the limit.
void CQ3DFont::Trim() {
    // Four renders of each window back; before that many renders, everything counts as recent.
    const uint64_t span = 4 * uint64_t(owner->device->GetWindowCount());
    const uint64_t threshold = owner->useStamp > span ? owner->useStamp - span : 0;
    // Nothing is old enough to go, so the limit doubles; otherwise each new text would repeat this
    // attempt.
    if (!oldest || oldest->lastUse >= threshold) {
        layoutLimit *= 2;
        return;
    }
    // Only the older half of the stale range goes. With one window and stamp 100 the threshold is
    // 96; if the oldest use is 80, layouts up to 88 are dropped, at most a quarter of the limit.
    const uint64_t mid = (oldest->lastUse + threshold) / 2;
    for (int32_t walked = 0; walked < layoutLimit / 4 && oldest && oldest->lastUse <= mid; ++walked) {
        CQ3DTextLayout* layout = oldest;
        // Only marked here, because the layout's place in the sorted array is not known from the
        // list. The pass below deletes it.
        layout->lastUse = kDeleteMark;
        Unlink(layout);
    }
    // Closes the gaps in one pass and keeps the text order the binary search needs.
    int32_t kept = 0;
    for (int32_t i = 0; i < layouts.count; ++i) {
        CQ3DTextLayout* layout = layouts.items[i];
        if (layout->lastUse == kDeleteMark)
            delete layout;
        else
            layouts.items[kept++] = layout;
    }
    layouts.count = kept;
}

// --- The renderer ---

CQ3DTextRenderer::CQ3DTextRenderer(CQ3DDevice* device) : device(device) {
    try {
        // These are starting sizes that ShapeLine enlarges when needed. glyphIndices and
        // visualAttributes must have the same capacity, as ScriptShape is given one limit for
        // both.
        advances.Reserve(112, false);
        glyphRecords.Reserve(208, false);
        glyphIndices.Reserve(112, false);
        glyphOffsets.Reserve(112, false);
        items.Reserve(128, false);
        clusters.Reserve(64, false);
        visualAttributes.Reserve(112, false);
        glyphEntries.SetCapacity(256);
        // One pixel is enough for now; GetFont enlarges it to fit each new font.
        scratch = new CBmp32(1, 1, true);
        atlas = device->GetTextureManager()->CreateTexture(kAtlasFirstSize, kAtlasFirstSize, D3DFMT_A8, 0,
                                                           kQ3DTextureStatic);
        if (!atlas)
            throw CException(u"CQ3DTextRenderer: the device has no A8 textures");
        // Comes after the scratch bitmap, which GetFont uses for the metrics. The renderer holds
        // one reference to this font until its destructor.
        defaultFont = GetFont(kDefaultFontHeight);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the atlas and the bitmap are
        // released here.
        if (atlas)
            device->GetTextureManager()->ReleaseTexture(atlas);
        delete scratch;
        throw;
    }
}

CQ3DTextRenderer::~CQ3DTextRenderer() {
    if (defaultFont)
        ReleaseFont(defaultFont);
    lastResetStamp = 0;
    // Fonts that callers still hold go with the renderer.
    while (fonts.count > 0)
        DeleteFont(fonts.items[fonts.count - 1]);
    device->GetTextureManager()->ReleaseTexture(atlas);
    delete scratch;
}

CQ3DFont* CQ3DTextRenderer::GetFont(int32_t height) {
    CQ3DFont* font = nullptr;
    for (int32_t i = fonts.count - 1; i >= 0 && !font; --i) {
        CQ3DFont* f = fonts.items[i];
        // A font is shared by requested height alone, provided it is plain Arial.
        if (f->requestedHeight == height && f->style[0] == 0 && f->style[1] == 0 && f->faceName == u"Arial")
            font = f;
    }
    if (!font) {
        font = new CQ3DFont;
        try {
            font->owner = this;
            font->requestedHeight = height;
            font->faceName = u"Arial";
            // No glyph has an entry yet; the first use of each one renders it.
            std::fill(std::begin(font->glyphTable), std::end(font->glyphTable), kNoEntry);
            LOGFONTW lf{};
            lf.lfHeight = height;
            lf.lfWeight = 400;
            lf.lfQuality = ANTIALIASED_QUALITY;
            lf.lfPitchAndFamily = FF_SWISS;
            // The size of the literal includes its terminator.
            std::memcpy(lf.lfFaceName, u"Arial", sizeof(u"Arial"));
            font->handle = CreateFontIndirectW(lf);
            if (!font->handle)
                throw CException(u"CQ3DTextRenderer: no font face can be opened");
            HDC dc = scratch->GetDC();
            HFONT previous = SelectFont(dc, font->handle);
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, tm);
            // Restores the former font, because GDI cannot properly delete a font that is still
            // selected into a device context.
            SelectFont(dc, previous);
            font->ascent = tm.tmAscent;
            font->height = tm.tmHeight;
            font->descent = tm.tmDescent;
            font->internalLeading = tm.tmInternalLeading;
            font->externalLeading = tm.tmExternalLeading;
            font->maxCharWidth = tm.tmMaxCharWidth;
            font->overhang = tm.tmOverhang;
            fonts.Append(font);
        } catch (...) {
            delete font;
            throw;
        }
        // All fonts draw through this one bitmap, so it grows to the largest cell and never
        // shrinks. The 2 leaves room for the border columns that RenderGlyph adds.
        const int32_t width = std::max(scratch->GetWidth(), font->overhang + 2 + font->maxCharWidth);
        const int32_t cellHeight = std::max(scratch->GetHeight(), font->height);
        scratch->SetSize(width, cellHeight);
    }
    // Each call adds a reference, for a found font as well as a new one, and needs its own
    // ReleaseFont.
    ++font->referenceCount;
    // A changed set of fonts voids the overflow history, so the next full atlas is not taken for a
    // repeated overflow.
    lastResetStamp = 0;
    return font;
}

void CQ3DTextRenderer::ReleaseFont(CQ3DFont* font) {
    lastResetStamp = 0;
    if (--font->referenceCount <= 0)
        DeleteFont(font);
}

void CQ3DTextRenderer::DeleteFont(CQ3DFont* font) {
    // Removed from the list first, since ResetAtlas goes through all listed fonts. The font's rows
    // in the atlas stay occupied until the next reset.
    fonts.Remove(font);
    if (font == defaultFont)
        defaultFont = nullptr;
    delete font;
}

// Splits the line into items of one script, shapes and places each, gathers the glyphs of all
// items in glyphRecords, and only then turns them into placements at height y.
void CQ3DTextRenderer::ShapeLine(CQ3DFont* font, const char16_t* chars, int32_t count, int32_t y,
                                 CQ3DTextLayout* layout) {
    // A line has at most one item per character, and ScriptItemize adds a closing one: five
    // characters need six.
    items.Reserve(count + 1, false);
    int32_t itemCount = 0;
    if (ScriptItemize(chars, count, items.capacity - 1, nullptr, nullptr, items.data, &itemCount) != USP_OK)
        throw CException(u"ScriptItemize failed");
    // Uniscribe can often answer from the font's script cache, so the device context is fetched
    // only when a call returns USP_E_PENDING.
    HDC dc = nullptr;
    HFONT previous = nullptr;
    int32_t recordCount = 0;
    try {
        for (int32_t item = 0; item < itemCount; ++item) {
            // The closing item makes items[item + 1] valid for the last item too.
            const int32_t start = items.data[item].iCharPos, length = items.data[item + 1].iCharPos - start;
            SCRIPT_ANALYSIS analysis = items.data[item].a;
            clusters.Reserve(length, false);
            int32_t glyphCount = 0;
            HRESULT result;
            for (;;) {
                result = ScriptShape(dc, &font->scriptCache, chars + start, length, glyphIndices.capacity,
                                     &analysis, glyphIndices.data, clusters.data, visualAttributes.data,
                                     &glyphCount);
                if (result == USP_E_PENDING && !dc) {
                    dc = scratch->GetDC();
                    previous = SelectFont(dc, font->handle);
                } else if (result == USP_E_OUTOFMEMORY) {
                    // The glyph count is not known beforehand, so both output buffers double until
                    // ScriptShape succeeds.
                    const int32_t doubled = glyphIndices.capacity * 2;
                    glyphIndices.Reserve(doubled, false);
                    visualAttributes.Reserve(doubled, false);
                } else {
                    break;
                }
            }
            // Characters in a script the font does not cover are left out and take no width.
            if (result == USP_E_SCRIPT_NOT_IN_FONT)
                continue;
            if (result != USP_OK)
                throw CException(u"ScriptShape failed");
            advances.Reserve(glyphCount, false);
            glyphOffsets.Reserve(glyphCount, false);
            for (;;) {
                result =
                    ScriptPlace(dc, &font->scriptCache, glyphIndices.data, glyphCount, visualAttributes.data,
                                &analysis, advances.data, glyphOffsets.data, nullptr);
                if (result != USP_E_PENDING || dc)
                    break;
                dc = scratch->GetDC();
                previous = SelectFont(dc, font->handle);
            }
            if (result != USP_OK)
                throw CException(u"ScriptPlace failed");
            // keep is true here because the buffer already holds the records of the earlier items.
            if (recordCount + glyphCount > glyphRecords.capacity)
                glyphRecords.Reserve(std::max(glyphRecords.capacity * 2, recordCount + glyphCount), true);
            for (int32_t g = 0; g < glyphCount; ++g)
                glyphRecords.data[recordCount++] = {advances.data[g], glyphOffsets.data[g],
                                                    glyphIndices.data[g], visualAttributes.data[g], analysis};
        }
    } catch (...) {
        // The font must not stay selected in the shared bitmap after a failure either, as it may
        // be deleted later.
        if (dc)
            SelectFont(dc, previous);
        throw;
    }
    if (dc)
        SelectFont(dc, previous);
    // The pen adds up the advances: glyphs 7 and 5 wide stand at 0 and 7, and the next one at 12.
    // Offsets shift a single glyph without moving the pen.
    int32_t pen = 0;
    for (int32_t g = 0; g < recordCount; ++g) {
        const SGlyphRecord& r = glyphRecords.data[g];
        SGlyphPlacement placement{};
        // Kept with the placement so that RenderGlyph can draw the glyph again after an atlas
        // reset.
        placement.analysis = r.analysis;
        placement.x = pen + r.offset.du;
        placement.y = y + r.offset.dv;
        placement.glyph = r.glyph;
        layout->placements.Add(placement);
        pen += r.advance;
    }
}

uint16_t CQ3DTextRenderer::RenderGlyph(CQ3DFont* font, uint16_t glyph, const SCRIPT_ANALYSIS& analysis) {
    ABC abc{};
    HDC dc = scratch->GetDC();
    // The first attempt passes no device context and succeeds only if the cache knows the width;
    // the second one selects the font.
    if (ScriptGetGlyphABCWidth(nullptr, &font->scriptCache, glyph, &abc) != USP_OK) {
        HFONT previous = SelectFont(dc, font->handle);
        const HRESULT result = ScriptGetGlyphABCWidth(dc, &font->scriptCache, glyph, &abc);
        SelectFont(dc, previous);
        if (result != USP_OK)
            abc = {};
    }
    // Widens the cell by one empty column on each side and leaves the total advance unchanged: 1,
    // 6, 1 becomes 0, 8, 0.
    const ABC cell = {abc.abcA - 1, abc.abcB + 2, abc.abcC - 1};
    scratch->Fill(0xFFFFFFFF);
    const int32_t noAdvance = 0;
    const GOFFSET noOffset = {0, 0};
    // Starting at -cell.abcA puts the ink at column 1, behind the left border column, whatever the
    // glyph's own A width is.
    ScriptTextOut(dc, &font->scriptCache, -cell.abcA, 0, 0, nullptr, &analysis, nullptr, 0, &glyph, 1,
                  &noAdvance, nullptr, &noOffset);
    const uint16_t entry = AddGlyph(font, cell, font->height);
    // Must follow AddGlyph, which may reset the atlas and clear this table; an entry written
    // earlier would be lost.
    font->glyphTable[glyph] = entry;
    return entry;
}

uint16_t CQ3DTextRenderer::AddGlyph(CQ3DFont* font, const ABC& abc, int32_t h) {
    const int32_t w = int32_t(abc.abcB);
    // Entry numbers stay below 0xFFFF, which marks a glyph without entry.
    if (glyphEntries.count >= kNoEntry)
        ResetAtlas(w, h);
    // Each font fills a row of its own, as all its cells have the same height. In an atlas 64 wide
    // seven cells of 9 fill 63 columns, and the eighth opens a new row at nextFreeRow.
    if (font->rowY < 0 || int32_t(atlas->GetWidth()) < font->rowX + w) {
        if (int32_t(atlas->GetHeight()) < nextFreeRow + h || int32_t(atlas->GetWidth()) < w)
            ResetAtlas(w, h);
        font->rowX = 0;
        font->rowY = nextFreeRow;
        nextFreeRow += h;
    }
    const RECT rect = {font->rowX, font->rowY, font->rowX + w, font->rowY + h};
    int32_t pitch = 0;
    // The pointer addresses the upper left texel of the rectangle, so row and col count from
    // there.
    auto* texels = static_cast<uint8_t*>(atlas->LockRect(&rect, &pitch));
    const int32_t scratchWidth = scratch->GetWidth(), scratchHeight = scratch->GetHeight();
    for (int32_t row = 0; row < h; ++row) {
        const uint32_t* source = row < scratchHeight ? scratch->GetScanLine(row) : nullptr;
        for (int32_t col = 0; col < w; ++col) {
            // Cells reach past the scratch bitmap only where the glyph has no ink.
            const uint32_t pixel = source && col < scratchWidth ? source[col] : 0xFFFFFFFF;
            // The mean of the three channels, inverted, becomes the alpha: white gives 255 - 765 /
            // 3 = 0, black gives 255, and 0x404040 gives 191.
            const uint32_t sum = (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF);
            texels[size_t(row) * size_t(pitch) + size_t(col)] = uint8_t(255 - sum / 3);
        }
    }
    atlas->UnlockRect();
    SGlyphEntry entry{};
    const int32_t pixels[4] = {rect.left, rect.top, rect.right, rect.bottom};
    float uv[4];
    atlas->PixelsToTexCoords(uv, pixels);
    entry.leftU = uv[0];
    entry.topV = uv[1];
    entry.rightU = uv[2];
    entry.bottomV = uv[3];
    // The widths include the border columns, so they match the texture rectangle that DrawLayout
    // maps onto the quad.
    entry.a = int16_t(abc.abcA);
    entry.b = int16_t(abc.abcB);
    entry.c = int16_t(abc.abcC);
    glyphEntries.Add(entry);
    font->rowX += w;
    return uint16_t(glyphEntries.count - 1);
}

// Empties the atlas for a cell of w by h, after enlarging it if it is too small for the cell or
// keeps overflowing.
void CQ3DTextRenderer::ResetAtlas(int32_t w, int32_t h) {
    ++resetCount;
    // Two overflows within four renders of each window mean the glyphs in use do not fit together.
    // With one window and a reset at stamp 50, another at 54 grows the atlas, while one at 55
    // reuses it.
    const bool overflowedAgain =
        lastResetStamp != 0 && useStamp - lastResetStamp <= 4 * uint64_t(device->GetWindowCount());
    auto tooSmall = [&] { return int32_t(atlas->GetWidth()) < w || int32_t(atlas->GetHeight()) < h; };
    if ((overflowedAgain || tooSmall()) && CanGrowAtlas()) {
        do
            GrowAtlas();
        while (tooSmall() && CanGrowAtlas());
    } else {
        // The same texture is about to be overwritten, so the quads waiting for its old contents
        // are drawn first.
        GuiFlushForAtlas(device);
    }
    if (tooSmall())
        throw CException(u"CQ3DTextRenderer: a glyph cell is larger than the largest texture");
    lastResetStamp = useStamp;
    glyphEntries.count = 0;
    nextFreeRow = 0;
    // All entry numbers are void now, so each font forgets its row and its table, and glyphs are
    // rendered again as they are needed.
    for (int32_t i = 0; i < fonts.count; ++i) {
        CQ3DFont* font = fonts.items[i];
        font->rowX = font->rowY = -1;
        std::fill(std::begin(font->glyphTable), std::end(font->glyphTable), kNoEntry);
    }
}

void CQ3DTextRenderer::NextAtlasSize(uint32_t* width, uint32_t* height) const {
    *width = atlas->GetWidth();
    *height = atlas->GetHeight();
    // From 64 by 64 the sizes run 64 by 128, 128 by 128 and so on; devices limited to square
    // textures go straight to 128 by 128.
    if (device->caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        *width *= 2;
        *height *= 2;
    } else if (*width == *height) {
        *height *= 2;
    } else {
        *width *= 2;
    }
}

bool CQ3DTextRenderer::CanGrowAtlas() const {
    uint32_t width, height;
    NextAtlasSize(&width, &height);
    return width <= device->caps.MaxTextureWidth && height <= device->caps.MaxTextureHeight;
}

// Replaces the atlas with an empty texture. The old entries do not fit it, so ResetAtlas has to
// clear them afterwards.
void CQ3DTextRenderer::GrowAtlas() {
    uint32_t width, height;
    NextAtlasSize(&width, &height);
    CQ3DTexture* control = nullptr;
    // The batch is closed before the release, because it may still use the old texture.
    const bool wasOpen = GuiCloseForAtlas(device, &control);
    CQ3DTextureManager* manager = device->GetTextureManager();
    manager->ReleaseTexture(atlas);
    // Keeps the member from pointing at the released texture if CreateTexture throws.
    atlas = nullptr;
    atlas = manager->CreateTexture(width, height, D3DFMT_A8, 0, kQ3DTextureStatic);
    if (!atlas)
        throw CException(u"CQ3DTextRenderer: the device has no A8 textures");
    GuiReopenForAtlas(device, atlas, wasOpen, control);
}
