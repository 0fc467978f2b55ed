// Laying out and drawing the sail-label images.
#include "SimObj/SimLabelTexture.h"

#include "bitmap/Bmp32.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <iterator>

namespace {

// The smallest power of two at least n (n > 0).
int32_t PowerOfTwoAtLeast(int32_t n) {
    // Starts at 1, so 100 gives 128 and 128 stays 128.
    int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Pixels between stacked images.
constexpr int32_t kLabelGap = 4;

float Ratio(int32_t w, int32_t h) { return h > 0 ? float(w) / float(h) : 0.0f; }

} // namespace

SSimLabelLayout SimLabelLayout(const SIZE& first, const SIZE& second, const SIZE& picture) {
    // Stacks first text, second text and picture, with a gap only above an image that has height.
    // Sizes 100x20, 60x20 and 30x40 give y2 = 24, y3 = 48 and a total of 100x88, hence a 128x128
    // texture; the picture's rectangle then runs from 48 / 128 = 0.375 to 88 / 128 = 0.6875 in
    // height.
    SSimLabelLayout l;
    l.y2 = first.cy + (second.cy > 0 ? kLabelGap : 0);
    l.y3 = l.y2 + second.cy + (picture.cy > 0 ? kLabelGap : 0);
    const int32_t w = std::max({first.cx, second.cx, picture.cx}), h = l.y3 + picture.cy;
    // A width of 0 is what tells SimLabelBitmapBuild that there is nothing to draw.
    if (w <= 0 || h <= 0)
        return SSimLabelLayout{};
    l.width = PowerOfTwoAtLeast(w);
    l.height = PowerOfTwoAtLeast(h);
    const float fw = float(l.width), fh = float(l.height);
    l.rects[kLabelFirstText] = {0, 0, first.cx / fw, first.cy / fh};
    l.rects[kLabelPicture] = {0, l.y3 / fh, picture.cx / fw, (l.y3 + picture.cy) / fh};
    l.rects[kLabelSecondText] = {0, l.y2 / fh, second.cx / fw, (l.y2 + second.cy) / fh};
    l.ratios[kLabelFirstText] = Ratio(first.cx, first.cy);
    l.ratios[kLabelPicture] = Ratio(picture.cx, picture.cy);
    l.ratios[kLabelSecondText] = Ratio(second.cx, second.cy);
    return l;
}

// Integer division: a divisor of 4 gives 15, and 0 or less counts as 1.
int32_t SimLabelFontHeight(int32_t divisor) { return 62 / std::max(divisor, 1); }

HFONT SimLabelFontCreate(int32_t divisor) {
    LOGFONTW lf = {};
    lf.lfHeight = SimLabelFontHeight(divisor);
    lf.lfWeight = 400;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS;
    const char16_t face[] = u"Arial";
    // The copied range includes the terminating zero.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return CreateFontIndirectW(lf);
}

namespace {

SIZE Measure(HDC dc, const StrW& text) {
    SIZE size = {0, 0};
    // An empty text stays 0 by 0, so it takes no room and no gap in the layout.
    if (text.length > 0)
        GetTextExtentPoint32W(dc, text.chars, text.length, size);
    return size;
}

// Black text on white becomes white with the text's coverage as alpha.
void CoverageToAlpha(CBmp32& bitmap) {
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        uint32_t* row = bitmap.GetScanLine(y);
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const uint32_t p = row[x];
            // A grey of 0x40 has mean 64 and becomes alpha 191; pure white becomes fully
            // transparent. The colour is white everywhere, so filtering brings no dark fringe into
            // the letter edges.
            const uint32_t mean = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            row[x] = ((255 - mean) << 24) | 0xFFFFFF;
        }
    }
}

} // namespace

namespace {

// The two texts' extents; no font is made when both are empty.
void MeasureTexts(HFONT font, const StrW& first, const StrW& second, SIZE sizes[2]) {
    sizes[0] = sizes[1] = SIZE{0, 0};
    if (!font)
        return;
    // The real bitmap's size depends on these extents, so measuring needs a device context of its
    // own.
    CBmp32 scratch(1, 1, false);
    HDC dc = scratch.DCCreate();
    HFONT previous = SelectFont(dc, font);
    sizes[0] = Measure(dc, first);
    sizes[1] = Measure(dc, second);
    // The font is deselected before the context goes, as the caller still draws with it and
    // deletes it later.
    SelectFont(dc, previous);
    scratch.DCRelease();
}

} // namespace

bool SimLabelBitmapBuild(CBmp32& bitmap, const StrW& first, const StrW& second, const CBmp32* picture,
                         const RECT& pictureRect, int32_t divisor, SSimLabelLayout& layout) {
    HFONT font = first.length > 0 || second.length > 0 ? SimLabelFontCreate(divisor) : nullptr;
    SIZE sizes[2];
    MeasureTexts(font, first, second, sizes);
    const SIZE pictureSize = picture ? SIZE{pictureRect.right - pictureRect.left, pictureRect.bottom - pictureRect.top}
                                     : SIZE{0, 0};
    layout = SimLabelLayout(sizes[0], sizes[1], pictureSize);
    // The bitmap is left untouched here, but layout has already been reset to its empty state.
    if (layout.width == 0) {
        if (font)
            DeleteFont(font);
        return false;
    }
    bitmap.SetSize(layout.width, layout.height);
    // CoverageToAlpha reads white as no coverage, so every pixel without text must start white.
    bitmap.Fill(0xFFFFFFFF);
    if (font) {
        HDC dc = bitmap.DCCreate();
        HFONT previous = SelectFont(dc, font);
        SetTextColor(dc, 0);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        if (first.length > 0)
            ExtTextOutW(dc, 0, 0, 0, nullptr, first.chars, first.length);
        if (second.length > 0)
            ExtTextOutW(dc, 0, layout.y2, 0, nullptr, second.chars, second.length);
        SelectFont(dc, previous);
        bitmap.DCRelease();
        DeleteFont(font);
    }
    // Has to run after the texts and before the picture, whose colours it would otherwise turn
    // into white.
    CoverageToAlpha(bitmap);
    if (picture && pictureSize.cx > 0 && pictureSize.cy > 0) {
        // Pixel-centre coordinates: every corner half a pixel less.
        const SRectD source = {pictureRect.left - 0.5, pictureRect.top - 0.5, pictureRect.right - 0.5,
                               pictureRect.bottom - 0.5};
        // Source and target have the same size, so the picture is copied unscaled; the divisor
        // shrinks only the text. A width of 30 runs from -0.5 to 29.5.
        const SRectD target = {-0.5, layout.y3 - 0.5, pictureSize.cx - 0.5, layout.y3 + pictureSize.cy - 0.5};
        picture->Draw(&bitmap, target, source, 0, 0);
    }
    return true;
}
