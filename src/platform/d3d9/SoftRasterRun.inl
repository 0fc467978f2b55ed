// The run interpolation of SoftRasterRun.h, included once per instruction set.
#include "platform/d3d9/SoftRasterRun.h"

#include <immintrin.h>

namespace d3d9::run {
namespace {

// invW > 0 ? 1 / invW : 0, as the pixel loop takes it.
#if defined(__AVX2__)
using Lanes = __m256;
inline Lanes Splat(float v) { return _mm256_set1_ps(v); }
inline Lanes Load(const float* p) { return _mm256_loadu_ps(p); }
inline void Store(float* p, Lanes v) { _mm256_storeu_ps(p, v); }
inline Lanes Add(Lanes a, Lanes b) { return _mm256_add_ps(a, b); }
inline Lanes Mul(Lanes a, Lanes b) { return _mm256_mul_ps(a, b); }
inline Lanes Correction(Lanes invW) {
    const Lanes positive = _mm256_cmp_ps(invW, _mm256_setzero_ps(), _CMP_GT_OQ);
    return _mm256_and_ps(positive, _mm256_div_ps(Splat(1), _mm256_blendv_ps(Splat(1), invW, positive)));
}
constexpr uint32_t kWidth = 8;
#else
using Lanes = __m128;
inline Lanes Splat(float v) { return _mm_set1_ps(v); }
inline Lanes Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, Lanes v) { _mm_storeu_ps(p, v); }
inline Lanes Add(Lanes a, Lanes b) { return _mm_add_ps(a, b); }
inline Lanes Mul(Lanes a, Lanes b) { return _mm_mul_ps(a, b); }
inline Lanes Correction(Lanes invW) {
    const Lanes positive = _mm_cmpgt_ps(invW, _mm_setzero_ps());
    return _mm_and_ps(positive,
                      _mm_div_ps(Splat(1), _mm_or_ps(_mm_and_ps(positive, invW), _mm_andnot_ps(positive, Splat(1)))));
}
constexpr uint32_t kWidth = 4;
#endif

// The derivatives of varying 0 across the quads of `quads` lanes from `at` (their values in v[i]).
#if defined(__AVX2__)
inline void Derivatives(const Lanes v[4], uint32_t at, uint32_t quads, float (*ddx)[4], float (*ddy)[4]) {
    // Per 128-bit half (a quad): lane 1 - lane 0 across, lane 2 - lane 0 down, then the four
    // components side by side.
    auto store = [&](int from, float (*d)[4]) {
        Lanes diff[4];
        for (int i = 0; i < 4; ++i)
            diff[i] = _mm256_sub_ps(from == 1 ? _mm256_permute_ps(v[i], 0x55) : _mm256_permute_ps(v[i], 0xAA),
                                    _mm256_permute_ps(v[i], 0x00));
        const Lanes pairs = _mm256_shuffle_ps(_mm256_unpacklo_ps(diff[0], diff[1]), _mm256_unpacklo_ps(diff[2], diff[3]),
                                              0x44);
        _mm_storeu_ps(d[at / 4], _mm256_castps256_ps128(pairs));
        if (quads > 1)
            _mm_storeu_ps(d[at / 4 + 1], _mm256_extractf128_ps(pairs, 1));
    };
    store(1, ddx);
    store(2, ddy);
}
#else
inline void Derivatives(const Lanes v[4], uint32_t at, uint32_t, float (*ddx)[4], float (*ddy)[4]) {
    Lanes a = v[0], b = v[1], c = v[2], d = v[3];
    _MM_TRANSPOSE4_PS(a, b, c, d); // by pixel
    _mm_storeu_ps(ddx[at / 4], _mm_sub_ps(b, a));
    _mm_storeu_ps(ddy[at / 4], _mm_sub_ps(c, a));
}
#endif

inline void Interpolate(const Corners& c, const float* const weights[3], uint32_t lanes, float* out, size_t stride,
                        float (*ddx)[4], float (*ddy)[4]) {
    const int components = 4 * c.varyingCount;
    // Copies that the stores below cannot be taken to change.
    float corners[3][48], invW[3] = {c.invW[0], c.invW[1], c.invW[2]};
    for (int j = 0; j < 3; ++j)
        for (int n = 0; n < components; ++n)
            corners[j][n] = c.varyings[j][n];
    for (uint32_t at = 0; at < lanes; at += kWidth) {
        const Lanes b0 = Load(weights[0] + at), b1 = Load(weights[1] + at), b2 = Load(weights[2] + at);
        const Lanes correct =
            Correction(Add(Add(Mul(b0, Splat(invW[0])), Mul(b1, Splat(invW[1]))), Mul(b2, Splat(invW[2]))));
        Lanes first[4];
        for (int n = 0; n < components; ++n) {
            const Lanes value = Mul(Add(Add(Mul(b0, Splat(corners[0][n])), Mul(b1, Splat(corners[1][n]))),
                                        Mul(b2, Splat(corners[2][n]))),
                                    correct);
            Store(out + size_t(n) * stride + at, value);
            if (n < 4)
                first[n] = value;
        }
        if (components > 0)
            Derivatives(first, at, (lanes - at) / 4, ddx, ddy);
    }
}

} // namespace
} // namespace d3d9::run
