// The merge of a 2x2 quad's colours into a 32-bit target written whole (ColorWrite: 1 writes, 2
// adds (one, one), 3 weighs by source alpha), shared by the quad-program merges. Internal linkage:
// the units that include this are compiled for different processors and must not share a copy.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace d3d9::merge {
namespace {

// Four pixels `old` merged with colours by channel (b, g, r, a as stored); `opaque` targets
// (X8R8G8B8) get alpha 255.
inline __m128i MergeLanes4(uint8_t mode, bool opaque, __m128i old, __m128 v[4]) {
    if (mode != 1) {
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        __m128 d[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(old, 8 * i), byteMask)),
                              _mm_set1_ps(1 / 255.0f));
            v[i] = _mm_min_ps(_mm_set1_ps(1), _mm_max_ps(_mm_setzero_ps(), v[i]));
        }
        if (mode == 2) {
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_add_ps(v[i], d[i]);
        } else {
            const __m128 alpha = v[3], inverse = _mm_sub_ps(_mm_set1_ps(1), alpha);
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_add_ps(_mm_mul_ps(v[i], alpha), _mm_mul_ps(d[i], inverse));
        }
    }
    __m128i out = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        // v > 0 ? (v >= 1 ? 255 : v * 255 + 0.5 truncated) : 0, by holding v to 0 to 1 first: maxps
        // answers its second operand, 0, for not a number and for -0.
        const __m128 held = _mm_min_ps(_mm_max_ps(v[i], _mm_setzero_ps()), _mm_set1_ps(1));
        const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(held, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        out = _mm_or_si128(out, _mm_slli_epi32(bytes, 8 * i));
    }
    if (opaque)
        out = _mm_or_si128(out, _mm_set1_epi32(int32_t(0xFF000000u)));
    return out;
}

// The quad at `top` (rows `pitch` bytes apart): the pixels in `lanes` merged, the others kept.
inline void MergeQuad(uint8_t* top, int32_t pitch, uint8_t mode, bool opaque, __m128 v[4], unsigned lanes) {
    uint8_t* bottom = top + pitch;
    const __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    __m128i out = MergeLanes4(mode, opaque, old, v);
    const __m128i keep = _mm_cmpeq_epi32(
        _mm_and_si128(_mm_set1_epi32(int32_t(lanes)), _mm_setr_epi32(1, 2, 4, 8)), _mm_setzero_si128());
    out = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top), out);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bottom), _mm_unpackhi_epi64(out, out));
}

} // namespace
} // namespace d3d9::merge
