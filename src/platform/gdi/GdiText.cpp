// One line of text: measured and drawn at a reference point.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiShape.h"

#include <algorithm>
#include <climits>

namespace {

// The line's left end from the reference point of the alignment flags.
int64_t LeftEnd(uint32_t align, int32_t x, int32_t width) {
    // Centre is tested first because TA_CENTER (6) contains the TA_RIGHT bit (2); the other order
    // would right-align centred text. With x 100 and width 31 the left end is 100 - 15 = 85.
    if ((align & TA_CENTER) == TA_CENTER)
        return int64_t(x) - width / 2;
    if (align & TA_RIGHT)
        return int64_t(x) - width;
    return x;
}

} // namespace

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int32_t length, SIZE& out) {
    GdiFontObject* font = dc ? GdiCurrentFont(dc) : nullptr;
    // Null text is accepted only with length 0.
    if (!font || length < 0 || (length > 0 && !text))
        return false;
    std::lock_guard<std::mutex> guard(font->lock);
    GdiShapedLine line;
    GdiShape(*font, text, length, line);
    // Empty text measures 0 wide but still has the font's full height.
    out = {line.width, font->metrics.tmHeight};
    return true;
}

bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char16_t* text,
                 int32_t length) {
    GdiFontObject* font = dc ? GdiCurrentFont(dc) : nullptr;
    if (!font || length < 0 || (length > 0 && !text) || (!rect && (options & (ETO_OPAQUE | ETO_CLIPPED))))
        return false;
    // A device context with no bitmap selected counts as success with nothing drawn.
    if (!dc->bitmap)
        return true;
    GdiBitmapObject& bitmap = *dc->bitmap;
    const RECT clip = rect && (options & ETO_CLIPPED) ? *rect : kGdiNoClip;
    // The fill comes before the length check, so a call with ETO_OPAQUE and no text still paints
    // the rectangle.
    if (rect && (options & ETO_OPAQUE))
        GdiFillRect(bitmap, *rect, GdiColourToRgb(dc->backgroundColour));
    if (length == 0)
        return true;
    // GdiShape needs the font's lock, and it stays held through the drawing, which fetches glyph
    // images from the same font.
    std::lock_guard<std::mutex> guard(font->lock);
    GdiShapedLine line;
    GdiShape(*font, text, length, line);
    const TEXTMETRICW& tm = font->metrics;
    const int64_t left = LeftEnd(dc->textAlign, x, line.width), baseline = GdiBaseline(dc->textAlign, y, tm);
    // This fill covers the text's own box and depends on the background mode, not on ETO_OPAQUE.
    // It must precede the glyphs, which blend over it.
    if (dc->backgroundMode == OPAQUE) {
        GdiFillBox(bitmap, left, baseline - tm.tmAscent, line.width, tm.tmHeight, clip,
                   GdiColourToRgb(dc->backgroundColour));
    }
    GdiDrawShaped(bitmap, *font, line, GdiClamp32(left), GdiClamp32(baseline), GdiColourToRgb(dc->textColour), clip);
    return true;
}
