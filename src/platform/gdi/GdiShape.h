// Shaping of one line of text and the drawing pieces that the GDI layer's text calls share.
#pragma once

#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <climits>
#include <vector>

// A clip rectangle that leaves only the bitmap's own edges.
inline constexpr RECT kGdiNoClip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

inline int32_t GdiClamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct GdiShapedGlyph {
    uint32_t glyph;
    int32_t x; // pixels from the line's left end to the glyph origin
    int32_t y; // pixels below the baseline
};

struct GdiShapedLine {
    std::vector<GdiShapedGlyph> glyphs; // in visual order
    std::vector<int32_t> unitAdvance;   // per code unit: the advance of the glyphs of its cluster
    int32_t width = 0;
};

// 26.6 fixed point to whole pixels, halves up.
inline int32_t GdiPixels(hb_position_t v) { return (v + 32) >> 6; }

// Shapes text[start, start + length) in one direction into buffer, with the rest of text as context
// and the layer's features (kerning and Latin ligatures off); HB_SCRIPT_INVALID guesses the script.
// The caller holds the font's lock.
void GdiShapeRun(GdiFontObject& font, hb_buffer_t* buffer, const char16_t* text, int32_t textLength, int32_t start,
                 int32_t length, bool rightToLeft, hb_script_t script);

// Shapes text in the font (whose lock the caller holds), right-to-left runs reordered.
void GdiShape(GdiFontObject& font, const char16_t* text, int32_t length, GdiShapedLine& out);

// The baseline of a line whose reference point has the vertical alignment flags of align at y.
inline int64_t GdiBaseline(uint32_t align, int32_t y, const TEXTMETRICW& tm) {
    if ((align & TA_BASELINE) == TA_BASELINE)
        return y;
    if (align & TA_BOTTOM)
        return int64_t(y) - tm.tmDescent;
    return int64_t(y) + tm.tmAscent;
}

// Fills [left, left + width) x [top, top + height), clipped to clip and the bitmap, with rgb.
void GdiFillBox(GdiBitmapObject& bitmap, int64_t left, int64_t top, int64_t width, int64_t height, const RECT& clip,
                uint32_t rgb);

// Draws a shaped line with its left end at x and its baseline at y, in rgb (0x00RRGGBB), with the
// font's underline and strike-out, clipped to clip and the bitmap.
void GdiDrawShaped(GdiBitmapObject& bitmap, GdiFontObject& font, const GdiShapedLine& line, int32_t x, int32_t y,
                   uint32_t rgb, const RECT& clip);
