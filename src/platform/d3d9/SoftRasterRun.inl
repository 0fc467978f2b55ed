// The run interpolation of SoftRasterRun.h, included once per instruction set.
#include "platform/d3d9/SoftRasterRun.h"

#include "platform/d3d9/SoftRasterMerge.h"

#include <immintrin.h>

#include <utility>

namespace d3d9::run {
namespace {

// invW > 0 ? 1 / invW : 0, as the pixel loop takes it.
#if defined(__AVX512F__)
using Lanes = __m512;
inline Lanes Splat(float v) { return _mm512_set1_ps(v); }
inline Lanes Load(const float* p) { return _mm512_loadu_ps(p); }
inline void Store(float* p, Lanes v) { _mm512_storeu_ps(p, v); }
// The first n lanes (a multiple of 4 below the width); the others read 0 and are not written.
inline Lanes LoadPart(const float* p, uint32_t n) { return _mm512_maskz_loadu_ps(__mmask16((1u << n) - 1), p); }
inline void StorePart(float* p, Lanes v, uint32_t n) { _mm512_mask_storeu_ps(p, __mmask16((1u << n) - 1), v); }
inline Lanes Add(Lanes a, Lanes b) { return _mm512_add_ps(a, b); }
inline Lanes Mul(Lanes a, Lanes b) { return _mm512_mul_ps(a, b); }
inline Lanes Correction(Lanes invW) {
    return _mm512_maskz_div_ps(_mm512_cmp_ps_mask(invW, _mm512_setzero_ps(), _CMP_GT_OQ), Splat(1), invW);
}
constexpr uint32_t kWidth = 16;
#elif defined(__AVX2__)
using Lanes = __m256;
inline Lanes Splat(float v) { return _mm256_set1_ps(v); }
inline Lanes Load(const float* p) { return _mm256_loadu_ps(p); }
inline void Store(float* p, Lanes v) { _mm256_storeu_ps(p, v); }
inline Lanes LoadPart(const float* p, uint32_t) { return _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(p), 0); }
inline void StorePart(float* p, Lanes v, uint32_t) { _mm_storeu_ps(p, _mm256_castps256_ps128(v)); }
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
inline Lanes LoadPart(const float* p, uint32_t) { return _mm_loadu_ps(p); }
inline void StorePart(float* p, Lanes v, uint32_t) { _mm_storeu_ps(p, v); }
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
#if defined(__AVX512F__)
inline void Derivatives(const Lanes v[4], uint32_t at, uint32_t quads, float (*ddx)[4], float (*ddy)[4]) {
    // Per 128-bit quarter (a quad), as the eight-lane form does per half.
    auto store = [&](int from, float (*d)[4]) {
        Lanes diff[4];
        for (int i = 0; i < 4; ++i)
            diff[i] = _mm512_sub_ps(from == 1 ? _mm512_permute_ps(v[i], 0x55) : _mm512_permute_ps(v[i], 0xAA),
                                    _mm512_permute_ps(v[i], 0x00));
        const Lanes pairs = _mm512_shuffle_ps(_mm512_unpacklo_ps(diff[0], diff[1]), _mm512_unpacklo_ps(diff[2], diff[3]),
                                              0x44);
        _mm_storeu_ps(d[at / 4], _mm512_castps512_ps128(pairs));
        if (quads > 1)
            _mm_storeu_ps(d[at / 4 + 1], _mm512_extractf32x4_ps(pairs, 1));
        if (quads > 2)
            _mm_storeu_ps(d[at / 4 + 2], _mm512_extractf32x4_ps(pairs, 2));
        if (quads > 3)
            _mm_storeu_ps(d[at / 4 + 3], _mm512_extractf32x4_ps(pairs, 3));
    };
    store(1, ddx);
    store(2, ddy);
}
#elif defined(__AVX2__)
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

// kVaryings varyings (unrolled: the count is known for the loop).
template <int kVaryings>
inline void InterpolateAll(const Corners& c, const float* const weights[3], uint32_t lanes, float* __restrict out,
                           size_t stride, float (*ddx)[4], float (*ddy)[4]) {
    constexpr int kComponents = 4 * kVaryings;
    // `out` holds none of the corners' values (__restrict), so the stores do not make them be read again.
    const float* const corners[3] = {c.varyings[0], c.varyings[1], c.varyings[2]};
    const float invW[3] = {c.invW[0], c.invW[1], c.invW[2]};
    // The lanes past `lanes` are neither read nor written: a run's triangles lie side by side in it.
    const uint32_t kept = c.kept;
    if constexpr (kVaryings > 0)
        if ((kept & ((1u << kVaryings) - 1)) == (1u << kVaryings) - 1)
            return;
    auto step = [&](uint32_t at, auto load, auto store) {
        const Lanes b0 = load(weights[0] + at), b1 = load(weights[1] + at), b2 = load(weights[2] + at);
        const Lanes correct =
            Correction(Add(Add(Mul(b0, Splat(invW[0])), Mul(b1, Splat(invW[1]))), Mul(b2, Splat(invW[2]))));
        Lanes first[4];
#pragma GCC unroll 48
        for (int n = 0; n < kComponents; ++n) {
            if (kept >> (n / 4) & 1)
                continue;
            const Lanes value = Mul(Add(Add(Mul(b0, Splat(corners[0][n])), Mul(b1, Splat(corners[1][n]))),
                                        Mul(b2, Splat(corners[2][n]))),
                                    correct);
            store(out + size_t(n) * stride + at, value);
            if (n < 4)
                first[n] = value;
        }
        if constexpr (kComponents > 0)
            if (!(kept & 1))
                Derivatives(first, at, (lanes - at) / 4, ddx, ddy);
    };
    uint32_t at = 0;
    for (; at + kWidth <= lanes; at += kWidth)
        step(at, [](const float* p) { return Load(p); }, [](float* p, Lanes v) { Store(p, v); });
    if (at < lanes) {
        const uint32_t part = lanes - at;
        step(at, [part](const float* p) { return LoadPart(p, part); },
             [part](float* p, Lanes v) { StorePart(p, v, part); });
    }
}

template <int... kCounts>
inline void InterpolateByCount(std::integer_sequence<int, kCounts...>, const Corners& c, const float* const weights[3],
                               uint32_t lanes, float* out, size_t stride, float (*ddx)[4], float (*ddy)[4]) {
    using Form = void (*)(const Corners&, const float* const[3], uint32_t, float*, size_t, float(*)[4], float(*)[4]);
    static constexpr Form kForms[] = {InterpolateAll<kCounts>...};
    kForms[c.varyingCount](c, weights, lanes, out, stride, ddx, ddy);
}

inline void Interpolate(const Corners& c, const float* const weights[3], uint32_t lanes, float* out, size_t stride,
                        float (*ddx)[4], float (*ddy)[4]) {
    InterpolateByCount(std::make_integer_sequence<int, 13>(), c, weights, lanes, out, stride, ddx, ddy);
}

inline void MergeQuad(const Merge& m, int32_t x, int32_t y, uint32_t mask, const float* const color[4], uint32_t lane) {
    __m128 v[4] = {_mm_loadu_ps(color[2] + lane), _mm_loadu_ps(color[1] + lane), _mm_loadu_ps(color[0] + lane),
                   _mm_loadu_ps(color[3] + lane)};
    merge::MergeQuad(m.bytes + int64_t(y) * m.pitch + int64_t(x) * 4, m.pitch, m.mode, m.opaque, v, mask);
}

#if defined(__AVX2__)
// Two quads side by side: the eight pixels as two rows of four.
inline void MergePair(const Merge& m, int32_t x, int32_t y, uint32_t mask, const float* const color[4], uint32_t lane) {
    uint8_t* top = m.bytes + int64_t(y) * m.pitch + int64_t(x) * 4;
    uint8_t* bottom = top + m.pitch;
    const __m256i old = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)), 1);
    // Lanes 4q + p to rows: quad 0's top pair, quad 1's top pair, then the bottom pairs.
    const __m256i rows = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    __m256 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(color[i == 3 ? 3 : 2 - i] + lane), rows);
    const __m256 one = _mm256_set1_ps(1), zero = _mm256_setzero_ps();
    if (m.mode != 1) {
        const __m256i byteMask = _mm256_set1_epi32(0xFF);
        __m256 d[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(old, 8 * i), byteMask)),
                                 _mm256_set1_ps(1 / 255.0f));
            v[i] = _mm256_min_ps(one, _mm256_max_ps(zero, v[i]));
        }
        if (m.mode == 2) {
            for (int i = 0; i < 4; ++i)
                v[i] = _mm256_add_ps(v[i], d[i]);
        } else {
            const __m256 alpha = v[3], inverse = _mm256_sub_ps(one, alpha);
            for (int i = 0; i < 4; ++i)
                v[i] = _mm256_add_ps(_mm256_mul_ps(v[i], alpha), _mm256_mul_ps(d[i], inverse));
        }
    }
    __m256i out = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256 held = _mm256_min_ps(_mm256_max_ps(v[i], zero), one);
        const __m256i bytes =
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(held, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        out = _mm256_or_si256(out, _mm256_slli_epi32(bytes, 8 * i));
    }
    if (m.opaque)
        out = _mm256_or_si256(out, _mm256_set1_epi32(int32_t(0xFF000000u)));
    // Mask bits 0-3 quad 0, 4-7 quad 1, in the rows' order.
    const __m256i bits = _mm256_setr_epi32(1, 2, 16, 32, 4, 8, 64, 128);
    const __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(mask)), bits),
                                            _mm256_setzero_si256());
    out = _mm256_blendv_epi8(out, old, keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom), _mm256_extracti128_si256(out, 1));
}
#endif

#if defined(__AVX512F__)
// Four quads side by side: the sixteen pixels as two rows of eight, as MergePair takes two.
inline void MergeFour(const Merge& m, int32_t x, int32_t y, uint32_t mask, const float* const color[4], uint32_t lane) {
    uint8_t* top = m.bytes + int64_t(y) * m.pitch + int64_t(x) * 4;
    uint8_t* bottom = top + m.pitch;
    const __m512i old =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top))),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)), 1);
    // Lanes 4q + p to rows: the quads' top pairs, then their bottom pairs.
    const __m512i rows = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    __m512 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm512_permutexvar_ps(rows, _mm512_loadu_ps(color[i == 3 ? 3 : 2 - i] + lane));
    const __m512 one = _mm512_set1_ps(1), zero = _mm512_setzero_ps();
    if (m.mode != 1) {
        const __m512i byteMask = _mm512_set1_epi32(0xFF);
        __m512 d[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(old, 8 * i), byteMask)),
                                 _mm512_set1_ps(1 / 255.0f));
            v[i] = _mm512_min_ps(one, _mm512_max_ps(zero, v[i]));
        }
        if (m.mode == 2) {
            for (int i = 0; i < 4; ++i)
                v[i] = _mm512_add_ps(v[i], d[i]);
        } else {
            const __m512 alpha = v[3], inverse = _mm512_sub_ps(one, alpha);
            for (int i = 0; i < 4; ++i)
                v[i] = _mm512_add_ps(_mm512_mul_ps(v[i], alpha), _mm512_mul_ps(d[i], inverse));
        }
    }
    __m512i out = _mm512_setzero_si512();
    for (int i = 0; i < 4; ++i) {
        const __m512 held = _mm512_min_ps(_mm512_max_ps(v[i], zero), one);
        const __m512i bytes =
            _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(held, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
        out = _mm512_or_si512(out, _mm512_slli_epi32(bytes, 8 * i));
    }
    if (m.opaque)
        out = _mm512_or_si512(out, _mm512_set1_epi32(int32_t(0xFF000000u)));
    // Mask bits 4q to 4q + 3 quad q's, in the rows' order.
    const __m512i bits = _mm512_setr_epi32(1, 2, 16, 32, 256, 512, 4096, 8192, 4, 8, 64, 128, 1024, 2048, 16384, 32768);
    out = _mm512_mask_blend_epi32(_mm512_test_epi32_mask(_mm512_set1_epi32(int32_t(mask)), bits), old, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(top), _mm512_castsi512_si256(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bottom), _mm512_extracti64x4_epi64(out, 1));
}
#endif

inline void MergeRun(const Merge& m, uint32_t count, const int32_t* x, const int32_t* y, const uint32_t* mask,
                     const float* const color[4]) {
    for (uint32_t q = 0; q < count; ++q) {
        if (!mask[q])
            continue;
#if defined(__AVX512F__)
        if (q + 3 < count && y[q + 1] == y[q] && y[q + 2] == y[q] && y[q + 3] == y[q] && x[q + 1] == x[q] + 2 &&
            x[q + 2] == x[q] + 4 && x[q + 3] == x[q] + 6) {
            MergeFour(m, x[q], y[q], mask[q] | mask[q + 1] << 4 | mask[q + 2] << 8 | mask[q + 3] << 12, color, 4 * q);
            q += 3;
            continue;
        }
#endif
#if defined(__AVX2__)
        if (q + 1 < count && y[q + 1] == y[q] && x[q + 1] == x[q] + 2 && mask[q + 1]) {
            MergePair(m, x[q], y[q], mask[q] | mask[q + 1] << 4, color, 4 * q);
            ++q;
            continue;
        }
#endif
        MergeQuad(m, x[q], y[q], mask[q], color, 4 * q);
    }
}

} // namespace
} // namespace d3d9::run
