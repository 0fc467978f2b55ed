// Coarse depth of a tile for draws that test a 24-bit depth early and write none: per block of
// pixels, the depth at or beyond which a pixel fails the test everywhere in the block, so that the
// quad loop drops the quads a triangle draws behind everything stored there before it weighs them.
// Internal linkage: the units that include this are compiled for different processors.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace d3d9::hiz {
namespace {

// 8x8 pixels, 64 blocks a tile: untuned, as no benchmark scene hides enough quads to tell sizes apart.
inline constexpr int32_t kBlockShift = 3;
inline constexpr int32_t kBlock = 1 << kBlockShift;
inline constexpr int32_t kMaxBlocks = 8; // blocks along a side of a tile (64 pixels)
inline constexpr double kDepthUnits = 16777215.0; // the largest 24-bit depth

// The coarse depth of one tile, built from the depth buffer the first time a triangle of the draw
// reaches the tile (`built` is cleared for each tile a thread takes on).
struct TileDepth {
    bool built = false;
    int32_t bx0 = 0, by0 = 0; // the tile's first block: its top-left pixel >> kBlockShift
    int32_t wide = 0;         // blocks in a row
    // A pixel whose depth (0 to 1) is at least this fails the test in every pixel of the block;
    // +infinity where no depth does.
    double hidden[kMaxBlocks * kMaxBlocks];
};

// Builds `tile` for the pixels [x0, x1) x [y0, y1) (within one tile) of a buffer of 32-bit words
// holding the depth above 8 other bits, `pitch` bytes a row from `depth` (pixel 0, 0). `strict`:
// the test is LESS (a pixel at the stored depth fails), else LESSEQUAL or EQUAL.
inline void Build(TileDepth& tile, const uint8_t* depth, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1, bool strict) {
    tile.bx0 = x0 >> kBlockShift;
    tile.by0 = y0 >> kBlockShift;
    tile.wide = ((x1 - 1) >> kBlockShift) - tile.bx0 + 1;
    const int32_t high = ((y1 - 1) >> kBlockShift) - tile.by0 + 1;
    assert(tile.wide <= kMaxBlocks && high <= kMaxBlocks && "a tile holds at most 8x8 blocks");
    for (int32_t by = 0; by < high; ++by) {
        const int32_t top = std::max(y0, (tile.by0 + by) << kBlockShift);
        const int32_t bottom = std::min(y1, (tile.by0 + by + 1) << kBlockShift);
        for (int32_t bx = 0; bx < tile.wide; ++bx) {
            const int32_t left = std::max(x0, (tile.bx0 + bx) << kBlockShift);
            const int32_t right = std::min(x1, (tile.bx0 + bx + 1) << kBlockShift);
            uint32_t largest = 0;
            int32_t x = left;
#if defined(__SSE2__)
            // Four words at a time; below 2^24 once shifted, they compare as signed integers.
            if (right - left >= 4) {
                __m128i most = _mm_setzero_si128();
                for (int32_t y = top; y < bottom; ++y) {
                    const uint8_t* row = depth + int64_t(y) * pitch;
                    for (int32_t at = left; at + 4 <= right; at += 4) {
                        const __m128i v =
                            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + int64_t(at) * 4)), 8);
                        const __m128i greater = _mm_cmpgt_epi32(v, most);
                        most = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, most));
                    }
                }
                alignas(16) uint32_t lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
                largest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
                x = left + ((right - left) & ~3);
            }
#endif
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t at = x; at < right; ++at) {
                    uint32_t word;
                    std::memcpy(&word, depth + int64_t(y) * pitch + int64_t(at) * 4, 4);
                    largest = std::max(largest, word >> 8);
                }
            // The quantized depth must reach `largest` (LESS) or pass it (LESSEQUAL, EQUAL).
            const uint32_t failing = largest + (strict ? 0 : 1);
            tile.hidden[by * tile.wide + bx] =
                failing > 16777215u ? HUGE_VAL : double(failing) / kDepthUnits;
        }
    }
    tile.built = true;
}

// Triangle corners' depths beyond this (in either direction) take no coarse test: their float
// products stay far from overflowing and the margin below stays meaningful.
inline constexpr double kLargestCornerDepth = 1 << 20;
// A triangle whose corner weights reach beyond this over its pixels' bounds (a sliver far from its
// corners) takes no coarse test: its plane in double would lose more than the margin allows for.
inline constexpr double kLargestWeight = 0x1p20;

// The least depth the quad loop can give a covered pixel of a 2x2 quad of one triangle. The loop
// weighs the corners' depths in float with weights from the edge functions e, exact integers
// (w0 = e1 / area, w1 = e2 / area, w2 = 1 - w0 - w1, each in [0, 1] or w2 in [-1, 1] at a
// covered pixel); here the same plane is taken in double at the quad's lowest pixel, less a
// margin for the float sums: at most about 27 float units (2^-24) of |za| + |zb| + |zc|, taken as
// 64, and the double sums' own error.
struct PlaneBound {
    double dzdx = 0, dzdy = 0; // the plane's steps a pixel across and down
    double atMin = 0;          // at the pixel (minX, minY)
    double margin = 0;
    int32_t minX = 0, minY = 0;
    double rowLow = 0; // set by Row: the bound for the row's quad whose left pixel is at minX

    // False where the triangle takes no coarse test. `e0`: the edge functions at (minX, minY),
    // `ex` and `ey` their steps; the pixels lie in [minX, maxX] x [minY, maxY].
    bool Set(const int64_t e0[3], const int64_t ex[3], const int64_t ey[3], double invArea, float za, float zb,
             float zc, int32_t minX_, int32_t maxX, int32_t minY_, int32_t maxY) {
        if (!(std::fabs(za) <= kLargestCornerDepth && std::fabs(zb) <= kLargestCornerDepth &&
              std::fabs(zc) <= kLargestCornerDepth))
            return false; // also not a number
        minX = minX_;
        minY = minY_;
        // Quads reach a pixel beyond the bounds on each side.
        const double wide = double(maxX - minX) + 2, high = double(maxY - minY) + 2;
        double reach = 0;
        for (int i = 1; i <= 2; ++i)
            reach = std::max(reach, (std::fabs(double(e0[i])) + std::fabs(double(ex[i])) * wide +
                                     std::fabs(double(ey[i])) * high) * invArea);
        if (!(reach <= kLargestWeight))
            return false;
        const double da = double(za) - double(zc), db = double(zb) - double(zc);
        dzdx = invArea * (double(ex[1]) * da + double(ex[2]) * db);
        dzdy = invArea * (double(ey[1]) * da + double(ey[2]) * db);
        atMin = double(zc) + invArea * (double(e0[1]) * da + double(e0[2]) * db);
        margin = 0x1p-18 * (std::fabs(double(za)) + std::fabs(double(zb)) + std::fabs(double(zc))) +
                 0x1p-40 * (reach + 1) * (std::fabs(da) + std::fabs(db) + 1);
        return std::isfinite(dzdx) && std::isfinite(dzdy) && std::isfinite(atMin);
    }

    // Readies Quad for the row of quads whose top pixels are at y = qy.
    void Row(int32_t qy) {
        rowLow = atMin + dzdy * double(qy - minY) + std::min(dzdx, 0.0) + std::min(dzdy, 0.0) - margin;
    }
    // The bound for the quad of the row whose left pixel is at x = qx.
    double Quad(int32_t qx) const { return rowLow + dzdx * double(qx - minX); }
};

} // namespace
} // namespace d3d9::hiz
