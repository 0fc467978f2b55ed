// Image scaling: box reduction by an integer factor between any pixel formats, and area resampling
// of 32-bit images with alpha to any size.
#include "bitmap/ImageScale.h"

#include "bitmap/HeapBlock.h"
#include "bitmap/PixelConvert.h"
#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Row k of the picture (0 = top) in memory.
inline int64_t MemoryRow(const SSurfaceDesc& desc, int32_t k) {
    // For a bottom-up picture (negative orientation) the top row is the last in memory: with
    // height 10, picture row 3 is memory row 6.
    return desc.orientation < 0 ? int64_t(desc.height) - 1 - k : k;
}
inline uint8_t* RowAt(void* base, const SSurfaceDesc& desc, int64_t row) {
    // The row index is 64-bit, so the product with the pitch is too and does not wrap on large
    // images.
    return static_cast<uint8_t*>(base) + row * desc.pitch;
}
inline const uint8_t* RowAt(const void* base, const SSurfaceDesc& desc, int64_t row) {
    return static_cast<const uint8_t*>(base) + row * desc.pitch;
}
inline uint32_t ImageScaleLoad32(const uint8_t* p) {
    // memcpy rather than a pointer cast: rows are addressed by byte pitch, so a pixel may sit at
    // any alignment.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void ImageScaleStore32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// 2 x 2 means. Blue and red are summed in one word, green in another, alpha moved down two bits so
// that four of them fit the word: each sum is then shifted once.
inline uint32_t Mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Four bytes sum to at most 1020, which takes 10 bits, so blue grows into the empty green byte
    // without reaching red. After the shift the mask removes the remainder bits that red leaves
    // below its own byte. Blues 1, 2, 2, 2 sum to 7 and give 1. The top byte stays 0 for the
    // caller to OR alpha into.
    uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu) + (c & 0xFF00FFu) + (d & 0xFF00FFu);
    uint32_t g = (a & 0xFF00u) + (b & 0xFF00u) + (c & 0xFF00u) + (d & 0xFF00u);
    return ((rb >> 2) & 0xFF00FFu) | ((g >> 2) & 0xFF00u);
}
inline uint32_t Alpha4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Each alpha moves to bits 22 to 29 before the addition, so four times 255 comes to exactly
    // 0xFF000000 and cannot overflow. The final mask rounds down: 255, 255, 0, 0 gives 127.
    return (((a >> 2) & 0x3FC00000u) + ((b >> 2) & 0x3FC00000u) + ((c >> 2) & 0x3FC00000u) +
            ((d >> 2) & 0x3FC00000u)) &
           0xFF000000u;
}
inline uint32_t Mean2(uint32_t a, uint32_t b) {
    uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu);
    uint32_t g = (a & 0xFF00u) + (b & 0xFF00u);
    return ((rb >> 1) & 0xFF00FFu) | ((g >> 1) & 0xFF00u);
}
// Two alphas over four: the missing pixels of an odd edge count as transparent.
inline uint32_t Alpha2Of4(uint32_t a, uint32_t b) {
    // Two opaque pixels give 127, while Mean2 still divides their colours by two, so an odd edge
    // fades without darkening.
    return (((a >> 2) & 0x3FC00000u) + ((b >> 2) & 0x3FC00000u)) & 0xFF000000u;
}

// The destination size includes the extra column and row made from an odd source edge. Full 2 x 2
// blocks are averaged first, then the right edge within each row pair, then the last row, and
// finally the corner pixel.
void Reduce2x2(void* dst, const SSurfaceDesc& dstDesc, const void* src, const SSurfaceDesc& srcDesc,
               bool withAlpha, bool oddWidth, bool oddHeight) {
    // A source 5 pixels wide gives a destination of 3: cols is 2, and the third pixel comes from
    // source column 4 alone.
    int32_t rows = dstDesc.height - (oddHeight ? 1 : 0);
    int32_t cols = dstDesc.width - (oddWidth ? 1 : 0);
    // As a mask this avoids a branch per pixel; when it is 0, the averaged pixels get a fourth
    // byte of 0.
    uint32_t keepAlpha = withAlpha ? 0xFFFFFFFFu : 0;
    for (int32_t y = 0; y < rows; ++y) {
        // Both source rows go through MemoryRow separately, because in a bottom-up source the
        // lower picture row lies one pitch before the upper one.
        const uint8_t* top = RowAt(src, srcDesc, MemoryRow(srcDesc, 2 * y));
        const uint8_t* bottom = RowAt(src, srcDesc, MemoryRow(srcDesc, 2 * y + 1));
        uint8_t* out = RowAt(dst, dstDesc, MemoryRow(dstDesc, y));
        for (int32_t x = 0; x < cols; ++x) {
            uint32_t a = ImageScaleLoad32(top + 8 * x), b = ImageScaleLoad32(top + 8 * x + 4);
            uint32_t c = ImageScaleLoad32(bottom + 8 * x), d = ImageScaleLoad32(bottom + 8 * x + 4);
            ImageScaleStore32(out + 4 * x, Mean4(a, b, c, d) | (Alpha4(a, b, c, d) & keepAlpha));
        }
        if (oddWidth) {
            // Byte 8 * cols is source pixel 2 * cols, the last one of the row; a second pixel to
            // its right would lie outside the picture.
            uint32_t a = ImageScaleLoad32(top + 8 * cols), c = ImageScaleLoad32(bottom + 8 * cols);
            ImageScaleStore32(out + 4 * cols, Mean2(a, c) | (Alpha2Of4(a, c) & keepAlpha));
        }
    }
    if (!oddHeight)
        return;
    const uint8_t* last = RowAt(src, srcDesc, MemoryRow(srcDesc, 2 * rows));
    uint8_t* out = RowAt(dst, dstDesc, MemoryRow(dstDesc, rows));
    for (int32_t x = 0; x < cols; ++x) {
        uint32_t a = ImageScaleLoad32(last + 8 * x), b = ImageScaleLoad32(last + 8 * x + 4);
        ImageScaleStore32(out + 4 * x, Mean2(a, b) | (Alpha2Of4(a, b) & keepAlpha));
    }
    if (oddWidth) {
        // One pixel stands for a block of four: its colour is kept, and with alpha its alpha is
        // quartered, 255 becoming 63. Without alpha the pixel is stored whole, fourth byte
        // included.
        uint32_t corner = ImageScaleLoad32(last + 8 * cols);
        ImageScaleStore32(out + 4 * cols,
                          withAlpha ? (corner & 0x00FFFFFFu) | (((corner >> 2) & 0x3FC00000u) & 0xFF000000u)
                                    : corner);
    }
}

// Mean of a factor x factor block of 32-bit rows `stride` bytes apart, channel by channel.
uint32_t MeanBlock(const uint8_t* block, int64_t stride, int32_t factor, bool withAlpha) {
    // 64-bit sums, since 32 bits would overflow for white blocks from factor 4105 on. Channels are
    // averaged independently, so colours are not weighted by alpha here.
    uint64_t b = 0, g = 0, r = 0, a = 0;
    for (int32_t y = 0; y < factor; ++y) {
        const uint8_t* p = block + y * stride;
        for (int32_t x = 0; x < factor; ++x, p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
            a += p[3];
        }
    }
    // Integer division rounds down, as the shifts in Mean4 do: a channel sum of 26 over a 3 x 3
    // block gives 2.
    uint64_t n = uint64_t(factor) * uint64_t(factor);
    uint32_t alpha = withAlpha ? uint32_t(a / n) : 0;
    return (alpha << 24) | (uint32_t(r / n) << 16) | (uint32_t(g / n) << 8) | uint32_t(b / n);
}

} // namespace

// Works in up to three steps: widen the source rows to 32 bits, average the blocks, and narrow the
// reduced row. The source rows may run up or down the picture, because a mean does not depend on
// their order.
void ReduceBlock(uint8_t* dstRow, const SSurfaceDesc& dstDesc, const uint32_t* palette, uint8_t* workBuffer,
                 int32_t factor, const SSurfaceDesc& srcDesc, const uint8_t* srcRows) {
    bool withAlpha = PixelFormatHasAlpha(srcDesc.format);
    const uint8_t* rows = srcRows;
    int64_t stride = srcDesc.pitch;
    // 32-bit sources are read in place. Anything else is widened into `factor` packed rows, which
    // is what ReduceBlockWorkBytes allows for: width 10 at factor 3 takes 120 bytes. The palette
    // is needed at this step.
    if (srcDesc.format != pfX8R8G8B8 && srcDesc.format != pfA8R8G8B8) {
        PixelFormat wide = withAlpha ? pfA8R8G8B8 : pfX8R8G8B8;
        stride = int64_t(srcDesc.width) * 4;
        for (int32_t y = 0; y < factor; ++y)
            PixelConvertRow(srcDesc.format, wide, workBuffer + y * stride, srcRows + int64_t(y) * srcDesc.pitch,
                            palette, srcDesc.width);
        rows = workBuffer;
    }
    bool direct = dstDesc.format == pfX8R8G8B8 || dstDesc.format == pfA8R8G8B8;
    // A destination with alpha fed from a source without it is opaque, as in a plain conversion.
    uint32_t opaque = !withAlpha && dstDesc.format == pfA8R8G8B8 ? 0xFF000000u : 0;
    // Pixel i of the reduced row overwrites work-buffer bytes that pixels up to i have already read.
    uint8_t* out = direct ? dstRow : workBuffer;
    // Reads dstDesc.width * factor source pixels per row, which must not exceed the source width.
    // Source pixels beyond that are ignored: width 10 at factor 3 with 3 destination pixels uses
    // columns 0 to 8.
    for (int32_t i = 0; i < dstDesc.width; ++i) {
        const uint8_t* block = rows + int64_t(i) * factor * 4;
        uint32_t pixel;
        // The packed means round down like MeanBlock, so this branch changes speed and not the
        // result.
        if (factor == 2) {
            uint32_t a = ImageScaleLoad32(block), b = ImageScaleLoad32(block + 4);
            uint32_t c = ImageScaleLoad32(block + stride), d = ImageScaleLoad32(block + stride + 4);
            pixel = Mean4(a, b, c, d) | (withAlpha ? Alpha4(a, b, c, d) : 0);
        } else {
            pixel = MeanBlock(block, stride, factor, withAlpha);
        }
        ImageScaleStore32(out + 4 * int64_t(i), pixel | opaque);
    }
    // Conversion from X8R8G8B8 treats the row as opaque, so an A1R5G5B5 destination gets its alpha
    // bit set whatever the mean alpha was. A palette destination throws here.
    if (!direct)
        PixelConvertRow(pfX8R8G8B8, dstDesc.format, dstRow, workBuffer, palette, dstDesc.width);
}

void ImageScale(void* dst, const SSurfaceDesc& dstDesc, const void* src, const SSurfaceDesc& srcDesc,
                const uint32_t* palette, int32_t factor, bool oddWidth, bool oddHeight) {
    assert(factor >= 1 && "reduction factor below 1");
    assert(PixelFormatIsValid(srcDesc.format) && PixelFormatIsValid(dstDesc.format) && "pixel format out of range");
    bool src32 = srcDesc.format == pfX8R8G8B8 || srcDesc.format == pfA8R8G8B8;
    // An X8R8G8B8 destination ignores source alpha, so either 32-bit source qualifies.
    if (factor == 2 && dstDesc.format == pfX8R8G8B8 && src32) {
        Reduce2x2(dst, dstDesc, src, srcDesc, false, oddWidth, oddHeight);
        return;
    }
    // X8R8G8B8 to A8R8G8B8 is left to the general path, because its fourth byte must become 255
    // rather than a mean.
    if (factor == 2 && dstDesc.format == pfA8R8G8B8 && srcDesc.format == pfA8R8G8B8) {
        Reduce2x2(dst, dstDesc, src, srcDesc, true, oddWidth, oddHeight);
        return;
    }
    // Tested before the empty-size return, so unsupported odd flags throw even for an empty
    // destination.
    if (oddWidth || oddHeight)
        throw CException(u"ImageScale: not supported");
    if (dstDesc.width <= 0 || dstDesc.height <= 0)
        return;
    // One work buffer serves all destination rows; at least 4 bytes are asked for.
    HeapBlock<uint8_t> work(std::max<int64_t>(ReduceBlockWorkBytes(srcDesc.width, factor), 4));
    for (int32_t y = 0; y < dstDesc.height; ++y) {
        // The block's rows in memory order: from its bottom row for a bottom-up source.
        int32_t firstRow = srcDesc.orientation < 0 ? factor * y + factor - 1 : factor * y;
        // ReduceBlock steps forward by the pitch, so it must start at the lowest memory row of the
        // block. For a bottom-up source of height 9, factor 3 and y 0, firstRow is 2, which is
        // memory row 6; rows 6, 7 and 8 then hold picture rows 2, 1 and 0.
        const uint8_t* rows = RowAt(src, srcDesc, MemoryRow(srcDesc, firstRow));
        ReduceBlock(RowAt(dst, dstDesc, MemoryRow(dstDesc, y)), dstDesc, palette, work.data, factor, srcDesc, rows);
    }
}

// Area resampling.

int64_t ScaleWeightsStorage(int32_t sourceSize, int32_t destinationSize) {
    // The ratio rounded up, plus two for the partly covered samples at both ends and for rounding.
    // From 10 samples to 4 this is 3 + 2 = 5 weights per record, 20 in all. destinationSize must
    // not be 0.
    int64_t perRecord = (int64_t(sourceSize) + destinationSize - 1) / destinationSize + 2;
    return perRecord * destinationSize;
}

// Each record points into `storage`, so the storage must outlive the records. Both sizes must be
// positive.
void ScaleWeightsBuild(ScaleWeights* records, double* storage, int32_t sourceSize, int32_t destinationSize) {
    const double s = sourceSize, d = destinationSize;
    const double scale = d / s;
    // Half the width of one destination pixel measured in source samples; the pixel covers centre
    // - half to centre + half.
    const double half = 0.5 * s / d;
    const int64_t perRecord = ScaleWeightsStorage(sourceSize, destinationSize) / destinationSize;
    for (int32_t i = 0; i < destinationSize; ++i) {
        double* w = storage + i * perRecord;
        double centre = (i + 0.5) * s / d;
        int32_t first = int32_t(centre - half);
        // The right edge of the last pixel falls on sourceSize itself, one past the last sample,
        // hence the limit.
        int32_t last = std::min(int32_t(centre + half), sourceSize - 1);
        if (destinationSize < sourceSize) {
            for (int32_t j = first; j <= last; ++j) {
                double dist = centre - (j + 0.5);
                dist = dist < 0 ? -dist : dist;
                // A sample wholly inside the covered span counts 1, one cut by an edge counts its
                // covered part. From 5 samples to 2, pixel 0 has centre 1.25 and half 1.25:
                // samples 0, 1 and 2 overlap by 1, 1 and 0.5, and with scale 0.4 their weights are
                // 0.4, 0.4 and 0.2, which sum to 1.
                double overlap = dist <= half - 0.5 ? 1.0 : 1.0 - (dist - (half - 0.5));
                w[j - first] = scale * overlap;
            }
            // Taps of weight 0 add nothing to any sum: leave them out.
            while (last > first && w[last - first] == 0)
                --last;
            // Zero weights at the front are dropped as well; the loop stops at `last`, so one tap
            // remains.
            int32_t lead = 0;
            while (first + lead < last && w[lead] == 0)
                ++lead;
            if (lead > 0) {
                // weights[0] must belong to sample `first`, so the weights move down together with
                // it. The two ranges can overlap, which memmove allows.
                std::memmove(w, w + lead, size_t(last - first - lead + 1) * sizeof(double));
                first += lead;
            }
        } else if (first == last) {
            // When not shrinking, a destination pixel is no wider than a sample; here it lies
            // within a single one.
            w[0] = 1.0;
        } else {
            // last * scale is the border between the two samples in destination units, and its
            // distance from i is the share of the first sample. From 2 samples to 3, pixel 1 has
            // the border at 1.5, so both weights are 0.5.
            w[0] = last * scale - i;
            w[1] = 1.0 - w[0];
        }
        records[i] = {w, first, last};
    }
}

namespace {

// Alpha and the alpha-weighted colours of one pixel, as sums of weight x value.
struct Premultiplied {
    // The colours are multiplied by alpha but not divided by 255, so they range up to 65025 while
    // `a` stays within 0 to 255.
    double a, r, g, b;
};

inline Premultiplied Weighted(uint32_t p) {
    double a = p >> 24;
    return {a, a * ((p >> 16) & 0xFF), a * ((p >> 8) & 0xFF), a * (p & 0xFF)};
}

inline uint32_t ChannelByte(double v) {
    // Rounds to nearest: 254.5 gives 255. The value must not be negative, since converting a
    // negative double to unsigned is undefined; the upper limit catches rounding drift in the
    // weight sums.
    uint32_t c = uint32_t(v + 0.5);
    return c > 255 ? 255 : c;
}

inline uint32_t ImageScaleResolve(const Premultiplied& sum) {
    // Such an alpha would round to 0 anyway, and leaving here keeps the divisions below away from
    // a zero divisor.
    if (sum.a < 0.5)
        return 0;
#if defined(__SSE2__)
    // Two quotients in one instruction; IEEE division rounds each exactly as the scalar one does.
    double rg[2];
    // _mm_set_pd takes the high half first, so rg[0] is red and rg[1] is green.
    _mm_storeu_pd(rg, _mm_div_pd(_mm_set_pd(sum.g, sum.r), _mm_set1_pd(sum.a)));
    return (ChannelByte(sum.a) << 24) | (ChannelByte(rg[0]) << 16) | (ChannelByte(rg[1]) << 8) |
           ChannelByte(sum.b / sum.a);
#else
    // Dividing by the summed alpha undoes the weighting. Opaque red and a transparent pixel at 0.5
    // each give alpha 127.5 and red sum 32512.5: the result is red 255 at alpha 128, not a
    // darkened red.
    return (ChannelByte(sum.a) << 24) | (ChannelByte(sum.r / sum.a) << 16) | (ChannelByte(sum.g / sum.a) << 8) |
           ChannelByte(sum.b / sum.a);
#endif
}

// Keeps the records and the weights they point to alive together for one resampling pass.
class AxisWeights {
public:
    AxisWeights(int32_t sourceSize, int32_t destinationSize)
        : records(destinationSize), storage(ScaleWeightsStorage(sourceSize, destinationSize)) {
        ScaleWeightsBuild(records.data, storage.data, sourceSize, destinationSize);
    }
    const ScaleWeights& operator[](int32_t i) const { return records.data[i]; }

private:
    HeapBlock<ScaleWeights> records;
    HeapBlock<double> storage;
};

// Every row of `height` rows of srcWidth pixels into dstWidth pixels.
void ResampleRows(uint32_t* dst, int32_t dstWidth, const uint32_t* src, int32_t srcWidth, int32_t height) {
    // The weights depend on the two widths alone, so one set serves all rows.
    AxisWeights weights(srcWidth, dstWidth);
    HeapBlock<Premultiplied> row(srcWidth);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = src + int64_t(y) * srcWidth;
        // Weighted once per row, because neighbouring destination pixels can share source pixels.
        for (int32_t x = 0; x < srcWidth; ++x)
            row.data[x] = Weighted(in[x]);
        uint32_t* out = dst + int64_t(y) * dstWidth;
        for (int32_t x = 0; x < dstWidth; ++x) {
            const ScaleWeights& w = weights[x];
            Premultiplied sum = {0, 0, 0, 0};
            for (int32_t j = w.first; j <= w.last; ++j) {
                double k = w.weights[j - w.first];
                const Premultiplied& p = row.data[j];
                sum.a += k * p.a;
                sum.r += k * p.r;
                sum.g += k * p.g;
                sum.b += k * p.b;
            }
            out[x] = ImageScaleResolve(sum);
        }
    }
}

// Every column of `width` columns of srcHeight pixels into dstHeight pixels, a whole destination
// row at a time so that memory is read along rows.
void ResampleColumns(uint32_t* dst, int32_t dstHeight, const uint32_t* src, int32_t srcHeight, int32_t width) {
    AxisWeights weights(srcHeight, dstHeight);
    HeapBlock<Premultiplied> sums(width);
    for (int32_t y = 0; y < dstHeight; ++y) {
        const ScaleWeights& w = weights[y];
        // The sums are reused from row to row and must start again from zero.
        std::fill_n(sums.data, width, Premultiplied{0, 0, 0, 0});
        // Adds whole source rows scaled by their weight, so each column's sum is complete only
        // after the last tap; the resolve has to wait until then.
        for (int32_t j = w.first; j <= w.last; ++j) {
            double k = w.weights[j - w.first];
            const uint32_t* in = src + int64_t(j) * width;
            for (int32_t x = 0; x < width; ++x) {
                Premultiplied p = Weighted(in[x]);
                Premultiplied& sum = sums.data[x];
                sum.a += k * p.a;
                sum.r += k * p.r;
                sum.g += k * p.g;
                sum.b += k * p.b;
            }
        }
        uint32_t* out = dst + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x)
            out[x] = ImageScaleResolve(sums.data[x]);
    }
}

} // namespace

void ImageScaleArea(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint32_t* src, int32_t srcWidth,
                    int32_t srcHeight) {
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    if (dstWidth == srcWidth && dstHeight == srcHeight) {
        // A plain copy also preserves the colour of fully transparent pixels, which resampling
        // would turn to 0. The two images must not overlap.
        std::memcpy(dst, src, size_t(dstWidth) * size_t(dstHeight) * 4);
        return;
    }
    if (dstWidth == srcWidth) {
        ResampleColumns(dst, dstHeight, src, srcHeight, dstWidth);
        return;
    }
    if (dstHeight == srcHeight) {
        ResampleRows(dst, dstWidth, src, srcWidth, dstHeight);
        return;
    }
    // Holds the narrowed or widened rows at their original count: 100 x 80 to 50 x 20 needs 50 x
    // 80 pixels. This size fixes the order of the passes, rows before columns.
    HeapBlock<uint32_t> temporary(int64_t(dstWidth) * srcHeight);
    ResampleRows(temporary.data, dstWidth, src, srcWidth, srcHeight);
    ResampleColumns(dst, dstHeight, temporary.data, srcHeight, dstWidth);
}
