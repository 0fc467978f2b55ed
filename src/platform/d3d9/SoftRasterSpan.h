// Which quads of a row of 2x2 pixel quads a triangle may reach, from its edge functions, so that the
// quad loops skip the empty corners of its bounding box. Internal linkage: the units that include
// this are compiled for different processors and must not share a copy.
#pragma once

#include <cstdint>

namespace d3d9::span {
namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a / b - int64_t(a % b != 0 && a < 0);
}

// Narrows [lo, hi] to the k with a + b * k >= 0, dividing only where an end moves (a row that crosses
// the edge). The callers keep the edge functions below 2^50, far from overflowing b * k.
inline void Narrow(int64_t a, int64_t b, int64_t& lo, int64_t& hi) {
    if (b > 0) {
        if (a + b * lo < 0) {
            const int64_t k = -FloorDiv(a, b);
            lo = k > lo ? k : lo;
        }
    } else if (b < 0) {
        if (a + b * hi < 0) {
            const int64_t k = FloorDiv(a, -b);
            hi = k < hi ? k : hi;
        }
    } else if (a < 0) {
        hi = lo - 1;
    }
}

// Narrows [lo, hi] to the quads (left pixels at 2k from where the edge functions are `at`) that
// may hold covered pixels: for each edge, some pixel of the quad on its inner side. `ex` and `ey`
// step the edge functions a pixel across and down.
inline void ReachedQuads(const int64_t at[3], const int64_t ex[3], const int64_t ey[3], int64_t& lo, int64_t& hi) {
    for (int i = 0; i < 3; ++i) {
        // The largest of the edge's values at the quad's four pixels.
        const int64_t base = at[i] + (ey[i] > 0 ? ey[i] : 0) + (ex[i] > 0 ? ex[i] : 0);
        Narrow(base, 2 * ex[i], lo, hi);
    }
}

} // namespace
} // namespace d3d9::span
