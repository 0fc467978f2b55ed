// Anti-aliased shapes on 32-bit bitmaps: 2 x 2 points, Wu lines, polylines, midpoint circles and
// even-odd polygons with 8 x 8 sub-samples; coverage through the gamma table.
#include "bitmap/Bmp32.h"

#include "bitmap/BmpBlendTables.h"
#include "bitmap/HeapBlock.h"
#include "foundation/core/MemMgr.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

// Clips the segment to x0 <= x <= x1 on one axis, moving the outside end onto the boundary.
bool ClipAxis(double& a, double& b, double& ao, double& bo, double low, double high) {
    // a, b on the clipped axis; ao, bo on the other.
    auto cut = [&](double bound, bool below) {
        const bool aOut = below ? a < bound : a > bound, bOut = below ? b < bound : b > bound;
        if (aOut && bOut)
            return false;
        if (aOut || bOut) {
            const double t = (bound - a) / (b - a);
            const double other = ao + t * (bo - ao);
            if (aOut)
                a = bound, ao = other;
            else
                b = bound, bo = other;
        }
        return true;
    };
    return cut(low, true) && cut(high, false);
}

// A growable block of 64-bit crossings on the library heap.
class Crossings {
public:
    Crossings() = default;
    Crossings(const Crossings&) = delete;
    Crossings& operator=(const Crossings&) = delete;
    ~Crossings() { MemMgrHeapFree(data); }
    void Add(uint64_t value) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 256;
            data = static_cast<uint64_t*>(MemMgrHeapReallocOrThrow(data, size_t(capacity) * sizeof(uint64_t)));
        }
        data[count++] = value;
    }
    uint64_t* data = nullptr;
    int64_t count = 0;

private:
    int64_t capacity = 0;
};

} // namespace

void CBmp32::Point2x2(int64_t x, int64_t y, uint32_t colour) {
    const int64_t c = x >> 16, r = y >> 16;
    const uint32_t fx = uint32_t(x >> 8) & 255, fy = uint32_t(y >> 8) & 255;
    const uint32_t w[4] = {(255 - fx) * (255 - fy) / 255, fx * (255 - fy) / 255, (255 - fx) * fy / 255, fx * fy / 255};
    const int64_t cs[4] = {c, c + 1, c, c + 1}, rs[4] = {r, r, r + 1, r + 1};
    for (int i = 0; i < 4; ++i)
        if (cs[i] >= 0 && cs[i] < width && rs[i] >= 0 && rs[i] < height)
            BlendPixelCoverage(&rows[rs[i]][cs[i]], colour, uint32_t(BmpGammaTable[w[i]]));
}

void CBmp32::SetPixelAA(double x, double y, uint32_t colour) {
    if (1 < x && x < width - 2 && 1 < y && y < height - 2)
        Point2x2(RoundDToI64(x * 65536), RoundDToI64(y * 65536), colour);
}

void CBmp32::LinePair(int64_t at, int64_t line, bool vertical, uint32_t colour) {
    const uint32_t f = uint32_t(at >> 8) & 255;
    const int64_t first = at >> 16;
    for (int k = 0; k < 2; ++k) {
        const int64_t across = first + k;
        const int64_t x = vertical ? across : line, y = vertical ? line : across;
        if (x >= 0 && x < width && y >= 0 && y < height)
            BlendPixelCoverage(&rows[y][x], colour, uint32_t(BmpGammaTable[k ? f : 255 - f]));
    }
}

bool CBmp32::DrawLine(const SDouble2& p0, const SDouble2& p1, uint32_t colour, double, int32_t) {
    double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || width < 3 ||
        height < 3)
        return false;
    // One pixel of margin keeps both pixels of every pair inside the bitmap.
    if (!ClipAxis(x0, x1, y0, y1, 0.5, width - 1.5 - 0.000001) ||
        !ClipAxis(y0, y1, x0, x1, 0.5, height - 1.5 - 0.000001))
        return false;
    int64_t X0 = int64_t(x0 * 65536), Y0 = int64_t(y0 * 65536), X1 = int64_t(x1 * 65536), Y1 = int64_t(y1 * 65536);
    const int64_t dx = X1 - X0, dy = Y1 - Y0;
    const bool vertical = std::llabs(dx) < std::llabs(dy);
    // Along: the axis stepped one pixel at a time; across: the other.
    int64_t A0 = vertical ? Y0 : X0, A1 = vertical ? Y1 : X1, C0 = vertical ? X0 : Y0, C1 = vertical ? X1 : Y1;
    double a0 = vertical ? y0 : x0, a1 = vertical ? y1 : x1;
    if (A1 == A0)
        return false;
    if (A1 < A0) {
        std::swap(A0, A1), std::swap(C0, C1), std::swap(a0, a1);
    }
    const uint32_t alpha = colour >> 24;
    const int64_t g = int64_t(double(C1 - C0) / (a1 - a0));
    const int64_t first = (A0 + 0x10000) >> 16, end = (A1 >> 16) + 1;
    int64_t c = C0;
    LinePair(c, first - 1, vertical, WithAlpha(colour, ((255 - ((A0 >> 8) & 255)) * alpha) >> 8));
    c += g * (0x10000 - (A0 & 0xFFFF)) / 0x10000;
    for (int64_t line = first; line < end; ++line, c += g)
        LinePair(c, line, vertical, colour);
    if (A1 != (end << 16) - 0x10000)
        LinePair(C1, end, vertical, WithAlpha(colour, (((A1 >> 8) & 255) * alpha) >> 8));
    return true;
}

void CBmp32::DrawPolyline(const SDouble2* points, int32_t count, uint32_t colour, bool closed) {
    if (count == 1) {
        if (!closed || !std::isfinite(points[0].x) || !std::isfinite(points[0].y))
            return;
        const double x = std::round(points[0].x), y = std::round(points[0].y);
        if (0 < x && x < width && 0 < y && y < height)
            BlendPixel(&rows[RoundD(points[0].y)][RoundD(points[0].x)], colour);
        return;
    }
    for (int32_t i = 1; i < count; ++i)
        DrawLine(points[i - 1], points[i], colour, 1.0, 0);
    if (closed && count >= 2)
        DrawLine(points[count - 1], points[0], colour, 1.0, 0);
}

void CBmp32::DrawCircle(const SDouble2& centre, double radius, uint32_t colour, double, int32_t) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius))
        return;
    if (centre.x + radius < 0 || centre.y + radius < 0 || centre.x - radius > width || centre.y - radius > height ||
        radius >= 32768)
        return;
    // A circle whose ring cannot cross the bitmap.
    const double distance = std::hypot(centreX - centre.x, centreY - centre.y);
    if (!(std::fabs(distance - radius) < halfDiagonal))
        return;
    const int64_t cx = int64_t(centre.x * 65536), cy = int64_t(centre.y * 65536), r = int64_t(radius * 65536);
    const int64_t maxX = (int64_t(width) << 16) - 0x10000, maxY = (int64_t(height) << 16) - 0x10000;
    auto point = [&](int64_t px, int64_t py) {
        if (px > 0 && px < maxX && py > 0 && py < maxY)
            Point2x2(px, py, colour);
    };
    auto eight = [&](int64_t x, int64_t y) {
        point(cx + x, cy + y), point(cx - x, cy + y), point(cx + x, cy - y), point(cx - x, cy - y);
        point(cx + y, cy + x), point(cx - y, cy + x), point(cx + y, cy - x), point(cx - y, cy - x);
    };
    int64_t x = 0, y = r, d = (5 - 4 * r) >> 2;
    eight(x, y);
    if (r < 1)
        return;
    do {
        x += 0x10000;
        if (d >= 0) {
            y -= 0x10000;
            d += 2 * (x - y) + 1;
        } else {
            d += 2 * x + 1;
        }
        eight(x, y);
    } while (x < y);
}

void CBmp32::DrawPolygon(const SDouble2* points, int32_t count, uint32_t colour) {
    if (count < 3 || (colour >> 24) == 0 || width <= 0 || height <= 0)
        return;
    // Eighths of a pixel; coordinates far outside are held where they cannot overflow.
    constexpr double kFar = 1 << 28;
    auto eighth = [&](double v) { return std::isnan(v) ? int64_t(0) : RoundDToI64(std::clamp(v * 8, -kFar, kFar)); };
    const int64_t subRows = int64_t(height) * 8, subCols = int64_t(width) * 8;
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        minY = std::min(minY, eighth(points[i].y));
        maxY = std::max(maxY, eighth(points[i].y));
    }
    minY = std::max<int64_t>(minY, 0);
    maxY = std::min<int64_t>(maxY, subRows - 1);
    if (minY > maxY)
        return;

    // Crossings as (sub-row << 32 | x | up-flag << 31): one sort orders them by row, then by x.
    Crossings crossings;
    auto add = [&](int64_t subRow, int64_t x, bool up) {
        if (subRow >= minY && subRow <= maxY)
            crossings.Add((uint64_t(subRow) << 32) | uint64_t(std::clamp<int64_t>(x, 0, subCols - 1)) |
                          (up ? 0x80000000ull : 0));
    };
    auto vertex = [&](int32_t i) { return std::pair{eighth(points[i].x), eighth(points[i].y)}; };
    // Each edge crosses the sub-rows from its upper end (included) to its lower end (excluded),
    // whichever way it runs: peaks then give two crossings, valleys none, sides one.
    for (int32_t i = 1; i <= count; ++i) {
        auto [xa, ya] = vertex(i - 1);
        auto [xb, yb] = vertex(i % count);
        if (ya == yb)
            continue;
        const bool up = yb < ya;
        if (up)
            std::swap(xa, xb), std::swap(ya, yb);
        const int64_t dx = xb - xa, dy = yb - ya, step = dx / dy, rem = std::llabs(dx) % dy;
        const int64_t sign = dx < 0 ? -1 : 1, e0 = rem / 2;
        // Only the sub-rows inside the range are walked: x at step k has a closed form (the DDA's
        // error starts at rem / 2 and carries one eighth whenever it exceeds dy).
        const int64_t kFrom = std::max<int64_t>(0, minY - ya), kTo = std::min(dy, maxY - ya + 1);
        for (int64_t k = kFrom; k < kTo; ++k) {
            const int64_t carries = std::max<int64_t>(0, (e0 + k * rem + dy - 1) / dy - 1);
            add(ya + k, xa + k * step + sign * carries, up);
        }
    }
    std::sort(crossings.data, crossings.data + crossings.count,
              [](uint64_t a, uint64_t b) { return (a & ~0x80000000ull) < (b & ~0x80000000ull); });

    // Per pixel row: coverage 0..56 from the pairs of its eight sub-rows, then one blended row.
    const int32_t firstRow = int32_t(minY >> 3), lastRow = int32_t(maxY >> 3);
    HeapBlock<int32_t> cover(int64_t(width) + 2);
    HeapBlock<uint32_t> source(int64_t(width) + 2);
    int64_t next = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        std::memset(cover.data, 0, size_t(width + 2) * 4);
        bool any = false;
        int64_t touchedFrom = width, touchedTo = -1; // the columns the pairs wrote to
        for (int64_t sub = int64_t(row) * 8; sub < int64_t(row) * 8 + 8; ++sub) {
            const int64_t begin = next;
            while (next < crossings.count && int64_t(crossings.data[next] >> 32) == sub)
                ++next;
            for (int64_t i = begin; i + 1 < next; i += 2) {
                const int64_t a = int64_t(crossings.data[i] & 0x7FFFFFFF), b = int64_t(crossings.data[i + 1] & 0x7FFFFFFF);
                cover.data[a >> 3] += 7 - int32_t(a & 7);
                cover.data[(a >> 3) + 1] += int32_t(a & 7);
                cover.data[b >> 3] -= 7 - int32_t(b & 7);
                cover.data[(b >> 3) + 1] -= int32_t(b & 7);
                touchedFrom = std::min(touchedFrom, a >> 3);
                touchedTo = std::max(touchedTo, (b & 7) ? (b >> 3) + 1 : b >> 3);
                any = true;
            }
        }
        if (!any)
            continue;
        // Only the columns touched are blended: the row routine darkens even at coverage 0.
        touchedTo = std::min<int64_t>(touchedTo, width - 1);
        int32_t sum = 0;
        for (int32_t x = 0; x <= touchedTo; ++x) {
            sum += cover.data[x];
            source.data[x] = WithAlpha(colour, uint32_t(std::clamp(sum, 0, 56) * 1167) >> 8);
        }
        BlendRowAlphaFactor(rows[row] + touchedFrom, source.data + touchedFrom, int32_t(touchedTo - touchedFrom + 1),
                            colour >> 24);
    }
}

namespace {

// Length of [i - 0.5, i + 0.5] inside [lo, hi].
inline double Overlap(int64_t i, double lo, double hi) {
    return std::clamp(std::min(hi, i + 0.5) - std::max(lo, i - 0.5), 0.0, 1.0);
}

} // namespace

// Each pixel is drawn once from its coverage by the rectangle and by the inner (fill) rectangle:
// whole fill pixels take the fill colour, whole border pixels the border colour, pixels shared by
// border and fill the two mixed by their coverages, and the outer fringe the border colour with
// the gamma of its coverage as alpha.
void CBmp32::DrawRect(const SRectD& rect, uint32_t borderColour, uint32_t fillColour, double borderWidth) {
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1) ||
        !std::isfinite(borderWidth) || !(rect.x0 < rect.x1 && rect.y0 < rect.y1))
        return;
    const double h = std::max(0.0, std::min(borderWidth / 2, std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) / 2 + 0.5));
    const SRectD inner = {rect.x0 + h, rect.y0 + h, rect.x1 - h, rect.y1 - h};
    const int64_t left = std::max<int64_t>(0, int64_t(std::floor(std::max(rect.x0, -1.0) + 0.5)));
    const int64_t top = std::max<int64_t>(0, int64_t(std::floor(std::max(rect.y0, -1.0) + 0.5)));
    const int64_t right = std::min<int64_t>(width - 1, int64_t(std::ceil(std::min(rect.x1, double(width)) - 0.5)));
    const int64_t bottom = std::min<int64_t>(height - 1, int64_t(std::ceil(std::min(rect.y1, double(height)) - 0.5)));
    auto put = [](uint32_t* p, uint32_t colour) {
        if ((colour >> 24) == 255)
            *p = colour;
        else
            BlendPixel(p, colour);
    };
    for (int64_t y = top; y <= bottom; ++y) {
        const double outerY = Overlap(y, rect.y0, rect.y1), innerY = inner.y0 < inner.y1 ? Overlap(y, inner.y0, inner.y1) : 0;
        for (int64_t x = left; x <= right; ++x) {
            const double outer = outerY * Overlap(x, rect.x0, rect.x1);
            const double fill = inner.x0 < inner.x1 ? innerY * Overlap(x, inner.x0, inner.x1) : 0;
            uint32_t* p = &rows[y][x];
            if (outer <= 0)
                continue;
            if (fill >= 1) {
                put(p, fillColour);
            } else if (fill > 0) {
                uint32_t mixed = borderColour;
                MixCoverageColors(fill, mixed, fillColour, outer - fill);
                BlendPixel(p, mixed);
            } else if (outer >= 1) {
                put(p, borderColour);
            } else {
                BlendPixel(p, WithAlpha(borderColour, uint32_t(BmpGammaTable[int32_t(outer * 255)])));
            }
        }
    }
}
