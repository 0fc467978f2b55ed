// Pixel access of the GDI layer's bitmaps, in each depth.
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstring>

namespace {

// Repeats the top bits in the low ones so the range is filled: 31 gives 255, 16 gives 132 and 0
// stays 0.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

} // namespace

uint32_t GdiReadPixel(const GdiBitmapObject& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.bits + size_t(y) * size_t(bitmap.pitch);
    switch (bitmap.bitsPerPixel) {
    case 32: {
        uint32_t v;
        std::memcpy(&v, p + size_t(x) * 4, 4);
        return v;
    }
    case 24: {
        const uint8_t* q = p + size_t(x) * 3;
        // Bytes lie blue, green, red in memory.
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
    }
    default: {
        const uint8_t* q = p + size_t(x) * 2;
        // Low byte first. The top bit is ignored, so 0x7C00 reads as 0xFF0000.
        const uint32_t v = uint32_t(q[0]) | uint32_t(q[1]) << 8;
        return Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
    }
    }
}

void GdiWritePixel(GdiBitmapObject& bitmap, int32_t x, int32_t y, uint32_t argb) {
    uint8_t* p = bitmap.bits + size_t(y) * size_t(bitmap.pitch);
    switch (bitmap.bitsPerPixel) {
    case 32:
        std::memcpy(p + size_t(x) * 4, &argb, 4);
        break;
    case 24: {
        uint8_t* q = p + size_t(x) * 3;
        q[0] = uint8_t(argb);
        q[1] = uint8_t(argb >> 8);
        q[2] = uint8_t(argb >> 16);
        break;
    }
    default: {
        // Keeps the top five bits of each channel: 0xFF8040 becomes 0x7E08, which GdiReadPixel
        // gives back as 0xFF8442.
        const uint32_t v = ((argb >> 19) & 31) << 10 | ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31);
        uint8_t* q = p + size_t(x) * 2;
        q[0] = uint8_t(v);
        q[1] = uint8_t(v >> 8);
        break;
    }
    }
}

// Coverage must not exceed 255, or the unsigned 255 - coverage wraps.
void GdiBlendPixel(GdiBitmapObject& bitmap, int32_t x, int32_t y, uint32_t rgb, uint32_t coverage) {
    if (coverage == 0)
        return;
    const uint32_t under = GdiReadPixel(bitmap, x, y);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (under >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value: 100 towards 200 at coverage 51 is (30600 + 127)
        // / 255 = 120. The result never passes 255, so no channel spills into the next.
        out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    GdiWritePixel(bitmap, x, y, out);
}

void GdiFillRect(GdiBitmapObject& bitmap, const RECT& rect, uint32_t rgb) {
    // An empty or inverted rect, or one wholly off the bitmap, leaves no rows or columns to visit.
    const int32_t x0 = std::max(rect.left, 0), x1 = std::min(rect.right, bitmap.width);
    const int32_t y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, bitmap.height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            GdiWritePixel(bitmap, x, y, rgb & 0xFFFFFF);
}
