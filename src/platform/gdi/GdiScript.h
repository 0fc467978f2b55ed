// Complex-script text for callers that lay out and draw glyphs themselves: itemizing a line into runs
// by bidirectional level and script, shaping a run into glyphs, placing them, measuring and drawing
// single glyphs, and the per-font script cache.
//
// Items are ICU's bidirectional runs cut further where the script changes, kept in logical order;
// eScript holds the run's ICU script code. Shaping is HarfBuzz's with the layer's features (kerning
// and Latin ligatures off). Offsets (GOFFSET) are in pixels, dv downwards, as the rows of a bitmap go.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstdint>

using HRESULT = int32_t;

inline constexpr HRESULT USP_OK = 0;
inline constexpr HRESULT USP_E_PENDING = int32_t(0x8000000Au);
inline constexpr HRESULT USP_E_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr HRESULT USP_E_INVALIDARG = int32_t(0x80070057u);
inline constexpr HRESULT USP_E_SCRIPT_NOT_IN_FONT = int32_t(0x80040200u);

struct SCRIPT_STATE {
    uint16_t uBidiLevel : 5;
    uint16_t fOverrideDirection : 1;
    uint16_t fInhibitSymSwap : 1;
    uint16_t fCharShape : 1;
    uint16_t fDigitSubstitute : 1;
    uint16_t fInhibitLigate : 1;
    uint16_t fDisplayZWG : 1;
    uint16_t fArabicNumContext : 1;
    uint16_t fGcpClusters : 1;
    uint16_t fReserved : 1;
    uint16_t fEngineReserved : 2;
};

struct SCRIPT_ANALYSIS {
    uint16_t eScript : 10; // ICU UScriptCode of the run
    uint16_t fRTL : 1;
    uint16_t fLayoutRTL : 1;
    uint16_t fLinkBefore : 1;
    uint16_t fLinkAfter : 1;
    uint16_t fLogicalOrder : 1;
    uint16_t fNoGlyphIndex : 1;
    SCRIPT_STATE s;
};

struct SCRIPT_ITEM {
    int32_t iCharPos; // first character of the item
    SCRIPT_ANALYSIS a;
};

struct SCRIPT_CONTROL {
    uint32_t bits;
};

struct SCRIPT_VISATTR {
    uint16_t uJustification : 4;
    uint16_t fClusterStart : 1;
    uint16_t fDiacritic : 1;
    uint16_t fZeroWidth : 1;
    uint16_t fReserved : 1;
    uint16_t fShapeReserved : 8;
};

struct GOFFSET {
    int32_t du; // pixels right
    int32_t dv; // pixels down
};

struct ABC {
    int32_t abcA;  // pen to the left edge of the glyph's image
    uint32_t abcB; // width of the image
    int32_t abcC;  // right edge of the image to the next pen position
};

// The font a caller shapes with and the last run shaped; null until a call with a device context
// fills it. Freed by ScriptFreeCache.
struct GdiScriptCache;
using SCRIPT_CACHE = GdiScriptCache*;

// Items of chars[0, count) into items; items[*itemCount] ends the list with iCharPos = count, so items
// holds maxItems + 1 records. Control and state are accepted and ignored: paragraphs read left to
// right. E_OUTOFMEMORY when maxItems is too small.
HRESULT ScriptItemize(const char16_t* chars, int32_t count, int32_t maxItems, const SCRIPT_CONTROL* control,
                      const SCRIPT_STATE* state, SCRIPT_ITEM* items, int32_t* itemCount);
// Glyphs of one item in visual order, the first glyph of each character's cluster (clusters, count
// entries) and the glyphs' attributes. Without dc the cache's font is used: E_PENDING while the cache
// is empty. E_OUTOFMEMORY when more than maxGlyphs glyphs result; USP_E_SCRIPT_NOT_IN_FONT when every
// glyph is the missing glyph (0).
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const char16_t* chars, int32_t count, int32_t maxGlyphs,
                    SCRIPT_ANALYSIS* analysis, uint16_t* glyphs, uint16_t* clusters,
                    SCRIPT_VISATTR* attributes, int32_t* glyphCount);
// Advances and offsets of glyphs; total (may be null) receives the run's extent with the whole advance
// in abcB. The glyphs of the last ScriptShape keep its offsets; others take their plain advances.
HRESULT ScriptPlace(HDC dc, SCRIPT_CACHE* cache, const uint16_t* glyphs, int32_t count,
                    const SCRIPT_VISATTR* attributes, SCRIPT_ANALYSIS* analysis, int32_t* advances,
                    GOFFSET* offsets, ABC* total);
// The glyph's image extent from the pen position and its advance.
HRESULT ScriptGetGlyphABCWidth(HDC dc, SCRIPT_CACHE* cache, uint16_t glyph, ABC* out);
// Draws glyphs in the device context's text colour, the first pen position at x and y placed by the
// context's vertical alignment flags. The glyphs are the cache's font's when it is filled (the font
// they were shaped in), else the context's font. ETO_OPAQUE fills rect with the background colour,
// ETO_CLIPPED clips to it. Justification is not applied.
HRESULT ScriptTextOut(HDC dc, SCRIPT_CACHE* cache, int32_t x, int32_t y, uint32_t options, const RECT* rect,
                      const SCRIPT_ANALYSIS* analysis, const char16_t* reserved, int32_t reservedCount,
                      const uint16_t* glyphs, int32_t count, const int32_t* advances, const int32_t* justify,
                      const GOFFSET* offsets);
// Frees the cache and sets it to null; an empty cache is left as it is.
HRESULT ScriptFreeCache(SCRIPT_CACHE* cache);
