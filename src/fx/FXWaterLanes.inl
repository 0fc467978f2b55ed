// The sea's pixel program in eight lanes (two pixel quads) or sixteen (four, with AVX-512), written once
// for every instruction set: FX_WATER_ISA names the copy. The steps are those of WaterPixel in
// FXWaterPrograms.cpp, in the same order and without fused multiply-adds, so that each lane has the bits
// of its pixel. The texels of a stage are looked up for all the group's quads in one call.
// Nothing here calls inline code shared with other translation units.
#include "fx/FXWaterLanes.h"

#include "fx/FXProgramMath.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace fxwater::FX_WATER_ISA {
namespace {

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32))); // comparison results: all bits set where true
#if defined(__AVX512F__)
using F16 = float __attribute__((vector_size(64)));
using I16 = int32_t __attribute__((vector_size(64)));
#endif

// Eight and sixteen 64-bit words, a texel of four 16-bit channels each.
using Words8 = uint64_t __attribute__((vector_size(64)));
using Words16 = uint64_t __attribute__((vector_size(128)));

template <class F>
struct LanesOf;
template <>
struct LanesOf<F8> {
    using I = I8;
    static constexpr int kCount = 8;
};
#if defined(__AVX512F__)
template <>
struct LanesOf<F16> {
    using I = I16;
    static constexpr int kCount = 16;
};
#endif
template <class F>
using IntOf = typename LanesOf<F>::I;

#define FX_LANES [[gnu::always_inline]] inline

template <class F>
FX_LANES F Splat(float x) {
    F v;
    for (int p = 0; p < LanesOf<F>::kCount; ++p)
        v[p] = x;
    return v;
}

template <class F>
FX_LANES F Load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class F>
FX_LANES void Store(float* p, F v) {
    std::memcpy(p, &v, sizeof v);
}

template <class F>
FX_LANES F Select(IntOf<F> mask, F yes, F no) {
    return mask ? yes : no;
}

// std::max(a, b) and std::min(a, b), not a number kept where they keep it.
template <class F>
FX_LANES F Max(F a, F b) {
    return Select(a < b, b, a);
}
template <class F>
FX_LANES F Min(F a, F b) {
    return Select(b < a, b, a);
}
// Clamp01 of the pixel program: std::min(std::max(v, 0), 1).
template <class F>
FX_LANES F Clamp01(F v) {
    return Min(Max(v, Splat<F>(0)), Splat<F>(1));
}

#if defined(__AVX__)
FX_LANES F8 Sqrt(F8 v) {
    return F8(_mm256_sqrt_ps(__m256(v)));
}
FX_LANES I8 Truncate(F8 v) {
    return I8(_mm256_cvttps_epi32(__m256(v)));
}
FX_LANES uint32_t LanesWhere(I8 test) {
    return uint32_t(_mm256_movemask_ps(__m256(test)));
}
#if defined(__AVX512F__)
FX_LANES F16 Sqrt(F16 v) {
    return F16(_mm512_sqrt_ps(__m512(v)));
}
FX_LANES I16 Truncate(F16 v) {
    return I16(_mm512_cvttps_epi32(__m512(v)));
}
FX_LANES uint32_t LanesWhere(I16 test) {
    return uint32_t(_mm512_cmplt_epi32_mask(__m512i(test), _mm512_setzero_si512()));
}
#endif
#else
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
FX_LANES F4 Low(F8 v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
FX_LANES F4 High(F8 v) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
FX_LANES F8 Sqrt(F8 v) {
    const F4 low = F4(_mm_sqrt_ps(__m128(Low(v)))), high = F4(_mm_sqrt_ps(__m128(High(v))));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
FX_LANES I8 Truncate(F8 v) {
    const I4 low = I4(_mm_cvttps_epi32(__m128(Low(v)))), high = I4(_mm_cvttps_epi32(__m128(High(v))));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
FX_LANES uint32_t LanesWhere(I8 test) {
    const F8 bits = F8(test);
    return uint32_t(_mm_movemask_ps(__m128(Low(bits)))) | uint32_t(_mm_movemask_ps(__m128(High(bits)))) << 4;
}
#endif

template <class F>
struct V3 {
    F x, y, z;
};

template <class F>
FX_LANES F Dot3(const V3<F>& a, const V3<F>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The pixel program's Normalize: each component times the reciprocal of the length where it is
// positive (lanes times 1 keep their bits); gives the length.
template <class F>
FX_LANES F Normalize(V3<F>& v) {
    const F length = Sqrt(Dot3(v, v));
    const IntOf<F> positive = length > Splat<F>(0);
    const F r = Select(positive, Splat<F>(1) / Select(positive, length, Splat<F>(1)), Splat<F>(1));
    v = {v.x * r, v.y * r, v.z * r};
    return length;
}

// fxmath::PowPositive, step for step; lanes whose x is not positive give 0.
template <class F>
FX_LANES F PowPositive(F x, F e) {
    using I = IntOf<F>;
    const I bits = I(x);
    I k = ((bits >> 23) & 0xFF) - 127;
    F m = F((bits & 0x7FFFFF) | 0x3F800000);
    const I high = m > Splat<F>(1.41421356f);
    m = Select(high, m * Splat<F>(0.5f), m);
    k = k - high; // true lanes are -1
    using fxmath::kExp2Series;
    using fxmath::kLog2Series;
    const F d = m - Splat<F>(1.0f), d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    auto c = [](int i) { return Splat<F>(kLog2Series[i]); };
    const F series = ((c(0) + c(1) * d) + d2 * (c(2) + c(3) * d)) +
                     d4 * ((c(4) + c(5) * d) + d2 * (c(6) + c(7) * d)) + d8 * (c(8) + c(9) * d);
    const F log2 = __builtin_convertvector(k, F) + d * series;
    F y = e * log2;
    const I shown = (y >= Splat<F>(-126.0f)) & (x > Splat<F>(0));
    y = Min(Select(shown, y, Splat<F>(0)), Splat<F>(127.0f));
    const I n = Truncate(y + Splat<F>(200.5f)) - 200;
    const F f = y - __builtin_convertvector(n, F), f2 = f * f, f4 = f2 * f2;
    const F lowTerms = (Splat<F>(kExp2Series[0]) + Splat<F>(kExp2Series[1]) * f) +
                       f2 * (Splat<F>(kExp2Series[2]) + Splat<F>(kExp2Series[3]) * f);
    const F highTerms = (Splat<F>(kExp2Series[4]) + Splat<F>(kExp2Series[5]) * f) +
                        f2 * (Splat<F>(kExp2Series[6]) + Splat<F>(kExp2Series[7]) * f);
    const F p = lowTerms + f4 * highTerms;
    const F scale = F((n + 127) << 23);
    return Select(shown, p * scale, Splat<F>(0));
}

// A stage's lookups for a run: the eight-lane sampler where the stage has one, else the four-lane
// lookups quad by quad. `lod`: the stage is read at level of detail 0 (the top level, magnified), else
// at the level of each quad's footprint.
struct Stage {
    d3d9::Lanes8Sampler lanes;
    uint32_t stage = 0;
    bool lod = false;
};

Stage StageOf(const d3d9::PixelContext& context, uint32_t stage, bool lod) {
    Stage s;
    s.lanes = d3d9::Lanes8SamplerOf(context, stage);
    s.stage = stage;
    s.lod = lod;
    return s;
}

// The quads (bit q quad q) with pixels in a mask of four bits a quad.
FX_LANES uint32_t QuadsWith(uint32_t mask, int quads) {
    uint32_t bits = 0;
    for (int q = 0; q < quads; ++q)
        bits |= uint32_t((mask >> (4 * q) & 15u) != 0) << q;
    return bits;
}

// Bounded() of the lookups: not a number is 0, values are held within 1e7, where truncation is exact.
template <class F>
FX_LANES F Bounded(F value) {
    F r = Select(value == value, value, Splat<F>(0));
    r = Select(value > Splat<F>(1e7f), Splat<F>(1e7f), r);
    return Select(value < Splat<F>(-1e7f), Splat<F>(-1e7f), r);
}

// Address() of whole lanes: a power of two's wrap, or the clamp to the level.
template <class I>
FX_LANES I Address(I i, int32_t size, bool wrap) {
    if (wrap)
        return i & (size - 1);
    i = i < 0 ? 0 : i;
    return i > size - 1 ? size - 1 : i;
}

// The bilinear lookup of a WaterStore's level at kCount points, the quad lookups' steps for 16-bit and
// float texels lane for lane: the first `channels` by channel.
template <class F>
FX_LANES void StoreLookup(const WaterStore& s, const float* u, const float* v, uint32_t channels,
                          float (*out)[LanesOf<F>::kCount]) {
    using I = IntOf<F>;
    constexpr int kCount = LanesOf<F>::kCount;
    const F fx = Bounded(Load<F>(u) * Splat<F>(float(s.width)) - Splat<F>(0.5f));
    const F fy = Bounded(Load<F>(v) * Splat<F>(float(s.height)) - Splat<F>(0.5f));
    auto floor = [](F value) {
        const F t = __builtin_convertvector(Truncate(value), F);
        return t - Select(t > value, Splat<F>(1), Splat<F>(0));
    };
    const F x0f = floor(fx), y0f = floor(fy);
    const F ax = fx - x0f, ay = fy - y0f;
    const I x0 = Truncate(x0f), y0 = Truncate(y0f);
    const I xs[2] = {Address(x0, s.width, s.wrapU), Address(x0 + 1, s.width, s.wrapU)};
    const I ys[2] = {Address(y0, s.height, s.wrapV), Address(y0 + 1, s.height, s.wrapV)};
    // A level one texel high has its second row's corners in the first row's.
    const int rows = s.height == 1 ? 1 : 2;
    alignas(64) float t[4][4][kCount]; // corner, channel, lane
    // Where every lane's second column is the next texel in memory, a row's two texels come in one load.
    constexpr uint32_t kAll = (1u << kCount) - 1;
    const bool pairs = LanesWhere(xs[1] == xs[0] + 1) == kAll;
    using U = std::conditional_t<kCount == 8, Words8, Words16>;
    if (s.format == D3DFMT_A16B16G16R16) {
        // Each texel's four words in one load, then each channel's lanes taken out, converted and
        // divided at once.
        auto channelsOf = [&](int corner, const uint64_t* texels) {
            U words;
            std::memcpy(&words, texels, sizeof words);
            for (uint32_t i = 0; i < channels; ++i) {
                const U word = (words >> uint64_t(16 * i)) & uint64_t(0xFFFF);
                const I lanes = __builtin_convertvector(word, I);
                Store(t[corner][i], __builtin_convertvector(lanes, F) / Splat<F>(65535.0f));
            }
        };
        for (int row = 0; row < rows; ++row) {
            alignas(64) uint64_t texels[2][kCount];
            for (int p = 0; p < kCount; ++p) {
                const uint8_t* at = s.bytes + int64_t(ys[row][p]) * s.pitch;
                if (pairs) {
                    std::memcpy(&texels[0][p], at + int64_t(xs[0][p]) * 8, 8);
                    std::memcpy(&texels[1][p], at + int64_t(xs[0][p]) * 8 + 8, 8);
                } else {
                    std::memcpy(&texels[0][p], at + int64_t(xs[0][p]) * 8, 8);
                    std::memcpy(&texels[1][p], at + int64_t(xs[1][p]) * 8, 8);
                }
            }
            channelsOf(2 * row, texels[0]);
            channelsOf(2 * row + 1, texels[1]);
        }
    } else if (s.format == D3DFMT_R32F && pairs) {
        // Both columns' floats in one load, taken apart in the lanes.
        for (int row = 0; row < rows; ++row) {
            alignas(64) uint64_t texels[kCount];
            for (int p = 0; p < kCount; ++p)
                std::memcpy(&texels[p], s.bytes + int64_t(ys[row][p]) * s.pitch + int64_t(xs[0][p]) * 4, 8);
            U both;
            std::memcpy(&both, texels, sizeof both);
            Store(t[2 * row][0], F(__builtin_convertvector(both & uint64_t(0xFFFFFFFF), I)));
            Store(t[2 * row + 1][0], F(__builtin_convertvector(both >> uint64_t(32), I)));
            for (uint32_t i = 1; i < channels; ++i) {
                Store(t[2 * row][i], Splat<F>(1));
                Store(t[2 * row + 1][i], Splat<F>(1));
            }
        }
    } else {
        const int64_t bytes = s.format == D3DFMT_R32F ? 4 : 16;
        const uint32_t read = s.format == D3DFMT_R32F ? 1 : channels;
        for (int corner = 0; corner < 2 * rows; ++corner)
            for (int p = 0; p < kCount; ++p) {
                const uint8_t* at =
                    s.bytes + int64_t(ys[corner >> 1][p]) * s.pitch + int64_t(xs[corner & 1][p]) * bytes;
                for (uint32_t i = 0; i < read; ++i)
                    std::memcpy(&t[corner][i][p], at + 4 * i, 4);
            }
        if (s.format == D3DFMT_R32F)
            for (int corner = 0; corner < 2 * rows; ++corner)
                for (uint32_t i = 1; i < channels; ++i)
                    Store(t[corner][i], Splat<F>(1));
    }
    if (rows == 1)
        for (uint32_t i = 0; i < channels; ++i) {
            std::memcpy(t[2][i], t[0][i], sizeof t[0][i]);
            std::memcpy(t[3][i], t[1][i], sizeof t[1][i]);
        }
    // (t0 (1 - ax) + t1 ax) (1 - ay) + (t2 (1 - ax) + t3 ax) ay, as the one-point lookup weighs them.
    const F bx = Splat<F>(1) - ax, by = Splat<F>(1) - ay;
    for (uint32_t i = 0; i < channels; ++i) {
        const F top = Load<F>(t[0][i]) * bx + Load<F>(t[1][i]) * ax;
        const F bottom = Load<F>(t[2][i]) * bx + Load<F>(t[3][i]) * ax;
        Store(out[i], top * by + bottom * ay);
    }
}

// The lookup of a WaterRow at kCount points, the eight-lane samplers' steps lane for lane: both
// corners of the point's row (the second row is the first again), weighed by channel as they weigh
// four corners.
template <class F>
FX_LANES void RowLookup(const WaterRow& r, const float* u, const float* v, uint32_t channels,
                        float (*out)[LanesOf<F>::kCount]) {
    using I = IntOf<F>;
    constexpr int kCount = LanesOf<F>::kCount;
    const F fx = Bounded(Load<F>(u) * Splat<F>(float(r.width)) - Splat<F>(0.5f));
    const F fy = Bounded(Load<F>(v) * Splat<F>(1.0f) - Splat<F>(0.5f));
    auto floor = [](F value) {
        const F t = __builtin_convertvector(Truncate(value), F);
        return t - Select(t > value, Splat<F>(1), Splat<F>(0));
    };
    const F x0f = floor(fx);
    const F ax = fx - x0f, ay = fy - floor(fy);
    const I x0 = Truncate(x0f);
    const I xa = Address(x0, r.width, r.wrap), xb = Address(x0 + 1, r.width, r.wrap);
    alignas(64) int32_t a[kCount], b[kCount];
    std::memcpy(a, &xa, sizeof a);
    std::memcpy(b, &xb, sizeof b);
    alignas(64) uint32_t left[kCount], right[kCount];
    for (int p = 0; p < kCount; ++p) {
        std::memcpy(&left[p], r.bytes + int64_t(a[p]) * 4, 4);
        std::memcpy(&right[p], r.bytes + int64_t(b[p]) * 4, 4);
    }
    I p0, p1;
    std::memcpy(&p0, left, sizeof p0);
    std::memcpy(&p1, right, sizeof p1);
    const F scale = Splat<F>(1 / 255.0f), one = Splat<F>(1.0f);
    const F bx = one - ax, by = one - ay;
    const F w00 = (bx * by) * scale, w01 = (ax * by) * scale, w10 = (bx * ay) * scale, w11 = (ax * ay) * scale;
    static constexpr int kShiftOf[4] = {16, 8, 0, 24}; // red, green, blue, alpha in a word B G R A
    for (uint32_t i = 0; i < channels; ++i) {
        const F c0 = __builtin_convertvector((p0 >> kShiftOf[i]) & 255, F);
        const F c1 = __builtin_convertvector((p1 >> kShiftOf[i]) & 255, F);
        Store(out[i], ((c0 * w00 + c1 * w01) + c0 * w10) + c1 * w11);
    }
}

// The first `channels` of the stage's texels at kCount points, by channel (out[i][lane]), for the quads
// with pixels in `mask`; the lanes of the other quads are left as they are. du[q] and dv[q] are the
// derivatives of u and v across quad q (unused at level of detail 0).
template <int kCount>
void Lookup(const d3d9::PixelContext& context, const Stage& s, const float* u, const float* v,
            const float (*du)[2], const float (*dv)[2], uint32_t mask, uint32_t channels,
            float (*out)[kCount]) {
    static constexpr float kFlat[2][2] = {};
    if (s.lanes.sample) {
        for (int half = 0; half < kCount / 8; ++half) {
            const uint32_t quads = QuadsWith(mask >> (8 * half), 2);
            if (!quads)
                continue;
            const float (*x)[2] = s.lod ? kFlat : du + 2 * half;
            const float (*y)[2] = s.lod ? kFlat : dv + 2 * half;
            if constexpr (kCount == 8) {
                s.lanes.sample(*s.lanes.texture, u, v, x, y, quads, out);
            } else {
                alignas(32) float texels[4][8];
                s.lanes.sample(*s.lanes.texture, u + 8 * half, v + 8 * half, x, y, quads, texels);
                for (uint32_t i = 0; i < channels; ++i)
                    std::memcpy(&out[i][8 * half], texels[i], sizeof texels[i]);
            }
        }
        return;
    }
    for (int q = 0; q < kCount / 4; ++q) {
        const uint32_t lanes = mask >> (4 * q) & 15u;
        if (!lanes)
            continue;
        float texels[4][4];
        if (s.lod)
            d3d9::SampleTextureLodQuad(context, s.stage, u + 4 * q, v + 4 * q, 0, lanes, channels, texels);
        else
            d3d9::SampleTextureGradQuadAddressed(context, s.stage, u + 4 * q, v + 4 * q, du[q], dv[q], lanes,
                                                 channels, texels);
        for (uint32_t i = 0; i < channels; ++i)
            std::memcpy(&out[i][4 * q], texels[i], sizeof texels[i]);
    }
}

// The level of detail of a quad's footprint as the quad lookups work it out (d3d9's LodOf): log2 of the
// longer side in texels of the top level, taken piecewise linearly between powers of two.
float FootprintLod(const WaterMipStore& m, float dudx, float dvdx, float dudy, float dvdy) {
    auto bounded = [](float v) { return __builtin_fabsf(v) < 1e12f ? v : v == v ? (v > 0 ? 1e12f : -1e12f) : 0.0f; };
    const float ax = bounded(dudx) * m.width, bx = bounded(dvdx) * m.height;
    const float ay = bounded(dudy) * m.width, by = bounded(dvdy) * m.height;
    const float x2 = ax * ax + bx * bx, y2 = ay * ay + by * by;
    const float rho2 = x2 < y2 ? y2 : x2;
    if (!(rho2 > 0))
        return -__builtin_inff();
    uint32_t bits;
    std::memcpy(&bits, &rho2, 4);
    const uint32_t biased = bits >> 23;
    if (biased == 0 || biased == 255) {
        int exponent;
        const float mantissa = __builtin_frexpf(rho2, &exponent);
        return 0.5f * (float(exponent - 1) + (2 * mantissa - 1));
    }
    const float fraction = float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
    return 0.5f * (float(int32_t(biased) - 127) + fraction);
}

// The levels a quad's lookups read, as the quad lookups choose them: `first`, and where `second` is set
// the next one, mixed in by `f`.
struct MipPlan {
    uint32_t first = 0;
    bool second = false;
    float f = 0;
};

MipPlan MipPlanOf(const WaterMipStore& m, const float dx[2], const float dy[2]) {
    const uint32_t last = m.levelCount - 1;
    const uint32_t top = m.maxLevel < last ? m.maxLevel : last;
    const bool oneLevel = m.mipFilter == D3DTEXF_NONE || top == last;
    // Both filters are linear: one level needs no level of detail.
    const float lod = oneLevel ? 0.0f : FootprintLod(m, dx[0], dx[1], dy[0], dy[1]) + m.lodBias;
    MipPlan plan;
    if (!(lod > 0) || oneLevel) {
        plan.first = top;
        return plan;
    }
    const float l = lod < float(top) ? float(top) : float(last) < lod ? float(last) : lod;
    if (m.mipFilter == D3DTEXF_POINT) {
        uint32_t level = 0;
        if (!(l <= 0.5f)) {
            const uint32_t nearest = uint32_t(__builtin_ceilf(l + 0.5f)) - 1;
            level = nearest < last ? nearest : last;
        }
        plan.first = level < top ? top : level;
        return plan;
    }
    plan.first = uint32_t(l);
    plan.f = l - float(plan.first);
    plan.second = plan.f > 0 && plan.first < last;
    return plan;
}

// A WaterMipStore's lookups at kCount points, each quad at the level of detail of its footprint (dx[q],
// dy[q]): false, having looked up nothing, where the quads with pixels in `mask` read different levels.
template <class F>
FX_LANES bool MipStoreLookup(const WaterMipStore& m, const float* u, const float* v, const float (*dx)[2],
                             const float (*dy)[2], uint32_t mask, uint32_t channels,
                             float (*out)[LanesOf<F>::kCount]) {
    constexpr int kCount = LanesOf<F>::kCount;
    MipPlan plans[kCount / 4];
    int first = -1;
    bool second = false;
    for (int q = 0; q < kCount / 4; ++q) {
        if (!(mask >> (4 * q) & 15u))
            continue;
        plans[q] = MipPlanOf(m, dx[q], dy[q]);
        if (first >= 0 && uint32_t(first) != plans[q].first)
            return false;
        first = int32_t(plans[q].first);
        second = second || plans[q].second;
    }
    if (first < 0)
        return true;
    StoreLookup<F>(m.levels[first], u, v, channels, out);
    if (!second)
        return true;
    alignas(64) float next[4][kCount];
    StoreLookup<F>(m.levels[first + 1], u, v, channels, next);
    alignas(64) float f[kCount] = {};
    alignas(64) int32_t mixed[kCount] = {};
    for (int q = 0; q < kCount / 4; ++q)
        if ((mask >> (4 * q) & 15u) && plans[q].second)
            for (int p = 0; p < 4; ++p) {
                f[4 * q + p] = plans[q].f;
                mixed[4 * q + p] = -1;
            }
    IntOf<F> mix;
    std::memcpy(&mix, mixed, sizeof mix);
    for (uint32_t i = 0; i < channels; ++i) {
        const F c = Load<F>(out[i]);
        Store(out[i], Select(mix, c + (Load<F>(next[i]) - c) * Load<F>(f), c));
    }
    return true;
}

// Lookup of a stage read at level of detail 0, through its WaterStore where it has one.
template <class F>
FX_LANES void LookupAtTop(const d3d9::PixelContext& context, const Stage& s, const WaterStore& store,
                          const float* u, const float* v, uint32_t mask, uint32_t channels,
                          float (*out)[LanesOf<F>::kCount]) {
    if (store.bytes)
        StoreLookup<F>(store, u, v, channels, out);
    else
        Lookup<LanesOf<F>::kCount>(context, s, u, v, nullptr, nullptr, mask, channels, out);
}

// The stages a run reads, resolved once.
struct Stages {
    Stage fresnel, bump, foam, breakers, reflection, refraction, distance, sky;
    Stage trains[kTrains], bowWaves[kBowWaves];
};

// One group of quads: lanes 4q to 4q + 3 are quad q's pixels.
struct Group {
    uint32_t first; // the run's index of quad 0
    uint32_t mask;  // four bits a quad, quad 0's lowest
};

// A detail layer's coordinates at (x, y) and their derivatives across each quad, as LayerAt turns them.
template <class F>
struct LayerLanes {
    alignas(64) float u[LanesOf<F>::kCount], v[LanesOf<F>::kCount];
    float du[LanesOf<F>::kCount / 4][2], dv[LanesOf<F>::kCount / 4][2];
};

template <class F>
FX_LANES void LayerOf(const WaterLayer& layer, F x, F y, const d3d9::QuadRun& run, uint32_t first,
                      LayerLanes<F>& out) {
    const float c = layer.c, s = layer.s, scale = layer.scale;
    Store(out.u, (x * Splat<F>(c) + y * Splat<F>(s)) * Splat<F>(scale) + Splat<F>(layer.offset[0]));
    Store(out.v, (-x * Splat<F>(s) + y * Splat<F>(c)) * Splat<F>(scale) + Splat<F>(layer.offset[1]));
    for (int q = 0; q < LanesOf<F>::kCount / 4; ++q) {
        const float* dx = run.ddx[first + uint32_t(q)];
        const float* dy = run.ddy[first + uint32_t(q)];
        out.du[q][0] = (dx[0] * c + dx[1] * s) * scale;
        out.du[q][1] = (-dx[0] * s + dx[1] * c) * scale;
        out.dv[q][0] = (dy[0] * c + dy[1] * s) * scale;
        out.dv[q][1] = (-dy[0] * s + dy[1] * c) * scale;
    }
}

template <class F>
FX_LANES void ShadeGroup(d3d9::QuadRun& run, const d3d9::PixelContext& context, const WaterUniforms& u,
                         const Stages& stages, const Group& g) {
    constexpr int kCount = LanesOf<F>::kCount, kQuads = kCount / 4;
    const uint32_t lane0 = 4 * g.first;
    const uint32_t mask = g.mask;
    auto varying = [&](int k, int i) { return Load<F>(&run.varyings[k][i][lane0]); };
    const F x = varying(0, 0), y = varying(0, 1), h = varying(0, 2);
    V3<F> view{Splat<F>(u.camera[0]) - x, Splat<F>(u.camera[1]) - y, Splat<F>(u.camera[2]) - h};
    const F distance = Normalize(view);
    alignas(64) float middle[kCount], su[kCount] = {}, sv[kCount] = {}, mv[kCount] = {}, at[kCount], along[kCount];
    Store(middle, Splat<F>(0.5f));
    // Lanes of quads without pixels keep what they held: zeros, or what a lookup left there.
    alignas(64) float texels[4][kCount] = {}, second[4][kCount] = {}, screen[2][4][kCount] = {};

    // The trains' gradient.
    F gx = Splat<F>(0), gy = Splat<F>(0);
    for (int i = 0; i < u.trainCount; ++i) {
        const F factor = varying(1, i);
        const IntOf<F> reached = factor != Splat<F>(0);
        const uint32_t lanes = mask & LanesWhere(reached);
        if (!lanes || !context.samplers[stages.trains[i].stage].texture)
            continue;
        const float c = u.trainCos[i], s = u.trainSin[i], inverse = u.trainInvLength[i];
        const F phase = (x * Splat<F>(c) + y * Splat<F>(s)) * Splat<F>(inverse) - Splat<F>(u.trainBase[i]);
        Store(at, phase + Splat<F>(u.trainTexel[i]));
        float du[kQuads][2], dv[kQuads][2];
        for (int q = 0; q < kQuads; ++q) {
            const float* dx = run.ddx[g.first + uint32_t(q)];
            const float* dy = run.ddy[g.first + uint32_t(q)];
            du[q][0] = (dx[0] * c + dx[1] * s) * inverse;
            dv[q][0] = (dy[0] * c + dy[1] * s) * inverse;
            du[q][1] = dv[q][1] = 0;
        }
        if (u.trainRows[i].bytes)
            RowLookup<F>(u.trainRows[i], at, middle, 1, texels);
        else if (!u.trainStores[i].levelCount ||
                 !MipStoreLookup<F>(u.trainStores[i], at, middle, du, dv, lanes, 1, texels))
            Lookup<kCount>(context, stages.trains[i], at, middle, du, dv, lanes, 1, texels);
        const F slope = Splat<F>(4) * Load<F>(texels[0]) - Splat<F>(2);
        gx = Select(reached, gx + factor * slope * Splat<F>(c), gx);
        gy = Select(reached, gy + factor * slope * Splat<F>(s), gy);
    }
    V3<F> n{-gx, -gy, Splat<F>(1)};
    if (u.bump.value != 0) {
        LayerLanes<F> p;
        LayerOf(u.bump, x, y, run, g.first, p);
        Store(at, Load<F>(p.u) + Splat<F>(u.morph));
        Lookup<kCount>(context, stages.bump, at, p.v, p.du, p.dv, mask, 2, texels);
        Store(at, Load<F>(p.v) - Splat<F>(u.morph));
        Lookup<kCount>(context, stages.bump, p.u, at, p.du, p.dv, mask, 2, second);
        const F bx = Load<F>(texels[0]) + Load<F>(second[0]) - Splat<F>(1);
        const F by = Load<F>(texels[1]) + Load<F>(second[1]) - Splat<F>(1);
        const F c = Splat<F>(u.bump.c), s = Splat<F>(u.bump.s), factor = Splat<F>(u.bump.value);
        n.x = n.x + factor * (bx * c - by * s);
        n.y = n.y + factor * (bx * s + by * c);
    }
    Normalize(n);

    // Seen from under the water, the surface's underside faces the viewer.
    const IntOf<F> below = view.z < Splat<F>(0);
    n = {Select(below, -n.x, n.x), Select(below, -n.y, n.y), Select(below, -n.z, n.z)};
    const F nv = Dot3(n, view);
    Store(at, Max(nv, Splat<F>(0)));
    if (u.fresnelRow.bytes)
        RowLookup<F>(u.fresnelRow, at, middle, 1, texels);
    else
        Lookup<kCount>(context, stages.fresnel, at, middle, nullptr, nullptr, mask, 1, texels);
    const F fresnel = Load<F>(texels[0]);

    const V3<F> l{Splat<F>(u.toLight[0]), Splat<F>(u.toLight[1]), Splat<F>(u.toLight[2])};
    const F nl = Max(Dot3(n, l), Splat<F>(0));
    F light[3];
    for (int i = 0; i < 3; ++i)
        light[i] = Splat<F>(u.ambient[i]) + Splat<F>(u.diffuse[i]) * nl;

    for (int q = 0; q < kQuads; ++q)
        for (int p = 0; p < 4; ++p) {
            su[4 * q + p] = float(run.x[g.first + uint32_t(q)] + (p & 1)) + 0.5f;
            sv[4 * q + p] = float(run.y[g.first + uint32_t(q)] + (p >> 1)) + 0.5f;
            mv[4 * q + p] = u.targetSize[1] - float(run.y[g.first + uint32_t(q)] + (p >> 1)) + 0.5f;
        }
    Store(su, u.targetSize[0] > 0 ? Load<F>(su) * Splat<F>(1 / u.targetSize[0]) : Splat<F>(0));
    Store(sv, u.targetSize[1] > 0 ? Load<F>(sv) * Splat<F>(1 / u.targetSize[1]) : Splat<F>(0));
    // The reflection map holds the mirror image upside down: row H - y (WaterPixel).
    Store(mv, u.targetSize[1] > 0 ? Load<F>(mv) * Splat<F>(1 / u.targetSize[1]) : Splat<F>(0));

    const F rz = Splat<F>(2) * nv * n.z - view.z;
    Store(at, Clamp01(rz));
    if (u.skyRow.bytes)
        RowLookup<F>(u.skyRow, at, middle, 3, texels);
    else
        Lookup<kCount>(context, stages.sky, at, middle, nullptr, nullptr, mask, 3, texels);
    F reflection[3] = {Load<F>(texels[0]), Load<F>(texels[1]), Load<F>(texels[2])};
    if (u.reflection) {
        Lookup<kCount>(context, stages.reflection, su, mv, nullptr, nullptr, mask, 4, screen[0]);
        const F alpha = Load<F>(screen[0][3]);
        for (int i = 0; i < 3; ++i)
            reflection[i] = reflection[i] + (Load<F>(screen[0][i]) - reflection[i]) * alpha;
    }
    F refraction[3];
    if (u.refraction) {
        Lookup<kCount>(context, stages.refraction, su, sv, nullptr, nullptr, mask, 3, screen[1]);
        LookupAtTop<F>(context, stages.distance, u.distance, su, sv, mask, 1, second);
        const float depth = u.transparency;
        const F deep =
            depth > 0 ? Clamp01((Load<F>(second[0]) - distance) * Splat<F>(1 / depth)) : Splat<F>(1);
        for (int i = 0; i < 3; ++i) {
            const F r = Load<F>(screen[1][i]);
            refraction[i] = r + (Splat<F>(u.water[i]) - r) * deep;
        }
    } else {
        for (int i = 0; i < 3; ++i)
            refraction[i] = Splat<F>(u.water[i]) * light[i];
    }

    V3<F> half{l.x + view.x, l.y + view.y, l.z + view.z};
    Normalize(half);
    const F nh = Max(Dot3(n, half), Splat<F>(0));
    F specular;
    if (u.powerBySeries) {
        specular = PowPositive(nh, Splat<F>(u.power));
    } else {
        specular = Splat<F>(0);
        for (int p = 0; p < kCount; ++p)
            if (mask >> p & 1)
                specular[p] = std::pow(nh[p], u.power);
    }
    F rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = refraction[i] + (reflection[i] - refraction[i]) * fresnel + Splat<F>(u.specular[i]) * specular;

    if (u.foam.value != 0) {
        LayerLanes<F> p;
        LayerOf(u.foam, x, y, run, g.first, p);
        Lookup<kCount>(context, stages.foam, p.u, p.v, p.du, p.dv, mask, 4, texels);
        const F alpha = Load<F>(texels[3]), foam = Splat<F>(u.foam.value);
        for (int i = 0; i < 3; ++i)
            rgb[i] = rgb[i] + foam * alpha * Load<F>(texels[i]) * light[i];
    }
    const F breaking = Clamp01(Splat<F>(2) * (Sqrt(gx * gx + gy * gy) - Splat<F>(u.breakers.value)));
    const IntOf<F> breaks = breaking > Splat<F>(0);
    if (const uint32_t lanes = mask & LanesWhere(breaks)) {
        LayerLanes<F> p;
        LayerOf(u.breakers, x, y, run, g.first, p);
        Lookup<kCount>(context, stages.breakers, p.u, p.v, p.du, p.dv, lanes, 4, texels);
        const F alpha = Load<F>(texels[3]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = Select(breaks, rgb[i] + breaking * alpha * Load<F>(texels[i]) * light[i], rgb[i]);
    }
    for (int j = 0; j < kBowWaves; ++j) {
        if (!(u.bowWaves >> j & 1))
            continue;
        const F flag = varying(2, j);
        const IntOf<F> on = flag > Splat<F>(0);
        const uint32_t lanes = mask & LanesWhere(on);
        if (!lanes)
            continue;
        const float* c0 = u.bowRow[j][0];
        const float* c1 = u.bowRow[j][1];
        const F p0 = x * Splat<F>(c0[0]) + y * Splat<F>(c0[1]) + h * Splat<F>(c0[2]) + Splat<F>(c0[3]);
        const F p1 = x * Splat<F>(c1[0]) + y * Splat<F>(c1[1]) + h * Splat<F>(c1[2]) + Splat<F>(c1[3]);
        const float inverse = 1 / u.bowLength[j];
        const F forward = (Splat<F>(u.bowFront[j]) - p0) * Splat<F>(inverse);
        Store(along, forward);
        Store(at, Splat<F>(0.5f) + Splat<F>(0.5f) * p1 * Splat<F>(inverse));
        LookupAtTop<F>(context, stages.bowWaves[j], u.bowWaveStores[j], along, at, lanes, 4, texels);
        const F weight = flag * Clamp01(Splat<F>(u.bowFade[j][0]) * forward + Splat<F>(u.bowFade[j][1])) *
                         Clamp01(Splat<F>(u.bowAmplitude[j])) * Load<F>(texels[3]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = Select(on, rgb[i] + weight * Load<F>(texels[i]) * (u.litBowWaves ? light[i] : Splat<F>(1)),
                            rgb[i]);
    }

    const F fog = u.fogMax > 0 ? Min(Splat<F>(1), distance * Splat<F>(1 / u.fogMax)) : Splat<F>(0);
    for (int i = 0; i < 3; ++i)
        Store(&run.color[i][lane0], rgb[i] + (Splat<F>(u.fog[i]) - rgb[i]) * fog);
    Store(&run.color[3][lane0], Splat<F>(1));
}

#undef FX_LANES

} // namespace

void ShadeRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const WaterUniforms& u) {
    Stages stages;
    stages.fresnel = StageOf(context, 0, true);
    stages.bump = StageOf(context, 1, false);
    stages.foam = StageOf(context, 2, false);
    stages.breakers = StageOf(context, 3, false);
    stages.reflection = StageOf(context, 4, true);
    stages.refraction = StageOf(context, 5, true);
    stages.distance = StageOf(context, 6, true);
    stages.sky = StageOf(context, 7, true);
    for (int i = 0; i < kTrains; ++i)
        stages.trains[i] = StageOf(context, 8 + uint32_t(i), false);
    for (int j = 0; j < kBowWaves; ++j)
        stages.bowWaves[j] = StageOf(context, 12 + uint32_t(j), true);
    auto maskOf = [&](uint32_t q, uint32_t quads) {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < quads; ++k)
            mask |= (q + k < run.count ? run.mask[q + k] : 0u) << (4 * k);
        return mask;
    };
    uint32_t q = 0;
#if defined(__AVX512F__)
    // Four quads at a time while they last; where the count is odd, quad `count` is padding (no pixels,
    // zero varyings).
    const uint32_t stored = run.count + (run.count & 1);
    for (; q + 4 <= stored; q += 4)
        if (const uint32_t mask = maskOf(q, 4))
            ShadeGroup<F16>(run, context, u, stages, {q, mask});
#endif
    for (; q < run.count; q += 2)
        if (const uint32_t mask = maskOf(q, 2))
            ShadeGroup<F8>(run, context, u, stages, {q, mask});
}

} // namespace fxwater::FX_WATER_ISA
