// The engine's small GDI layer: DIB sections, memory device contexts, fonts found through
// fontconfig, text shaped by HarfBuzz and rasterised by FreeType onto the selected bitmap, and block
// transfers. Device contexts exist only over DIB sections of this layer.
//
// Text is drawn as GDI draws it on a 32-bit DIB: the colour is blended by the glyph's coverage and
// the alpha byte of every pixel touched is left at 0, so callers that keep alpha save and restore
// it. Kerning and Latin ligatures stay off, so a text is as wide as the sum of its characters'
// advances; right-to-left runs are reordered by the Unicode bidirectional algorithm.
#pragma once

#include "platform/gdi/GdiTypes.h"

// A top-down DIB of 16, 24 or 32 bits per pixel (BI_RGB; biHeight negative), rows padded to 4
// bytes, pixels zeroed. Null when the description is not one of those or the memory is missing.
HBITMAP CreateDIBSection(const BITMAPINFOHEADER& info, uint8_t** bits);
// False while the bitmap is selected into a device context.
bool DeleteBitmap(HBITMAP bitmap);

// A device context with no bitmap selected; its default font, black text on an opaque white
// background, left-top alignment, BLACKONWHITE stretching.
HDC CreateCompatibleDC(HDC reference);
bool DeleteDC(HDC dc);
// Selects bitmap (null: none); previous, when given, receives the former selection. False and
// nothing changed when the bitmap is already selected into another device context.
bool SelectBitmap(HDC dc, HBITMAP bitmap, HBITMAP* previous = nullptr);
// The previous font; null restores the default font.
HFONT SelectFont(HDC dc, HFONT font);

uint32_t SetTextAlign(HDC dc, uint32_t align); // previous flags, GDI_ERROR without a device context
uint32_t GetTextAlign(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour); // previous colour, CLR_INVALID without a device context
COLORREF SetBkColor(HDC dc, COLORREF colour);
int32_t SetBkMode(HDC dc, int32_t mode); // previous mode, 0 for an unknown mode
int32_t SetStretchBltMode(HDC dc, int32_t mode);
int32_t GetStretchBltMode(HDC dc);

// Through fontconfig: the face name, else its metric-compatible alias, else Liberation Sans (serif
// and fixed-pitch requests take Liberation Serif and Mono). Null when no face can be opened.
// Escapement and orientation are not applied: text runs left to right on the row.
HFONT CreateFontIndirectW(const LOGFONTW& logFont);
bool DeleteFont(HFONT font); // false while selected into a device context

bool GetTextMetricsW(HDC dc, TEXTMETRICW& out);
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int32_t length, SIZE& out);
// One line at (x, y) as the alignment flags place it. ETO_OPAQUE fills rect with the background
// colour, ETO_CLIPPED clips to it; rect may be null without them. Spacing arrays are not taken.
bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char16_t* text,
                 int32_t length);
// Formatted text in rect: single line or lines broken at line ends and (DT_WORDBREAK) between
// words; with DT_CALCRECT only the rectangle's right and bottom are moved to bound the text.
// Ampersands are always drawn as they are (as with DT_NOPREFIX). The text's height; 0 on failure.
int32_t DrawTextW(HDC dc, const char16_t* text, int32_t length, RECT& rect, uint32_t format);

// SRCCOPY only; other raster operations fail. Pixels convert between the two bitmaps' depths.
bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
            uint32_t rop);
// Negative sizes mirror. Shrinking combines the source pixels that fall on one destination pixel as
// the stretch mode says (AND, OR, one of them, or their average); enlarging repeats pixels.
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
                int32_t srcWidth, int32_t srcHeight, uint32_t rop);
