// Formatted text in a rectangle: lines, word breaks, alignment, the end ellipsis and measuring.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiShape.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// The line keeps its own copy of the text because an ellipsis may rewrite it; shaped has to be
// renewed whenever text changes.
struct TextLine {
    std::u16string text;
    GdiShapedLine shaped;
};

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Breaks [start, end) into lines of at most maxWidth pixels between words; a word wider than that
// stands alone on its line. Spaces at the break are dropped. advance[k] belongs to text[start + k].
void BreakWords(const char16_t* text, int32_t start, int32_t end, const std::vector<int32_t>& advance, int64_t maxWidth,
                std::vector<std::pair<int32_t, int32_t>>& lines) {
    // start moves on with each line, while advance stays indexed from the original start.
    const int32_t base = start;
    const auto trimmed = [&](int32_t from, int32_t to) {
        while (to > from && text[to - 1] == u' ')
            --to;
        return std::make_pair(from, to);
    };
    while (true) {
        int64_t width = 0;
        int32_t breakAt = -1; // a space after some word of this line
        bool word = false;
        int32_t i = start;
        for (; i < end; ++i) {
            if (text[i] == u' ') {
                // Leading spaces give no break, as breaking there would produce an empty line.
                if (word)
                    breakAt = i;
            } else {
                word = true;
            }
            width += advance[size_t(i - base)];
            // Only a non-space can overflow the line, since spaces at its end are trimmed. With
            // 10-pixel characters and maxWidth 50, "aaa bbb" overflows at the second b; the line
            // ends at the space and the next starts at the first b.
            if (width > maxWidth && text[i] != u' ')
                break;
        }
        // The rest fits. An empty range also gets a line here, so blank lines keep their height.
        if (i >= end) {
            lines.push_back(trimmed(start, end));
            return;
        }
        int32_t lineEnd = breakAt;
        // No space to break at: the word is too wide, so the line runs to the word's end. This
        // also guarantees that each pass moves start forward.
        if (lineEnd < 0)
            for (lineEnd = i; lineEnd < end && text[lineEnd] != u' ';)
                ++lineEnd;
        lines.push_back(trimmed(start, lineEnd));
        start = lineEnd;
        while (start < end && text[start] == u' ')
            ++start;
        if (start >= end)
            return;
    }
}

// Cuts the line's end so that it and "..." fit in maxWidth.
void AddEllipsis(GdiFontObject& font, TextLine& line, int64_t maxWidth) {
    static const char16_t kDots[] = u"...";
    GdiShapedLine dots;
    GdiShape(font, kDots, 3, dots);
    int64_t width = dots.width;
    size_t keep = 0;
    while (keep < line.text.size() && width + line.shaped.unitAdvance[keep] <= maxWidth)
        width += line.shaped.unitAdvance[keep++];
    // A low surrogate as the first unit cut means its high half would be left behind, so that half
    // goes too.
    if (keep > 0 && keep < line.text.size() && line.text[keep] >= 0xDC00 && line.text[keep] < 0xE000)
        --keep;
    line.text.resize(keep);
    line.text += kDots;
    // Shaped again because the width is used for alignment and the glyphs for drawing.
    GdiShape(font, line.text.data(), int32_t(line.text.size()), line.shaped);
}

// Finds the spans of all lines first, then copies and shapes each one by itself. Empty text still
// gives one line.
std::vector<TextLine> LayOut(GdiFontObject& font, const char16_t* text, int32_t length, uint32_t format,
                             int64_t maxWidth) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    if (format & DT_SINGLELINE) {
        spans.emplace_back(0, length);
    } else {
        // Lines end at CR LF, CR or LF; a line end at the very end of the text starts no new line.
        GdiShapedLine paragraph;
        for (int32_t start = 0;;) {
            int32_t end = start;
            while (end < length && !IsLineEnd(text[end]))
                ++end;
            if (format & DT_WORDBREAK) {
                // This shaping only supplies the advances for finding breaks; the resulting lines
                // are shaped anew below.
                GdiShape(font, text + start, end - start, paragraph);
                BreakWords(text, start, end, paragraph.unitAdvance, maxWidth, spans);
            } else {
                spans.emplace_back(start, end);
            }
            if (end >= length)
                break;
            start = end + 1;
            // CR LF counts as one line end: in "a\r\nb" the next line starts at index 3, not at
            // the LF.
            if (text[end] == u'\r' && start < length && text[start] == u'\n')
                ++start;
            if (start >= length)
                break;
        }
    }
    std::vector<TextLine> lines(spans.size());
    for (size_t n = 0; n < spans.size(); ++n) {
        lines[n].text.assign(text + spans[n].first, text + spans[n].second);
        GdiShape(font, lines[n].text.data(), int32_t(lines[n].text.size()), lines[n].shaped);
        if ((format & DT_END_ELLIPSIS) && lines[n].shaped.width > maxWidth)
            AddEllipsis(font, lines[n], maxWidth);
    }
    return lines;
}

} // namespace

int32_t DrawTextW(HDC dc, const char16_t* text, int32_t length, RECT& rect, uint32_t format) {
    GdiFontObject* font = dc ? GdiCurrentFont(dc) : nullptr;
    if (length == -1 && text)
        for (length = 0; text[length];)
            ++length;
    if (!font || length < 0 || (length > 0 && !text))
        return 0;
    // Held until return, over the metrics, shaping and drawing. A std::mutex is not recursive, so
    // nothing called below may lock it again.
    std::lock_guard<std::mutex> guard(font->lock);
    const TEXTMETRICW& tm = font->metrics;
    const int64_t maxWidth = int64_t(rect.right) - rect.left;
    const std::vector<TextLine> lines = LayOut(*font, text, length, format, maxWidth);
    const int64_t textHeight = int64_t(lines.size()) * tm.tmHeight;
    // Measuring returns before anything is drawn and leaves left and top alone. The width limit
    // was taken from the rectangle before it changes here.
    if (format & DT_CALCRECT) {
        int64_t widest = 0;
        for (const TextLine& line : lines)
            widest = std::max<int64_t>(widest, line.shaped.width);
        rect.right = GdiClamp32(rect.left + widest);
        rect.bottom = GdiClamp32(rect.top + textHeight);
        return GdiClamp32(textHeight);
    }
    int64_t top = rect.top;
    // Vertical alignment applies to single lines only; several lines start at the rectangle's top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect.top + (int64_t(rect.bottom) - rect.top - textHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect.bottom - textHeight;
    }
    // Without a bitmap nothing is drawn, but the height is still returned.
    if (dc->bitmap) {
        GdiBitmapObject& bitmap = *dc->bitmap;
        const RECT clip = (format & DT_NOCLIP) ? kGdiNoClip : rect;
        const uint32_t rgb = GdiColourToRgb(dc->textColour);
        int64_t y = top;
        for (const TextLine& line : lines) {
            int64_t x = rect.left;
            if (format & DT_CENTER)
                x += (maxWidth - line.shaped.width) / 2;
            else if (format & DT_RIGHT)
                x = int64_t(rect.right) - line.shaped.width;
            // The background spans just the line's own width and has to be filled before the
            // glyphs, which it would otherwise cover.
            if (dc->backgroundMode == OPAQUE) {
                GdiFillBox(bitmap, x, y, line.shaped.width, tm.tmHeight, clip, GdiColourToRgb(dc->backgroundColour));
            }
            GdiDrawShaped(bitmap, *font, line.shaped, GdiClamp32(x), GdiClamp32(y + tm.tmAscent), rgb, clip);
            y += tm.tmHeight;
        }
    }
    // Measured from the rectangle's top, so the alignment offset counts: a 16-pixel line centred
    // in 40 pixels starts at 12 and gives 28.
    return GdiClamp32(top - rect.top + textHeight);
}
