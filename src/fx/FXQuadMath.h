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

// fxmath::ScaleToUnit3 and NormalizeByReciprocal3 (a lane times 1 keeps its bits).
inline void ScaleToUnit3(V3& v, F4 length) {
    const M4 positive = length > Splat(0);
    const F4 r = Select(positive, Splat(1) / Select(positive, length, Splat(1)), Splat(1));
    v.x = v.x * r;
    v.y = v.y * r;
    v.z = v.z * r;
}

inline void NormalizeByReciprocal3(V3& v) {
    ScaleToUnit3(v, Sqrt(Dot3(v, v)));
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

// fxmath::PowPositive in four lanes, step for step; lanes whose x is not positive give 0 as well.
inline F4 PowPositive(F4 x, F4 e) {
    const M4 bits = M4(x);
    M4 k = ((bits >> 23) & 0xFF) - 127;
    F4 m = F4((bits & 0x7FFFFF) | 0x3F800000);
    const M4 high = m > Splat(1.41421356f);
    m = Select(high, m * Splat(0.5f), m);
    k = k - high; // true lanes are -1
    using fxmath::kExp2Series;
    using fxmath::kLog2Series;
    const F4 d = m - Splat(1.0f), d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    auto c = [](int i) { return Splat(kLog2Series[i]); };
    const F4 series = ((c(0) + c(1) * d) + d2 * (c(2) + c(3) * d)) +
                      d4 * ((c(4) + c(5) * d) + d2 * (c(6) + c(7) * d)) + d8 * (c(8) + c(9) * d);
    const F4 log2 = __builtin_convertvector(k, F4) + d * series;
    F4 y = e * log2;
    const M4 shown = (y >= Splat(-126.0f)) & (x > Splat(0));
    y = Min(Select(shown, y, Splat(0)), Splat(127.0f));
    const M4 n = M4(_mm_cvttps_epi32(__m128(y + Splat(200.5f)))) - 200;
    const F4 f = y - __builtin_convertvector(n, F4), f2 = f * f, f4 = f2 * f2;
    const F4 lowTerms = (Splat(kExp2Series[0]) + Splat(kExp2Series[1]) * f) +
                        f2 * (Splat(kExp2Series[2]) + Splat(kExp2Series[3]) * f);
    const F4 highTerms = (Splat(kExp2Series[4]) + Splat(kExp2Series[5]) * f) +
                         f2 * (Splat(kExp2Series[6]) + Splat(kExp2Series[7]) * f);
    const F4 p = lowTerms + f4 * highTerms;
    const F4 scale = F4((n + 127) << 23);
    return Select(shown, p * scale, Splat(0));
}

} // namespace fxquad
