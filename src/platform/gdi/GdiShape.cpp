// Text shaped by HarfBuzz run by run in visual order, and shaped lines drawn glyph by glyph.
#include "platform/gdi/GdiShape.h"

#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>

namespace {

// Latin kerning and ligatures stay off, as in GDI's own text output: widths add up by character.
const hb_feature_t kFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

// Offset and length count UTF-16 units in the logical text, even for a right-to-left run. The
// order of the runs is what carries the visual order.
struct Run {
    int32_t start, length;
    bool rightToLeft;
};

// Visual runs by the bidirectional algorithm in a left-to-right paragraph, as GDI reads text unless
// asked for right-to-left reading; one left-to-right run when nothing can run the other way or the
// algorithm cannot be set up.
std::vector<Run> VisualRuns(const char16_t* text, int32_t length) {
    // Hebrew starts the right-to-left scripts at U+0590. The test is only a cheap filter: Chinese
    // text or a surrogate pair passes it too and goes through the full algorithm.
    const bool mayBeRtl = std::any_of(text, text + length, [](char16_t c) { return c >= 0x0590; });
    if (!mayBeRtl)
        return {{0, length, false}};
    UErrorCode status = U_ZERO_ERROR;
    // The smart pointer closes the object on both return paths below, and ubidi_close accepts null
    // if the opening failed.
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(length, 0, &status), ubidi_close);
    if (U_SUCCESS(status))
        ubidi_setPara(bidi.get(), text, length, UBIDI_LTR, nullptr, &status);
    // ICU functions return at once when status already holds a failure, so a single check after
    // this line covers opening, analysis and counting.
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi.get(), &status) : 0;
    if (U_FAILURE(status))
        return {{0, length, false}};
    std::vector<Run> runs;
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0, runLength = 0;
        // Index 0 is the leftmost run on screen. The call returns the run's direction and writes
        // its logical start and length.
        const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), i, &start, &runLength);
        runs.push_back({start, runLength, direction == UBIDI_RTL});
    }
    return runs;
}

} // namespace

void GdiShapeRun(GdiFontObject& font, hb_buffer_t* buffer, const char16_t* text, int32_t textLength, int32_t start,
                 int32_t length, bool rightToLeft, hb_script_t script) {
    // A shaped buffer holds glyphs, not text, so it must be emptied before new text goes in. This
    // is what lets GdiShape use one buffer for all its runs.
    hb_buffer_clear_contents(buffer);
    // Cluster values become indices into the whole text, not into the run: the first unit of a run
    // that starts at 5 has cluster 5. GdiShape relies on this to index unitAdvance.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), textLength, unsigned(start), length);
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (script != HB_SCRIPT_INVALID)
        hb_buffer_set_script(buffer, script);
    // Only properties still unset are guessed, so the direction above and a script given by the
    // caller stay as they are.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.shaper, buffer, kFeatures, sizeof kFeatures / sizeof kFeatures[0]);
}

void GdiShape(GdiFontObject& font, const char16_t* text, int32_t length, GdiShapedLine& out) {
    // The output is reset before the early return, so a reused line comes back empty for empty
    // text.
    out.glyphs.clear();
    out.unitAdvance.assign(size_t(std::max(length, 0)), 0);
    out.width = 0;
    if (length <= 0)
        return;
    hb_buffer_t* buffer = hb_buffer_create();
    int32_t pen = 0;
    for (const Run& run : VisualRuns(text, length)) {
        GdiShapeRun(font, buffer, text, length, run.start, run.length, run.rightToLeft, HB_SCRIPT_INVALID);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            // Each advance is rounded before it is added, which keeps the pen on whole pixels.
            // Three glyphs of 474/64 (about 7.4) pixels give 3 x 7 = 21, where rounding the sum
            // would give 22.
            const int32_t advance = GdiPixels(pos[i].x_advance);
            // HarfBuzz offsets grow upwards and the line's y grows downwards, hence the minus. An
            // offset moves this glyph only, never the pen.
            out.glyphs.push_back({info[i].codepoint, pen + GdiPixels(pos[i].x_offset), -GdiPixels(pos[i].y_offset)});
            // Glyphs sharing a cluster add up at its first unit and the cluster's other units keep
            // 0. A surrogate pair at 3 and 4 has its whole advance at 3.
            if (info[i].cluster < unsigned(length))
                out.unitAdvance[info[i].cluster] += advance;
            pen += advance;
        }
    }
    hb_buffer_destroy(buffer);
    out.width = pen;
}

void GdiDrawShaped(GdiBitmapObject& bitmap, GdiFontObject& font, const GdiShapedLine& line, int32_t x, int32_t y,
                   uint32_t rgb, const RECT& clip) {
    // The clip is cut to the bitmap once here, so the pixel loops below need no bounds test of
    // their own.
    const int32_t x0 = std::max(clip.left, 0), x1 = std::min(clip.right, bitmap.width);
    const int32_t y0 = std::max(clip.top, 0), y1 = std::min(clip.bottom, bitmap.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (const GdiShapedGlyph& placed : line.glyphs) {
        const GdiGlyphImage& image = GdiGlyph(font, placed.glyph);
        // The sums are 64-bit because x and y may be clamped to the ends of the 32-bit range. The
        // image's top counts upwards from the baseline, so it is subtracted.
        const int64_t left = int64_t(x) + placed.x + image.left, top = int64_t(y) + placed.y - image.top;
        const int64_t from = std::max<int64_t>(left, x0), to = std::min<int64_t>(left + image.width, x1);
        const int64_t rowFrom = std::max<int64_t>(top, y0), rowTo = std::min<int64_t>(top + image.height, y1);
        for (int64_t row = rowFrom; row < rowTo; ++row) {
            // Coverage is one byte per pixel in rows of exactly image.width bytes. Rows cut off
            // above are skipped: with top at -3, bitmap row 0 reads image row 3.
            const uint8_t* coverage = image.coverage.data() + size_t(row - top) * size_t(image.width);
            for (int64_t col = from; col < to; ++col)
                GdiBlendPixel(bitmap, int32_t(col), int32_t(row), rgb, coverage[col - left]);
        }
    }
    // The underline's offset counts down from the baseline and the strike-out's counts up, hence
    // the different signs. Both span the full advance width.
    if (font.logFont.lfUnderline)
        GdiFillBox(bitmap, x, int64_t(y) + font.underlineTop, line.width, font.underlineHeight, clip, rgb);
    if (font.logFont.lfStrikeOut)
        GdiFillBox(bitmap, x, int64_t(y) - font.strikeTop, line.width, font.strikeHeight, clip, rgb);
}

// Edges are clipped in 64 bits and narrowed last, so a far-off box cannot wrap round. With left
// 10, width 20 and a clip from 0 to 25 the box is 10 to 25. A box outside the clip ends up with
// its right edge before its left and is passed on like that.
void GdiFillBox(GdiBitmapObject& bitmap, int64_t left, int64_t top, int64_t width, int64_t height, const RECT& clip,
                uint32_t rgb) {
    const RECT box = {GdiClamp32(std::max<int64_t>(left, clip.left)), GdiClamp32(std::max<int64_t>(top, clip.top)),
                      GdiClamp32(std::min<int64_t>(left + width, clip.right)),
                      GdiClamp32(std::min<int64_t>(top + height, clip.bottom))};
    GdiFillRect(bitmap, box, rgb);
}
