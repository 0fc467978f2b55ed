// The objects behind the GDI layer's handles, shared by its files.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

struct GdiBitmapObject {
    uint8_t* bits = nullptr; // row 0 (top); owned
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;        // bytes per row, a multiple of 4
    int32_t bitsPerPixel = 0; // 16 (x1r5g5b5), 24 or 32 (x8r8g8b8)
    HDC selectedInto = nullptr;
};

// Coverage of one rendered glyph, 0-255, rows top-down.
struct GdiGlyphImage {
    int32_t left = 0, top = 0; // from the pen position; top is above the baseline
    int32_t width = 0, height = 0;
    std::vector<uint8_t> coverage;
};

struct GdiFontObject {
    LOGFONTW logFont{};
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    TEXTMETRICW metrics{};
    bool monochrome = false;
    int32_t underlineTop = 0, underlineHeight = 0; // rows below the baseline
    int32_t strikeTop = 0, strikeHeight = 0;       // rows above the baseline (top edge)
    int32_t selectCount = 0;
    // FreeType faces are not thread-safe: one text operation at a time per font.
    std::mutex lock;
    std::unordered_map<uint32_t, GdiGlyphImage> glyphs;
    size_t cachedBytes = 0; // coverage bytes of the cached glyphs
};

struct GdiDeviceContext {
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr; // null: the default font
    uint32_t textAlign = TA_LEFT | TA_TOP;
    COLORREF textColour = 0x000000;
    COLORREF backgroundColour = 0xFFFFFF;
    int32_t backgroundMode = OPAQUE;
    int32_t stretchMode = BLACKONWHITE;
};

// The font that text operations of dc use.
GdiFontObject* GdiCurrentFont(HDC dc); // null when no face can be opened at all
// The rendered image of a glyph of the font; the caller holds the font's lock.
const GdiGlyphImage& GdiGlyph(GdiFontObject& font, uint32_t glyph);

// 0xAARRGGBB of the pixel at (x, y) (alpha 0 below 32 bits), and the pixel set to such a value
// (16 and 24 bits drop the alpha). The caller keeps (x, y) on the bitmap.
uint32_t GdiReadPixel(const GdiBitmapObject& bitmap, int32_t x, int32_t y);
void GdiWritePixel(GdiBitmapObject& bitmap, int32_t x, int32_t y, uint32_t argb);
// The pixel blended towards rgb (0x00RRGGBB) by coverage (0-255), its alpha left at 0; coverage 0
// leaves the pixel as it is.
void GdiBlendPixel(GdiBitmapObject& bitmap, int32_t x, int32_t y, uint32_t rgb, uint32_t coverage);
// Fills the part of rect that lies on the bitmap.
void GdiFillRect(GdiBitmapObject& bitmap, const RECT& rect, uint32_t rgb);

// COLORREF (0x00BBGGRR) as 0x00RRGGBB.
inline uint32_t GdiColourToRgb(COLORREF colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
