// Image scaling: box reduction by an integer factor between any pixel formats, and area resampling
// of 32-bit images with alpha to any size.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include <cstdint>

// Writes dstDesc.height rows of dstDesc.width pixels, each the mean of a factor x factor block of the
// source (channel sums divided by factor², rounded down), walking both images from the top of the
// picture whatever their row order. Factor 2 between 32-bit formats takes the fast 2 x 2 paths,
// which also accept oddWidth / oddHeight (the last column or row made from a single source column
// or row); elsewhere those flags throw "ImageScale: not supported". Palette destinations throw
// "Conversion not supported".
void ImageScale(void* dst, const SSurfaceDesc& dstDesc, const void* src, const SSurfaceDesc& srcDesc,
                const uint32_t* palette, int32_t factor, bool oddWidth, bool oddHeight);

// Bytes of the work buffer that ReduceBlock needs for a source row of `sourceWidth` pixels.
inline int64_t ReduceBlockWorkBytes(int32_t sourceWidth, int32_t factor) {
    return int64_t(sourceWidth) * factor * 4;
}

// One destination row from `factor` source rows, consecutive at the source pitch from srcRows.
// Sources other than 32-bit go through the work buffer (ReduceBlockWorkBytes); so do destinations
// other than 32-bit, which receive the reduced row through a conversion from X8R8G8B8.
void ReduceBlock(uint8_t* dstRow, const SSurfaceDesc& dstDesc, const uint32_t* palette, uint8_t* workBuffer,
                 int32_t factor, const SSurfaceDesc& srcDesc, const uint8_t* srcRows);

// Area resampling of tightly packed A8R8G8B8 rows to any size: each destination pixel takes the
// source pixels its area covers, weighted by coverage and, for the colours, by alpha; less than half
// a unit of alpha gives transparent black. Separable: rows first into a temporary image of
// destination width, then columns, rounding in between. Sizes of 0 or less do nothing.
void ImageScaleArea(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint32_t* src, int32_t srcWidth,
                    int32_t srcHeight);

// The weights of one axis, in doubles: destination index i takes source samples first .. last with
// weights[0 ..]. Exposed for tests.
struct ScaleWeights {
    const double* weights;
    int32_t first;
    int32_t last;
};
// Fills `records` (destinationSize entries) and `storage` (ScaleWeightsStorage doubles).
int64_t ScaleWeightsStorage(int32_t sourceSize, int32_t destinationSize);
void ScaleWeightsBuild(ScaleWeights* records, double* storage, int32_t sourceSize, int32_t destinationSize);
