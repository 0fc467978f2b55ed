// Four-lane forms of the program helpers for the quad programs: one lane per pixel of a 2x2 quad.
// Each operation is the scalar helper's, in the same order and without fused multiply-adds, so that
// a lane gives the same bits as the scalar program gives its pixel.
#pragma once

#include "fx/FXProgramMath.h"

#include <immintrin.h>

#include <cstring>

namespace fxquad {

using F4 = float __attribute__((vector_size(16)));
using M4 = int32_t __attribute__((vector_size(16))); // comparison results: all bits set where true

inline F4 Splat(float v) { return F4{v, v, v, v}; }

// A quad program's varyings: component i of varying k in the four pixels is v[k][i].
using Varyings = float[d3d9::kVaryingCount][4][4];

inline F4 Lanes(const Varyings v, int k, int i) {
    F4 lanes;
    std::memcpy(&lanes, v[k][i], sizeof lanes);
    return lanes;
}

inline F4 Select(M4 mask, F4 yes, F4 no) { return mask ? yes : no; }

// std::max(a, b) and std::min(a, b), not a number kept where they keep it.
inline F4 Max(F4 a, F4 b) { return Select(a < b, b, a); }
inline F4 Min(F4 a, F4 b) { return Select(b < a, b, a); }
inline F4 Clamp(F4 v, F4 lo, F4 hi) { return Min(Max(v, lo), hi); } // std::clamp's order

inline F4 Sqrt(F4 v) { return F4(_mm_sqrt_ps(__m128(v))); }

struct V3 {
    F4 x, y, z;
};

inline F4 Dot3(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// fxmath::Normalize3: left as it is where its length is not positive.
inline void Normalize3(V3& v) {
    const F4 length = Sqrt(Dot3(v, v));
    const M4 positive = length > Splat(0);
    const F4 divisor = Select(positive, length, Splat(1));
    v.x = Select(positive, v.x / divisor, v.x);
    v.y = Select(positive, v.y / divisor, v.y);
    v.z = Select(positive, v.z / divisor, v.z);
}

inline F4 Distance3(const V3& a, const V3& b) {
    const V3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    return Sqrt(Dot3(d, d));
}

inline V3 Varying3(const Varyings v, int k) {
    return {Lanes(v, k, 0), Lanes(v, k, 1), Lanes(v, k, 2)};
}

// fxmath::Fog.
inline F4 Fog(F4 distance, float fogMax) {
    return fogMax > 0 ? Min(Splat(1), distance / Splat(fogMax)) : Splat(0);
}

} // namespace fxquad
