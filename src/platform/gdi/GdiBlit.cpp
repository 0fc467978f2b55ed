// Block transfers between the bitmaps of two device contexts.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The source pixels [first, last) that land on destination pixel k of `count` (mirrored or not).
struct SourceSpan {
    int64_t first, last;
};

// Rounds the start down and the end up, so no source pixel is skipped when shrinking and
// neighbours may share one: 5 pixels onto 2 give [0, 3) and [2, 5). Enlarging 2 onto 4 gives [0,
// 1) for k = 1 and [1, 2) for k = 2. Equal counts give one pixel each.
SourceSpan SpanOf(int64_t k, int64_t count, int64_t srcStart, int64_t srcCount, bool mirrored) {
    if (mirrored)
        k = count - 1 - k;
    const int64_t first = k * srcCount / count;
    const int64_t last = std::max(first + 1, ((k + 1) * srcCount + count - 1) / count);
    return {srcStart + first, srcStart + last};
}

// Reduces a block of source pixels to one value. The spans may reach outside the source and are
// clipped first; any is false when nothing remains, and the caller then leaves the destination
// pixel as it was.
uint32_t Combine(const GdiBitmapObject& src, SourceSpan xs, SourceSpan ys, int32_t mode, bool& any) {
    xs.first = std::max<int64_t>(xs.first, 0);
    xs.last = std::min<int64_t>(xs.last, src.width);
    ys.first = std::max<int64_t>(ys.first, 0);
    ys.last = std::min<int64_t>(ys.last, src.height);
    any = xs.first < xs.last && ys.first < ys.last;
    if (!any)
        return 0;
    if (mode == COLORONCOLOR)
        return GdiReadPixel(src, int32_t(xs.first), int32_t(ys.first));
    // AND must start from all ones and OR from zero, or the start value would show in the result.
    uint32_t folded = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
    uint64_t sums[4] = {};
    for (int64_t y = ys.first; y < ys.last; ++y)
        for (int64_t x = xs.first; x < xs.last; ++x) {
            const uint32_t p = GdiReadPixel(src, int32_t(x), int32_t(y));
            folded = mode == BLACKONWHITE ? folded & p : folded | p;
            for (int c = 0; c < 4; ++c)
                sums[c] += (p >> (8 * c)) & 0xFF;
        }
    if (mode != HALFTONE)
        return folded;
    const uint64_t n = uint64_t(xs.last - xs.first) * uint64_t(ys.last - ys.first);
    uint32_t average = 0;
    // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2. Each byte is
    // averaged separately so that no carry reaches its neighbour.
    for (int c = 0; c < 4; ++c)
        average |= uint32_t((sums[c] + n / 2) / n) << (8 * c);
    return average;
}

// Copies raw bytes without conversion, so both bitmaps must have the same depth.
bool CopySameSize(GdiBitmapObject& dst, int32_t x, int32_t y, int32_t w, int32_t h, const GdiBitmapObject& src,
                  int32_t sx, int32_t sy) {
    // Clip against both bitmaps; what falls outside either is left alone.
    int64_t x0 = std::max<int64_t>({0, x, int64_t(x) - sx}), y0 = std::max<int64_t>({0, y, int64_t(y) - sy});
    // x - sx is the destination column on which source column 0 falls, so adding the source width
    // gives the right limit. With x 10, sx 2 and a source 5 wide, copying stops before column 13.
    int64_t x1 = std::min<int64_t>({int64_t(dst.width), int64_t(x) + w, int64_t(x) - sx + src.width});
    int64_t y1 = std::min<int64_t>({int64_t(dst.height), int64_t(y) + h, int64_t(y) - sy + src.height});
    // An empty overlap is a success with nothing to draw; an empty row range simply skips the loop
    // below.
    if (x0 >= x1)
        return true;
    const size_t bytes = size_t(dst.bitsPerPixel / 8);
    // Within one bitmap, rows moving down are copied from the bottom up.
    const bool upwards = &dst == &src && y > sy;
    for (int64_t n = 0; n < y1 - y0; ++n) {
        const int64_t row = upwards ? y1 - 1 - n : y0 + n;
        const int64_t srcRow = row - y + sy, srcCol = x0 - x + sx;
        // Within one bitmap a row can overlap itself when the move is sideways, which memcpy does
        // not allow.
        std::memmove(dst.bits + size_t(row) * dst.pitch + size_t(x0) * bytes,
                     src.bits + size_t(srcRow) * src.pitch + size_t(srcCol) * bytes, size_t(x1 - x0) * bytes);
    }
    return true;
}

} // namespace

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
                int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
    if (!dest || !src || !dest->bitmap || !src->bitmap || rop != SRCCOPY)
        return false;
    GdiBitmapObject& to = *dest->bitmap;
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return true;
    // Only unmirrored copies at equal size and depth may take the byte copy; everything else goes
    // pixel by pixel below.
    if (width == srcWidth && height == srcHeight && width > 0 && height > 0 &&
        to.bitsPerPixel == src->bitmap->bitsPerPixel)
        return CopySameSize(to, x, y, width, height, *src->bitmap, srcX, srcY);
    // Stretching within one bitmap reads from a copy of it.
    GdiBitmapObject copy;
    // Owns the pixels that copy.bits points to, so it has to outlive the drawing loop.
    std::vector<uint8_t> copied;
    if (src->bitmap == dest->bitmap) {
        copy = to;
        copied.assign(to.bits, to.bits + size_t(to.pitch) * size_t(to.height));
        copy.bits = copied.data();
    }
    const GdiBitmapObject& from = src->bitmap == dest->bitmap ? copy : *src->bitmap;

    // A negative size extends to the left or upwards: x 10 with width -4 covers columns 6 to 9.
    // The 64-bit sums cannot overflow for any 32-bit arguments.
    const int64_t dx0 = std::min<int64_t>(x, int64_t(x) + width), dy0 = std::min<int64_t>(y, int64_t(y) + height);
    const int64_t dw = std::llabs(width), dh = std::llabs(height);
    const int64_t sx0 = std::min<int64_t>(srcX, int64_t(srcX) + srcWidth);
    const int64_t sy0 = std::min<int64_t>(srcY, int64_t(srcY) + srcHeight);
    const int64_t sw = std::llabs(srcWidth), sh = std::llabs(srcHeight);
    // Negative sizes on both sides cancel out, so only differing signs mirror.
    const bool mirrorX = (width < 0) != (srcWidth < 0), mirrorY = (height < 0) != (srcHeight < 0);

    // Only the loop range is clipped. SpanOf still gets offsets from the unclipped edge and the
    // full size, so clipping does not alter the scale.
    const int64_t i0 = std::max<int64_t>(dx0, 0), i1 = std::min<int64_t>(dx0 + dw, to.width);
    const int64_t j0 = std::max<int64_t>(dy0, 0), j1 = std::min<int64_t>(dy0 + dh, to.height);
    if (i0 >= i1 || j0 >= j1)
        return true;
    // The column spans are the same for every row and are worked out once.
    std::vector<SourceSpan> columns(size_t(i1 - i0));
    for (int64_t i = i0; i < i1; ++i)
        columns[size_t(i - i0)] = SpanOf(i - dx0, dw, sx0, sw, mirrorX);
    // Same-depth 32-bit copies keep the alpha byte; other depths have none to keep.
    for (int64_t j = j0; j < j1; ++j) {
        const SourceSpan rows = SpanOf(j - dy0, dh, sy0, sh, mirrorY);
        for (int64_t i = i0; i < i1; ++i) {
            bool any;
            const uint32_t p = Combine(from, columns[size_t(i - i0)], rows, dest->stretchMode, any);
            if (any)
                GdiWritePixel(to, int32_t(i), int32_t(j), p);
        }
    }
    return true;
}

bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
            uint32_t rop) {
    // Negative sizes draw nothing here; passed on, StretchBlt would copy the area left of or above
    // the point.
    if (width < 0 || height < 0)
        return dest && src && rop == SRCCOPY;
    return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}
