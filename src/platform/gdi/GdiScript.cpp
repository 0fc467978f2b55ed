// Itemizing by ICU's bidirectional levels and scripts, HarfBuzz shaping and placing per item, and
// single glyphs measured and drawn from the layer's glyph images.
#include "platform/gdi/GdiScript.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiShape.h"

#include <unicode/ubidi.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

// Ties a caller's runs to one font. CacheFont makes it and sets the font, ScriptShape records its
// run here, and ScriptPlace looks the run up again. DeleteFont knows nothing of it, so the font
// must outlive the cache's use of it.
struct GdiScriptCache {
    GdiFontObject* font = nullptr; // not owned
    hb_buffer_t* buffer = nullptr; // owned
    // The last run shaped, for ScriptPlace to take its offsets.
    std::vector<uint16_t> glyphs;
    // Parallel to glyphs, in the same visual order.
    std::vector<hb_glyph_position_t> positions;

    ~GdiScriptCache() { hb_buffer_destroy(buffer); }
};

namespace {

bool IsNeutral(UScriptCode script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_INVALID_CODE;
}

// Bidirectional levels per code unit in a left-to-right paragraph; all 0 when nothing can run right
// to left. False when ICU cannot set the paragraph up.
bool Levels(const char16_t* chars, int32_t count, std::vector<uint8_t>& levels) {
    levels.assign(size_t(count), 0);
    // Right-to-left letters start at U+0590. Surrogates lie above it too, so right-to-left scripts
    // outside the basic plane also reach ICU; other high characters merely take the longer way.
    if (std::none_of(chars, chars + count, [](char16_t c) { return c >= 0x0590; }))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(count, 0, &status), ubidi_close);
    if (U_SUCCESS(status))
        ubidi_setPara(bidi.get(), chars, count, UBIDI_LTR, nullptr, &status);
    const UBiDiLevel* got = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_FAILURE(status) || !got)
        return false;
    // The levels belong to bidi, which is closed on return, so they are copied out here.
    std::copy(got, got + count, levels.begin());
    return true;
}

// Script per code unit of a run of one level: common and inherited characters take the script of
// the characters they follow, or at the start of the run the first script that comes after them.
void Scripts(const char16_t* chars, int32_t count, UScriptCode* scripts) {
    UScriptCode current = USCRIPT_COMMON;
    // Where the leading neutral characters end; -1 while no real script has been seen.
    int32_t firstNeutralEnd = -1;
    for (int32_t i = 0; i < count;) {
        const int32_t start = i;
        UChar32 c;
        // Advances i by two units for a surrogate pair, and the fill below gives both halves the
        // same script.
        U16_NEXT(chars, i, count, c);
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_SUCCESS(status) && !IsNeutral(script)) {
            if (IsNeutral(current))
                firstNeutralEnd = start;
            current = script;
        }
        std::fill(scripts + start, scripts + i, current);
    }
    // For "1a, b" the digit first gets the common script, then Latin from index 1; the comma and
    // space take Latin as they follow it. A run without a real script stays common throughout.
    if (firstNeutralEnd > 0)
        std::fill(scripts, scripts + firstNeutralEnd, scripts[firstNeutralEnd]);
}

// ICU's short names are the four-letter tags, such as Latn, that HarfBuzz reads.
hb_script_t ShaperScript(uint16_t script) {
    if (IsNeutral(UScriptCode(script)))
        return HB_SCRIPT_INVALID;
    const char* tag = uscript_getShortName(UScriptCode(script));
    return tag ? hb_script_from_string(tag, -1) : HB_SCRIPT_INVALID;
}

// The cache filled for the context's font (made when empty), or the filled cache without a context.
HRESULT CacheFont(HDC dc, SCRIPT_CACHE* cache, GdiFontObject** font) {
    if (!cache)
        return USP_E_INVALIDARG;
    if (!dc) {
        // A cache that exists has its font set, since one call both makes it and sets the font.
        if (!*cache)
            return USP_E_PENDING;
        *font = (*cache)->font;
        return USP_OK;
    }
    GdiFontObject* current = GdiCurrentFont(dc);
    if (!current)
        return USP_E_INVALIDARG;
    if (!*cache) {
        *cache = new (std::nothrow) GdiScriptCache;
        if (!*cache)
            return USP_E_OUTOFMEMORY;
        (*cache)->buffer = hb_buffer_create();
        // On failure hb_buffer_create returns an inert buffer, not null, so success has to be
        // asked for. Freeing the cache sets it to null again and the next call starts afresh.
        if (!hb_buffer_allocation_successful((*cache)->buffer)) {
            ScriptFreeCache(cache);
            return USP_E_OUTOFMEMORY;
        }
    }
    // Glyph numbers mean nothing in another face, so the recorded run goes with the old font.
    if ((*cache)->font != current) {
        (*cache)->font = current;
        (*cache)->glyphs.clear();
        (*cache)->positions.clear();
    }
    *font = current;
    return USP_OK;
}

// True when the font has no glyph for the run's script: every glyph of a character of a real script
// is the missing glyph (spaces and punctuation of the run are not asked), or, in a run of common
// characters only, every glyph is.
bool MissingScript(const char16_t* chars, int32_t count, const hb_glyph_info_t* info, unsigned n) {
    bool scriptGlyph = false;
    for (unsigned i = 0; i < n; ++i) {
        // Keeps the index on the text, which needs a count of at least 1.
        int32_t at = int32_t(std::min<uint32_t>(info[i].cluster, uint32_t(count - 1)));
        UChar32 c;
        // Reads the whole character even when the index falls on one half of a surrogate pair.
        U16_GET(chars, 0, at, count, c);
        UErrorCode status = U_ZERO_ERROR;
        if (IsNeutral(uscript_getScript(c, &status)))
            continue;
        if (info[i].codepoint != 0)
            return false;
        scriptGlyph = true;
    }
    // Reaching this point with scriptGlyph set means each glyph of a real script was missing: a
    // letter with glyph 0 beside a space with glyph 3 counts as missing. A run that gave no glyphs
    // at all also counts as missing.
    return scriptGlyph ||
           std::all_of(info, info + n, [](const hb_glyph_info_t& g) { return g.codepoint == 0; });
}

// The advance of a glyph on its own, without the adjustments of shaping. The caller holds the
// font's lock.
int32_t Advance(GdiFontObject& font, uint16_t glyph) {
    return GdiPixels(hb_font_get_glyph_h_advance(font.shaper, glyph));
}

} // namespace

HRESULT ScriptItemize(const char16_t* chars, int32_t count, int32_t maxItems, const SCRIPT_CONTROL*,
                      const SCRIPT_STATE*, SCRIPT_ITEM* items, int32_t* itemCount) {
    if (!chars || count <= 0 || maxItems < 2 || !items || !itemCount)
        return USP_E_INVALIDARG;
    std::vector<uint8_t> levels;
    if (!Levels(chars, count, levels))
        return USP_E_OUTOFMEMORY;
    std::vector<UScriptCode> scripts(static_cast<size_t>(count));
    // Scripts are worked out within each run of one level, so a neutral character never takes its
    // script from text across a change of level.
    for (int32_t start = 0, end = 0; start < count; start = end) {
        for (end = start + 1; end < count && levels[size_t(end)] == levels[size_t(start)];)
            ++end;
        Scripts(chars + start, end - start, scripts.data() + start);
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        // An item starts where the level or the script changes. Two Latin letters, a space and two
        // Hebrew letters give items at 0 and 3, the second with fRTL set, and the end record at 5.
        if (i > 0 && levels[size_t(i)] == levels[size_t(i - 1)] &&
            scripts[size_t(i)] == scripts[size_t(i - 1)])
            continue;
        // The items written so far stay in the array, but itemCount is not set.
        if (n == maxItems)
            return USP_E_OUTOFMEMORY;
        SCRIPT_ITEM& item = items[n++];
        item = {};
        item.iCharPos = i;
        item.a.eScript = uint16_t(scripts[size_t(i)]) & 0x3FF;
        // Odd levels run right to left.
        item.a.fRTL = levels[size_t(i)] & 1;
        item.a.fLayoutRTL = item.a.fRTL;
        item.a.s.uBidiLevel = levels[size_t(i)] & 0x1F;
    }
    // n is at most maxItems here, which is why the array needs one record more.
    items[n] = {};
    items[n].iCharPos = count;
    *itemCount = n;
    return USP_OK;
}

HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const char16_t* chars, int32_t count, int32_t maxGlyphs,
                    SCRIPT_ANALYSIS* analysis, uint16_t* glyphs, uint16_t* clusters,
                    SCRIPT_VISATTR* attributes, int32_t* glyphCount) {
    if (!chars || count <= 0 || maxGlyphs < 1 || !analysis || !glyphs || !clusters || !attributes ||
        !glyphCount)
        return USP_E_INVALIDARG;
    GdiFontObject* font = nullptr;
    if (const HRESULT result = CacheFont(dc, cache, &font); result != USP_OK)
        return result;
    GdiScriptCache& c = **cache;
    std::lock_guard<std::mutex> guard(font->lock);
    GdiShapeRun(*font, c.buffer, chars, count, 0, count, analysis->fRTL, ShaperScript(analysis->eScript));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(c.buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(c.buffer, &n);
    // This and the next check return before anything is recorded, so the cache still holds the
    // previous run for ScriptPlace.
    if (n > unsigned(maxGlyphs))
        return USP_E_OUTOFMEMORY;
    if (MissingScript(chars, count, info, n))
        return USP_E_SCRIPT_NOT_IN_FONT;
    // A character's cluster entry is the first glyph, in the run's reading order, of its cluster;
    // characters inside a cluster repeat the entry of its first character.
    std::vector<int32_t> first(size_t(count), -1);
    // Glyphs are in visual order, so a right-to-left run is walked from its end to meet them in
    // reading order. With glyph clusters 2, 0, 0 the walk sets first[0] to 2 and first[2] to 0,
    // and the characters' entries become 2, 2, 0.
    for (unsigned k = 0; k < n; ++k) {
        const unsigned i = analysis->fRTL ? n - 1 - k : k;
        const uint32_t cluster = info[i].cluster;
        if (cluster < uint32_t(count) && first[cluster] < 0)
            first[cluster] = int32_t(i);
    }
    // The entry for characters ahead of any cluster. n is at least 1 here, as MissingScript has
    // turned away a run without glyphs.
    int32_t last = analysis->fRTL ? int32_t(n) - 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (first[size_t(i)] >= 0)
            last = first[size_t(i)];
        clusters[i] = uint16_t(last);
    }
    c.glyphs.resize(n);
    c.positions.assign(pos, pos + n);
    for (unsigned i = 0; i < n; ++i) {
        // The cache keeps the same 16-bit values the caller receives, since ScriptPlace compares
        // the two.
        glyphs[i] = uint16_t(info[i].codepoint);
        c.glyphs[i] = glyphs[i];
        attributes[i] = {};
        // Marks the leftmost glyph of each cluster, in right-to-left runs too.
        attributes[i].fClusterStart = i == 0 || info[i].cluster != info[i - 1].cluster;
        attributes[i].fZeroWidth = pos[i].x_advance == 0;
    }
    *glyphCount = int32_t(n);
    return USP_OK;
}

HRESULT ScriptPlace(HDC dc, SCRIPT_CACHE* cache, const uint16_t* glyphs, int32_t count,
                    const SCRIPT_VISATTR* attributes, SCRIPT_ANALYSIS* analysis, int32_t* advances,
                    GOFFSET* offsets, ABC* total) {
    if (!glyphs || count < 0 || !attributes || !analysis || !advances || !offsets)
        return USP_E_INVALIDARG;
    GdiFontObject* font = nullptr;
    if (const HRESULT result = CacheFont(dc, cache, &font); result != USP_OK)
        return result;
    const GdiScriptCache& c = **cache;
    // The run is recognised by its glyphs alone, in number and order, the size being compared
    // first to keep std::equal in bounds. A caller who shapes two different runs before placing
    // them gets plain advances for the first.
    const bool shaped =
        c.glyphs.size() == size_t(count) && std::equal(glyphs, glyphs + count, c.glyphs.begin());
    std::lock_guard<std::mutex> guard(font->lock);
    int64_t width = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (shaped) {
            const hb_glyph_position_t& p = c.positions[size_t(i)];
            advances[i] = GdiPixels(p.x_advance);
            // HarfBuzz offsets grow upwards and dv downwards, so the sign turns.
            offsets[i] = {GdiPixels(p.x_offset), -GdiPixels(p.y_offset)};
        } else {
            advances[i] = Advance(*font, glyphs[i]);
            offsets[i] = {0, 0};
        }
        // Adds the advances already in pixels, so the total agrees with what the caller sums: 7, 5
        // and 6 give 18.
        width += advances[i];
    }
    if (total)
        *total = {0, uint32_t(GdiClamp32(std::max<int64_t>(width, 0))), 0};
    return USP_OK;
}

HRESULT ScriptGetGlyphABCWidth(HDC dc, SCRIPT_CACHE* cache, uint16_t glyph, ABC* out) {
    if (!out)
        return USP_E_INVALIDARG;
    GdiFontObject* font = nullptr;
    if (const HRESULT result = CacheFont(dc, cache, &font); result != USP_OK)
        return result;
    std::lock_guard<std::mutex> guard(font->lock);
    const GdiGlyphImage& image = GdiGlyph(*font, glyph);
    // The three widths add up to the advance: advance 10, left 1 and width 8 leave 1 for abcC,
    // which is negative when the image reaches past the next pen position.
    const int32_t advance = Advance(*font, glyph);
    *out = {image.left, uint32_t(image.width), advance - image.left - image.width};
    return USP_OK;
}

HRESULT ScriptTextOut(HDC dc, SCRIPT_CACHE* cache, int32_t x, int32_t y, uint32_t options, const RECT* rect,
                      const SCRIPT_ANALYSIS*, const char16_t*, int32_t, const uint16_t* glyphs, int32_t count,
                      const int32_t* advances, const int32_t*, const GOFFSET* offsets) {
    if (!dc || !cache || count < 0 || (count > 0 && (!glyphs || !advances)) ||
        (!rect && (options & (ETO_OPAQUE | ETO_CLIPPED))))
        return USP_E_INVALIDARG;
    // Does not go through CacheFont, so drawing neither fills the cache nor switches its font,
    // even if another font is now selected.
    GdiFontObject* font = *cache && (*cache)->font ? (*cache)->font : GdiCurrentFont(dc);
    if (!font)
        return USP_E_INVALIDARG;
    // Without a bitmap there is nothing to draw on, and the call still succeeds.
    if (!dc->bitmap)
        return USP_OK;
    GdiBitmapObject& bitmap = *dc->bitmap;
    // Filled before the glyphs so they lie on top, and also when count is 0.
    if (options & ETO_OPAQUE)
        GdiFillRect(bitmap, *rect, GdiColourToRgb(dc->backgroundColour));
    GdiShapedLine line;
    int64_t pen = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GOFFSET offset = offsets ? offsets[i] : GOFFSET{0, 0};
        // An offset shifts its own glyph and not the pen. Advances 7 and 5 with du = -2 on the
        // second glyph put the glyphs at 0 and 5 and the pen at 12.
        line.glyphs.push_back({glyphs[i], GdiClamp32(pen + offset.du), offset.dv});
        pen += advances[i];
    }
    line.width = GdiClamp32(std::max<int64_t>(pen, 0));
    std::lock_guard<std::mutex> guard(font->lock);
    const int64_t baseline = GdiBaseline(dc->textAlign, y, font->metrics);
    // A rect passed without ETO_CLIPPED does not limit the drawing.
    GdiDrawShaped(bitmap, *font, line, x, GdiClamp32(baseline), GdiColourToRgb(dc->textColour),
                  rect && (options & ETO_CLIPPED) ? *rect : kGdiNoClip);
    return USP_OK;
}

// Frees the buffer and the recorded run but leaves the font alone. A null cache pointer is an
// error, while a pointer to an empty cache is not.
HRESULT ScriptFreeCache(SCRIPT_CACHE* cache) {
    if (!cache)
        return USP_E_INVALIDARG;
    delete *cache;
    *cache = nullptr;
    return USP_OK;
}
