// The varyings of a run of quads for programs that shade runs (QuadRun), interpolated once the run is
// full: one copy per instruction set, without contraction into fused multiply-adds, each lane the
// same bits as the pixel loop gives its pixel. Plain records only, as in SoftRasterQuad.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d3d9::run {

// A triangle's corners: 1/w and the varyings over w (component i of varying k at [4k + i]).
struct Corners {
    float invW[3];
    const float* varyings[3];
    int varyingCount;
    // Varyings (bit k for varying k) whose lanes already hold these values, from an earlier pass over
    // the same quads: they are not written again, nor, for varying 0, its derivatives.
    uint32_t kept = 0;
};

// The weights of corners 0 and 1 and 2 at `lanes` lanes (a multiple of 4); writes component i of
// varying k at out[(4k + i) * stride + lane] and the derivatives of varying 0 across each quad (ddx[q][i],
// ddy[q][i]). No lane past `lanes` is read or written.
using Interpolator = void (*)(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                              size_t stride, float (*ddx)[4], float (*ddy)[4]);

void InterpolateSse2(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                     size_t stride, float (*ddx)[4], float (*ddy)[4]);
void InterpolateAvx2(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                     size_t stride, float (*ddx)[4], float (*ddy)[4]);
// Sixteen lanes at a time.
void InterpolateAvx512(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                       size_t stride, float (*ddx)[4], float (*ddy)[4]);

// The merge of a run's colours into a 32-bit target written whole, for quads wholly inside the
// drawing bounds and without depth writes: `mode` 1 writes, 2 adds (one, one), 3 weighs by source
// alpha (ColorWrite); `opaque` targets (X8R8G8B8) get alpha 255. Pixel p of quad q (at x[q] +
// (p & 1), y[q] + (p >> 1)) takes lane 4q + p of `color` (red, green, blue, alpha) where bit p of
// mask[q] is set. Each pixel gets the bytes of the four-pixel merge.
struct Merge {
    uint8_t* bytes;
    int32_t pitch;
    uint8_t mode;
    bool opaque;
};
using Merger = void (*)(const Merge& target, uint32_t count, const int32_t* x, const int32_t* y,
                        const uint32_t* mask, const float* const color[4]);
void MergeSse2(const Merge& target, uint32_t count, const int32_t* x, const int32_t* y, const uint32_t* mask,
               const float* const color[4]);
void MergeAvx2(const Merge& target, uint32_t count, const int32_t* x, const int32_t* y, const uint32_t* mask,
               const float* const color[4]);
void MergeAvx512(const Merge& target, uint32_t count, const int32_t* x, const int32_t* y, const uint32_t* mask,
                 const float* const color[4]);

} // namespace d3d9::run
