// CBmp: its memory device context, text drawn and measured on the pixels, and blits into other
// device contexts.
#include "bitmap/Bmp.h"

#include "foundation/core/Exception.h"
#include "platform/gdi/Gdi.h"

namespace {

// The bitmap's device context for one call: the held one, or a temporary one with the DIB
// selected that is taken apart again when the call ends, thrown or not.
class DeviceContextForCall {
public:
    // A held context is taken as it is and temporary stays false, so the destructor leaves it to
    // its owner. Only a null one leads to a context made for this call.
    DeviceContextForCall(HDC held, HBITMAP dib) : dc(held) {
        if (dc)
            return;
        dc = CreateCompatibleDC(nullptr);
        if (!dc)
            throw CException(u"CBmp::DCCreate: can't create compatible DC");
        temporary = true;
        // An empty bitmap has no DIB: text can still be measured.
        if (dib && !SelectBitmap(dc, dib, &previous)) {
            // A constructor that throws gets no destructor call, so the new context has to be
            // deleted here.
            DeleteDC(dc);
            throw CException(u"CBmp::DCCreate: can't select HBITMAP into DC");
        }
    }
    ~DeviceContextForCall() {
        if (!temporary)
            return;
        // The earlier bitmap goes back in before the context is deleted, which frees the DIB from
        // it. Without a DIB nothing was selected and previous is still null.
        SelectBitmap(dc, previous);
        DeleteDC(dc);
    }
    // A copy would delete the same temporary context a second time.
    DeviceContextForCall(const DeviceContextForCall&) = delete;
    DeviceContextForCall& operator=(const DeviceContextForCall&) = delete;

    HDC Get() const { return dc; }

private:
    HDC dc;
    HBITMAP previous = nullptr;
    bool temporary = false;
};

// The font selected for the length of a call.
class FontForCall {
public:
    // Callers declare this after their DeviceContextForCall, so it is destroyed first and the old
    // font returns while the context still exists.
    FontForCall(HDC dc, HFONT font) : dc(dc), previous(SelectFont(dc, font)) {}
    ~FontForCall() { SelectFont(dc, previous); }
    FontForCall(const FontForCall&) = delete;
    FontForCall& operator=(const FontForCall&) = delete;

private:
    HDC dc;
    HFONT previous;
};

// Alignment code 3 x horizontal + vertical as text-alignment flags.
uint32_t TextAlignFlags(int32_t align) {
    // Code 4 = 3 x 1 + 1 gives 30 = TA_CENTER (6) | TA_BASELINE (24). The middle vertical code
    // uses the baseline, as these flags have no vertical centre.
    static const uint32_t kFlags[9] = {0, 24, 8, 6, 30, 14, 2, 26, 10};
    return align >= 0 && align < 9 ? kFlags[align] : 0;
}

// Joins one alignment and one mode entry; a code out of range adds no flags. Align 4 with mode 2
// gives 5 | 0x8020: centred both ways, on a single line, with an end ellipsis. Modes 3 and 4
// contain DT_CALCRECT (0x400), which makes DrawText measure instead of draw.
uint32_t DrawTextFlags(int32_t align, int32_t mode) {
    static const uint32_t kAlign[9] = {0, 4, 8, 1, 5, 9, 2, 6, 10};
    static const uint32_t kMode[5] = {0x20, 0x10, 0x8020, 0x420, 0x410};
    uint32_t flags = align >= 0 && align < 9 ? kAlign[align] : 0;
    if (mode >= 0 && mode < 5)
        flags |= kMode[mode];
    return flags | DT_NOPREFIX;
}

} // namespace

// Calls nest: the first makes the context, later ones return the same handle, and each successful
// call needs its own DCRelease. The count rises only after success, so a throw leaves it at 0.
template <class I>
HDC CBmpT<I>::DCCreate() {
    if (dcLockCount == 0) {
        HDC made = CreateCompatibleDC(nullptr);
        if (!made)
            throw CException(u"CBmp::DCCreate: can't create compatible DC");
        // Unlike the per-call context, a held one requires a DIB; an empty bitmap throws.
        if (!dib || !SelectBitmap(made, dib)) {
            DeleteDC(made);
            dc = nullptr;
            throw CException(u"CBmp::DCCreate: can't select HBITMAP into DC");
        }
        dc = made;
    }
    ++dcLockCount;
    return dc;
}

template <class I>
void CBmpT<I>::DCRelease() {
    // A release without a matching DCCreate is ignored, which keeps the count from going below 0.
    if (dcLockCount == 0)
        return;
    if (--dcLockCount == 0) {
        SelectBitmap(dc, nullptr);
        DeleteDC(dc);
        // With dc null again, the drawing and measuring methods go back to temporary contexts.
        dc = nullptr;
    }
}

template <class I>
void CBmpT<I>::DrawToDC(HDC target, const RECT& dstRect, const RECT& srcRect) {
    DeviceContextForCall source(dc, dib);
    const int32_t w = dstRect.right - dstRect.left, h = dstRect.bottom - dstRect.top;
    const int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    // Equal sizes are copied pixel for pixel, wherever the two rectangles lie; any difference in
    // width or height goes through scaling.
    if (w == sw && h == sh)
        BitBlt(target, dstRect.left, dstRect.top, w, h, source.Get(), srcRect.left, srcRect.top, SRCCOPY);
    else
        StretchBlt(target, dstRect.left, dstRect.top, w, h, source.Get(), srcRect.left, srcRect.top, sw, sh, SRCCOPY);
}

template <class I>
void CBmpT<I>::TextOut(const StrW& text, int32_t x, int32_t y, HFONT font, COLORREF color, int32_t align) {
    if (text.length <= 0)
        return;
    DeviceContextForCall target(dc, dib);
    HDC context = target.Get();
    FontForCall selected(context, font);
    const uint32_t previousAlign = SetTextAlign(context, TextAlignFlags(align));
    // Nothing is drawn if the alignment can't be set; the destructors still put back the font and
    // the context.
    if (previousAlign == GDI_ERROR)
        return;
    const COLORREF previousColor = SetTextColor(context, color);
    const int32_t previousMode = SetBkMode(context, TRANSPARENT);
    ExtTextOutW(context, x, y, 0, nullptr, text.chars, text.length);
    // The context may be one held through DCCreate that outlives this call, so its text settings
    // are put back.
    SetBkMode(context, previousMode);
    SetTextColor(context, previousColor);
    SetTextAlign(context, previousAlign);
}

template <class I>
void CBmpT<I>::DrawText(const StrW& text, RECT& rect, HFONT font, COLORREF color, int32_t align, int32_t mode,
                        bool keepAlpha) {
    if (text.length <= 0)
        return;
    const uint32_t flags = DrawTextFlags(align, mode);
    DeviceContextForCall target(dc, dib);
    HDC context = target.Get();
    FontForCall selected(context, font);
    // Measuring changes rect and no pixels, so neither the alpha backup nor the colours are
    // needed.
    if (flags & DT_CALCRECT) {
        DrawTextW(context, text.chars, text.length, rect, flags);
        return;
    }
    // GDI text output doesn't maintain the alpha bytes of 32-bit pixels, so they are saved before
    // drawing and written back after it.
    uint8_t* backup = keepAlpha ? this->AlphaBackup(rect) : nullptr;
    const COLORREF previousColor = SetTextColor(context, color);
    const int32_t previousMode = SetBkMode(context, TRANSPARENT);
    DrawTextW(context, text.chars, text.length, rect, flags);
    if (keepAlpha)
        this->AlphaRestore(rect, backup);
    SetBkMode(context, previousMode);
    SetTextColor(context, previousColor);
}

template <class I>
void CBmpT<I>::GetTextExtent(const StrW& text, HFONT font, SIZE& out) {
    // Empty text measures 0 x 0 without a context or font being touched.
    if (text.length <= 0) {
        out = {0, 0};
        return;
    }
    DeviceContextForCall target(dc, dib);
    FontForCall selected(target.Get(), font);
    if (!GetTextExtentPoint32W(target.Get(), text.chars, text.length, out))
        throw CException(u"CBmp::GetTextExtent: can't get size of text");
}

template <class I>
void CBmpT<I>::GetTextMetrics(HFONT font, TEXTMETRICW& out) {
    // Works on an empty bitmap too, since the temporary context needs no DIB for measuring.
    DeviceContextForCall target(dc, dib);
    FontForCall selected(target.Get(), font);
    if (!GetTextMetricsW(target.Get(), out))
        throw CException(u"CBmp::GetTextMetrics: can't get text metrics");
}

// Bmp.cpp instantiates the class; these are the members defined here. A second instantiation of the
// whole class would clash with that one when both files compile in one batch.
#define KORVANEL_BMP_DC_MEMBERS(I)                                                                           \
    template HDC CBmpT<I>::DCCreate();                                                                       \
    template void CBmpT<I>::DCRelease();                                                                     \
    template void CBmpT<I>::DrawToDC(HDC, const RECT&, const RECT&);                                         \
    template void CBmpT<I>::TextOut(const StrW&, int32_t, int32_t, HFONT, COLORREF, int32_t);                \
    template void CBmpT<I>::DrawText(const StrW&, RECT&, HFONT, COLORREF, int32_t, int32_t, bool);           \
    template void CBmpT<I>::GetTextExtent(const StrW&, HFONT, SIZE&);                                        \
    template void CBmpT<I>::GetTextMetrics(HFONT, TEXTMETRICW&);
KORVANEL_BMP_DC_MEMBERS(IBmp16)
KORVANEL_BMP_DC_MEMBERS(IBmp32)
#undef KORVANEL_BMP_DC_MEMBERS
