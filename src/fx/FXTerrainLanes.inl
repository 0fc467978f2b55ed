// The terrain's pixel programs in eight lanes (two pixel quads) or four (one), written once for every
// instruction set: FX_TERRAIN_ISA names the copy. The steps are those of the pixel programs in
// FXSceneryPrograms.cpp, in the same order and without fused multiply-adds, so that each lane has the
// bits of its pixel.
// Nothing here calls inline code shared with other translation units.
#include "fx/FXTerrainLanes.h"

#include "fx/FXProgramMath.h"

#include <immintrin.h>

#include <cstring>
#include <type_traits>

namespace fxterrain::FX_TERRAIN_ISA {
namespace {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16))); // comparison results: all bits set where true
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
#if defined(__AVX512F__)
using F16 = float __attribute__((vector_size(64)));
using I16 = int32_t __attribute__((vector_size(64)));
#endif

// The code is written once over the lane count: eight lanes for a run's quad pairs, four for a lone
// quad.
template <class F>
struct LanesOf;
template <>
struct LanesOf<F4> {
    using I = I4;
    static constexpr int kCount = 4;
};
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
#if defined(__AVX512F__)
    if constexpr (LanesOf<F>::kCount == 16)
        return F{x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x};
    else
#endif
    if constexpr (LanesOf<F>::kCount == 8)
        return F{x, x, x, x, x, x, x, x};
    else
        return F{x, x, x, x};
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

// A load of what two four-lane stores wrote, as two loads: a wider one would wait for both stores to
// reach the cache instead of taking their values on the way.
template <class F>
FX_LANES F LoadHalves(const float* p) {
#if defined(__AVX__)
    if constexpr (LanesOf<F>::kCount == 8)
        return F(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 4), 1));
#endif
    return Load<F>(p);
}

template <class F>
FX_LANES F Select(IntOf<F> mask, F yes, F no) {
    return mask ? yes : no;
}

// std::max(a, b), std::min(a, b) and std::clamp, not a number kept where they keep it.
template <class F>
FX_LANES F Max(F a, F b) {
    return Select(a < b, b, a);
}
template <class F>
FX_LANES F Min(F a, F b) {
    return Select(b < a, b, a);
}
template <class F>
FX_LANES F Clamp(F v, F lo, F hi) {
    return Select(v < lo, lo, Select(hi < v, hi, v));
}

FX_LANES F4 Sqrt(F4 v) {
    return F4(_mm_sqrt_ps(__m128(v)));
}
FX_LANES I4 Truncate(F4 v) {
    return I4(_mm_cvttps_epi32(__m128(v)));
}
FX_LANES uint32_t LanesWhere(I4 test) {
    return uint32_t(_mm_movemask_ps(__m128(test)));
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
FX_LANES F4 Low(F8 v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
FX_LANES F4 High(F8 v) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
FX_LANES F8 Sqrt(F8 v) {
    return __builtin_shufflevector(Sqrt(Low(v)), Sqrt(High(v)), 0, 1, 2, 3, 4, 5, 6, 7);
}
FX_LANES I8 Truncate(F8 v) {
    return __builtin_shufflevector(Truncate(Low(v)), Truncate(High(v)), 0, 1, 2, 3, 4, 5, 6, 7);
}
FX_LANES uint32_t LanesWhere(I8 test) {
    return LanesWhere(I4(Low(F8(test)))) | LanesWhere(I4(High(F8(test)))) << 4;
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

// 1 / length where the length is positive, else 1 (which leaves a vector's bits as they are).
template <class F>
FX_LANES F ReciprocalOrOne(F length) {
    const IntOf<F> positive = length > Splat<F>(0);
    return Select(positive, Splat<F>(1) / Select(positive, length, Splat<F>(1)), Splat<F>(1));
}

template <class F>
FX_LANES void Scale(V3<F>& v, F r) {
    v.x = v.x * r;
    v.y = v.y * r;
    v.z = v.z * r;
}

// fxmath::NormalizeByReciprocal3.
template <class F>
FX_LANES void NormalizeByReciprocal3(V3<F>& v) {
    Scale(v, ReciprocalOrOne(Sqrt(Dot3(v, v))));
}

// fxmath::PowPositive, step for step; lanes whose x is not positive give 0 as well.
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

// The eight-lane lookups of a run, resolved once: the diffuse and normal stages of each axis.
struct Samplers {
    d3d9::PairLanes8Sampler pair[3];
    d3d9::Lanes8Sampler single[3];
};

// The inputs of one quad (four lanes), two (eight: lanes 0 to 3 the first quad's pixels, 4 to 7 the
// second's) or four (sixteen).
struct Lanes {
    const Samplers* samplers = nullptr; // eight lanes and more
    const float* varying[3][4]; // component i of varying k, a value per lane
    const float* ddx[4];        // varying 0's screen derivatives across each quad
    const float* ddy[4];
    uint32_t mask;   // four bits a quad, the first quad's lowest
    float* color[4]; // red, green, blue and alpha, a value per lane
};

template <class F>
FX_LANES V3<F> Varying3(const Lanes& in, int k) {
    return {Load<F>(in.varying[k][0]), Load<F>(in.varying[k][1]), Load<F>(in.varying[k][2])};
}

// The texels of the diffuse stage and, with kBump, of the normal stage, by channel, for the lanes in
// `mask`; the others hold zeros, so that no step traps on what the stack held.
template <bool kBump, int kCount>
FX_LANES void Sample(const Lanes& in, const d3d9::PixelContext& context, int a, int b, uint32_t diffuseStage,
                     uint32_t normalStage, uint32_t mask, float texels[4][kCount], float normals[4][kCount]) {
    const float du[2][2] = {{in.ddx[0][a], in.ddx[0][b]}, {in.ddx[1][a], in.ddx[1][b]}};
    const float dv[2][2] = {{in.ddy[0][a], in.ddy[0][b]}, {in.ddy[1][a], in.ddy[1][b]}};
    using F = std::conditional_t<kCount == 8, F8, F4>;
    for (int i = 0; i < 4; ++i) {
        Store(texels[i], Splat<F>(0));
        Store(normals[i], Splat<F>(0));
    }
    if constexpr (kCount == 8) {
        if (mask >> 4) {
            const float* u = in.varying[0][a];
            const float* v = in.varying[0][b];
            if (kBump) {
                const d3d9::PairLanes8Sampler& pair = in.samplers->pair[diffuseStage];
                if (pair.sample)
                    pair.sample(*pair.a, *pair.b, u, v, du, dv, d3d9::QuadsOf(mask), texels, normals);
                else
                    d3d9::SampleTexturePairLanes8(context, diffuseStage, normalStage, u, v, du, dv, mask, texels,
                                                  normals);
            } else {
                const d3d9::Lanes8Sampler& single = in.samplers->single[diffuseStage];
                if (single.sample)
                    single.sample(*single.texture, u, v, du, dv, d3d9::QuadsOf(mask), texels);
                else
                    d3d9::SampleTextureGradLanes8(context, diffuseStage, u, v, du, dv, mask, texels);
            }
            return;
        }
        // The first quad alone (the second has no pixels to shade, or is a run's padding).
        alignas(16) float first[2][4][4];
        Sample<kBump, 4>(in, context, a, b, diffuseStage, normalStage, mask, first[0], first[1]);
        for (int i = 0; i < 4; ++i) {
            std::memcpy(texels[i], first[0][i], sizeof first[0][i]);
            std::memcpy(normals[i], first[1][i], sizeof first[1][i]);
        }
    } else {
        if (kBump)
            d3d9::SampleTexturePairLanes(context, diffuseStage, normalStage, in.varying[0][a],
                                         in.varying[0][b], du[0], dv[0], mask, texels, normals);
        else
            d3d9::SampleTextureGradLanes(context, diffuseStage, in.varying[0][a], in.varying[0][b], du[0],
                                         dv[0], mask, texels);
    }
}

// A texture pair's texels, by channel.
template <int kCount>
struct Texels {
    alignas(32) float diffuse[4][kCount];
    alignas(32) float normal[4][kCount];
};
// Sixteen lanes as two eight-lane lookups leave them: by half, then by channel.
template <>
struct Texels<16> {
    alignas(32) float diffuse[2][4][8];
    alignas(32) float normal[2][4][8];
};

// Channel i of texels laid out as above.
template <class F, class Rows>
FX_LANES F TexelChannel(const Rows& rows, int i) {
#if defined(__AVX512F__)
    if constexpr (LanesOf<F>::kCount == 16)
        return F(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm256_load_ps(rows[0][i]))),
                                    _mm256_castps_pd(_mm256_load_ps(rows[1][i])), 1));
    else
#endif
        return LoadHalves<F>(rows[i]);
}

// The texels of sixteen lanes: two eight-lane lookups, each of its two quads.
template <bool kBump>
FX_LANES void SampleTexels(const Lanes& in, const d3d9::PixelContext& context, int a, int b,
                           uint32_t diffuseStage, uint32_t normalStage, uint32_t mask, Texels<16>& out) {
    if (kBump) {
        const d3d9::PairLanes8Sampler& pair = in.samplers->pair[diffuseStage];
        if (pair.sample16) {
            uint32_t quads = 0;
            for (uint32_t q = 0; q < 4; ++q)
                quads |= uint32_t((mask >> (4 * q) & 15u) != 0) << q;
            const float du[4][2] = {{in.ddx[0][a], in.ddx[0][b]},
                                    {in.ddx[1][a], in.ddx[1][b]},
                                    {in.ddx[2][a], in.ddx[2][b]},
                                    {in.ddx[3][a], in.ddx[3][b]}};
            const float dv[4][2] = {{in.ddy[0][a], in.ddy[0][b]},
                                    {in.ddy[1][a], in.ddy[1][b]},
                                    {in.ddy[2][a], in.ddy[2][b]},
                                    {in.ddy[3][a], in.ddy[3][b]}};
            if (pair.sample16(*pair.a, *pair.b, in.varying[0][a], in.varying[0][b], du, dv, quads, out.diffuse,
                              out.normal))
                return;
        }
    }
    for (int half = 0; half < 2; ++half) {
        Lanes part = in;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                part.varying[k][i] = in.varying[k][i] + 8 * half;
        part.ddx[0] = in.ddx[2 * half];
        part.ddx[1] = in.ddx[2 * half + 1];
        part.ddy[0] = in.ddy[2 * half];
        part.ddy[1] = in.ddy[2 * half + 1];
        part.mask = (mask >> (8 * half)) & 0xFFu;
        if (part.mask) {
            Sample<kBump, 8>(part, context, a, b, diffuseStage, normalStage, part.mask, out.diffuse[half],
                             out.normal[half]);
        } else {
            for (int i = 0; i < 4; ++i) {
                Store(out.diffuse[half][i], Splat<F8>(0));
                Store(out.normal[half][i], Splat<F8>(0));
            }
        }
    }
}

template <bool kBump, int kCount>
FX_LANES void SampleTexels(const Lanes& in, const d3d9::PixelContext& context, int a, int b,
                           uint32_t diffuseStage, uint32_t normalStage, uint32_t mask, Texels<kCount>& out) {
    Sample<kBump, kCount>(in, context, a, b, diffuseStage, normalStage, mask, out.diffuse, out.normal);
}

// The lit colour of a texture pair on axes a and b (fog left out), from its texels.
template <bool kBump, class F>
FX_LANES V3<F> Shade(const Texels<LanesOf<F>::kCount>& texels, V3<F> n, const V3<F>& h,
                     const TerrainUniforms& u, int a, int b, int pair) {
    F bumpMask = Splat<F>(1);
    // The bumped normal's length is divided out of the products it enters, which then need not wait
    // for its reciprocal.
    F r = Splat<F>(1);
    if (kBump) {
        const F x = Splat<F>(2) * TexelChannel<F>(texels.normal, 0) - Splat<F>(1),
                y = Splat<F>(2) * TexelChannel<F>(texels.normal, 1) - Splat<F>(1);
        const F z = Splat<F>(2) * TexelChannel<F>(texels.normal, 2) - Splat<F>(1);
        Scale(n, z);
        // By name rather than by index, so that the components stay in registers.
        auto add = [&n](int axis, F d) { (axis == 0 ? n.x : axis == 1 ? n.y : n.z) += d; };
        add(a, x);
        add(b, y);
        r = ReciprocalOrOne(Sqrt(Dot3(n, n)));
        bumpMask = TexelChannel<F>(texels.normal, 3);
    }
    const V3<F> l = {Splat<F>(u.light[0]), Splat<F>(u.light[1]), Splat<F>(u.light[2])};
    const F hemisphere = (Splat<F>(1) + n.z * r) * Splat<F>(0.5f);
    const F diffuse = Max(Dot3(n, l) * r, Splat<F>(0));
    const F specular = PowPositive(Dot3(n, h) * r, Splat<F>(u.exponent[pair]));
    F out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = TexelChannel<F>(texels.diffuse, i) *
                     (Splat<F>(u.sky[i]) * hemisphere + Splat<F>(u.diffuse[i]) * diffuse) +
                 Splat<F>(u.specular[pair][i]) * bumpMask * specular;
    return {out[0], out[1], out[2]};
}

// The half vector between the directions towards the light and towards the viewer.
template <class F>
FX_LANES V3<F> HalfVector(const TerrainUniforms& u, const V3<F>& view) {
    V3<F> h = {Splat<F>(u.light[0]) + view.x, Splat<F>(u.light[1]) + view.y, Splat<F>(u.light[2]) + view.z};
    NormalizeByReciprocal3(h);
    return h;
}

// What the programs are: bump-mapped, and three-axis details (the others project along one axis).
template <TerrainProgram kProgram>
constexpr bool kBumpOf = kProgram == kBase || kProgram == kDetail1D || kProgram == kDetail3D;
template <TerrainProgram kProgram>
constexpr bool k3DOf = kProgram == kDetail3D || kProgram == kDetail3DNoBump;
// The three-axis detail's projections: the X, Y and Z ones take these components of the position.
constexpr int kAxisPlanes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// What one, two or four quads need for their colours once their texels are fetched.
template <TerrainProgram kProgram, class F>
struct Prepared {
    static constexpr int kAxes = k3DOf<kProgram> ? 3 : 1;
    F distance, factor;
    IntOf<F> lit; // where a detail layer adds anything
    uint32_t lanes;
    V3<F> n, h; // the unit normal and half vector
    F w[kAxes]; // the three-axis detail's weights of its projections
    IntOf<F> weighed[kAxes];
    uint32_t axisLanes[kAxes];
    Texels<LanesOf<F>::kCount> texels[kAxes];
};

// Everything up to the texels. The texture lookups are made as soon as it is known which lanes need
// them, so that the processor can work out the normal and the half vector while the texels are fetched.
template <TerrainProgram kProgram, class F>
FX_LANES void Prepare(const Lanes& in, const d3d9::PixelContext& context, const TerrainUniforms& u,
                      Prepared<kProgram, F>& p) {
    constexpr bool kIsBase = kProgram == kBase;
    constexpr bool kBump = kBumpOf<kProgram>;
    const V3<F> position = Varying3<F>(in, 1);
    V3<F> view = {Splat<F>(u.camera[0]) - position.x, Splat<F>(u.camera[1]) - position.y,
                  Splat<F>(u.camera[2]) - position.z};
    const F distance = Sqrt(Dot3(view, view));
    // One reciprocal of the distance for the direction to the camera and the detail fade.
    const F reciprocal = ReciprocalOrOne(distance);
    const F fade = Select(
        distance > Splat<F>(0),
        Clamp(Splat<F>(u.sizeFactor) * Load<F>(in.varying[2][3]) * reciprocal, Splat<F>(0), Splat<F>(1)),
        Splat<F>(1));
    const F weight = Load<F>(in.varying[1][3]);
    p.distance = distance;
    p.factor = kIsBase ? Splat<F>(1) - fade * (Splat<F>(1) - weight) : weight * fade;
    p.lit = p.factor > Splat<F>(0);
    p.lanes = kIsBase ? in.mask : in.mask & LanesWhere(p.lit);
    if (!p.lanes)
        return;
    if constexpr (k3DOf<kProgram>) {
        // The X, Y and Z projections blended by the squared components of the unit normal.
        V3<F> n = Varying3<F>(in, 2);
        NormalizeByReciprocal3(n);
        const F along[3] = {n.x, n.y, n.z};
        for (int axis = 0; axis < 3; ++axis) {
            p.w[axis] = along[axis] * along[axis];
            p.weighed[axis] = p.w[axis] != Splat<F>(0);
            p.axisLanes[axis] = p.lanes & LanesWhere(p.weighed[axis]);
            if (p.axisLanes[axis])
                SampleTexels<kBump>(in, context, kAxisPlanes[axis][0], kAxisPlanes[axis][1], uint32_t(axis),
                                    uint32_t(3 + axis), p.axisLanes[axis], p.texels[axis]);
        }
        Scale(view, reciprocal);
        p.n = n;
        p.h = HalfVector(u, view);
    } else {
        SampleTexels<kBump>(in, context, 0, 1, 0, 1, p.lanes, p.texels[0]);
        V3<F> n = Varying3<F>(in, 2);
        NormalizeByReciprocal3(n);
        Scale(view, reciprocal);
        p.n = n;
        p.h = HalfVector(u, view);
    }
}

// The colours from what Prepare left.
template <TerrainProgram kProgram, class F>
FX_LANES void Finish(const Lanes& in, const TerrainUniforms& u, const Prepared<kProgram, F>& p) {
    constexpr bool kIsBase = kProgram == kBase;
    constexpr bool kBump = kBumpOf<kProgram>;
    Store(in.color[3], Splat<F>(1));
    if (!p.lanes) {
        for (int i = 0; i < 3; ++i)
            Store(in.color[i], Splat<F>(0));
        return;
    }
    V3<F> rgb;
    if constexpr (k3DOf<kProgram>) {
        rgb = {Splat<F>(0), Splat<F>(0), Splat<F>(0)};
        for (int axis = 0; axis < 3; ++axis) {
            if (!p.axisLanes[axis])
                continue;
            const V3<F> part =
                Shade<kBump>(p.texels[axis], p.n, p.h, u, kAxisPlanes[axis][0], kAxisPlanes[axis][1], axis);
            rgb.x = Select(p.weighed[axis], rgb.x + p.w[axis] * part.x, rgb.x);
            rgb.y = Select(p.weighed[axis], rgb.y + p.w[axis] * part.y, rgb.y);
            rgb.z = Select(p.weighed[axis], rgb.z + p.w[axis] * part.z, rgb.z);
        }
    } else {
        rgb = Shade<kBump>(p.texels[0], p.n, p.h, u, 0, 1, 0);
    }
    const F fogged = p.distance * Splat<F>(u.fogScale);
    const F fog = Select(fogged < Splat<F>(1), fogged, Splat<F>(1));
    const F channels[3] = {rgb.x, rgb.y, rgb.z};
    for (int i = 0; i < 3; ++i) {
        F value = channels[i] * p.factor * (Splat<F>(1) - fog) +
                  (kIsBase ? Splat<F>(u.fogColor[i]) * fog : Splat<F>(0));
        // What a detail layer adds is never not a number, nor below 0; black where it adds nothing.
        if (!kIsBase)
            value = Select(p.lit, Select(value > Splat<F>(0), value, Splat<F>(0)), Splat<F>(0));
        Store(in.color[i], value);
    }
}

template <TerrainProgram kProgram, class F>
FX_LANES void ShadeLanes(const Lanes& in, const d3d9::PixelContext& context, const TerrainUniforms& u) {
    Prepared<kProgram, F> p;
    Prepare<kProgram, F>(in, context, u, p);
    Finish<kProgram, F>(in, u, p);
}

template <TerrainProgram kProgram>
void ShadeRunOf(d3d9::QuadRun& run, const d3d9::PixelContext& context, const TerrainUniforms& u) {
    // The 1D programs read stages 0 and 1, the 3D ones axis and 3 + axis.
    constexpr bool k3D = k3DOf<kProgram>;
    constexpr bool kBump = kBumpOf<kProgram>;
    Samplers samplers;
    for (uint32_t axis = 0; axis < (k3D ? 3u : 1u); ++axis) {
        if (kBump)
            samplers.pair[axis] = d3d9::PairLanes8SamplerOf(context, axis, k3D ? 3 + axis : 1);
        else
            samplers.single[axis] = d3d9::Lanes8SamplerOf(context, axis);
    }
    // All the lookups first, then all the colours: one group's colour is a long chain of dependent
    // steps, and the next group's chain, independent of it, then follows close enough for the processor
    // to work on both at once.
    constexpr uint32_t kPairs = d3d9::QuadRun::kMaxQuads / 2;
    uint32_t q = 0;
    auto fill = [&](Lanes& in, uint32_t quads) {
        in.samplers = &samplers;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                in.varying[k][i] = &run.varyings[k][i][4 * q];
        for (uint32_t k = 0; k < quads; ++k) {
            in.ddx[k] = run.ddx[q + k];
            in.ddy[k] = run.ddy[q + k];
        }
        for (int i = 0; i < 4; ++i)
            in.color[i] = &run.color[i][4 * q];
    };
    auto maskOf = [&](uint32_t quads) {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < quads; ++k)
            mask |= (q + k < run.count ? run.mask[q + k] : 0u) << (4 * k);
        return mask;
    };
#if defined(__AVX512F__)
    // Four quads at a time while they last; where the count is odd, quad `count` is padding (no pixels,
    // zero varyings).
    const uint32_t stored = run.count + (run.count & 1);
    Lanes wideIn[kPairs / 2];
    Prepared<kProgram, F16> wide[kPairs / 2];
    uint32_t wides = 0;
    for (; q + 4 <= stored; q += 4) {
        Lanes& in = wideIn[wides];
        in.mask = maskOf(4);
        if (!in.mask)
            continue;
        fill(in, 4);
        Prepare<kProgram, F16>(in, context, u, wide[wides]);
        ++wides;
    }
#endif
    Lanes pairIn[kPairs];
    Prepared<kProgram, F8> pair[kPairs];
    uint32_t pairs = 0;
    for (; q < run.count; q += 2) {
        Lanes& in = pairIn[pairs];
        in.mask = maskOf(2);
        if (!in.mask)
            continue;
        fill(in, 2);
        Prepare<kProgram, F8>(in, context, u, pair[pairs]);
        ++pairs;
    }
#if defined(__AVX512F__)
    for (uint32_t k = 0; k < wides; ++k)
        Finish<kProgram, F16>(wideIn[k], u, wide[k]);
#endif
    for (uint32_t k = 0; k < pairs; ++k)
        Finish<kProgram, F8>(pairIn[k], u, pair[k]);
}

template <TerrainProgram kProgram>
void ShadeQuadOf(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                 uint32_t mask, float color[4][4], const TerrainUniforms& u) {
    static constexpr float kNone[4] = {};
    alignas(16) float out[4][4];
    Lanes in;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            in.varying[k][i] = varyings[k][i];
    in.ddx[0] = in.ddx[1] = context.ddx ? context.ddx[0] : kNone;
    in.ddy[0] = in.ddy[1] = context.ddy ? context.ddy[0] : kNone;
    in.mask = mask & 15u;
    for (int i = 0; i < 4; ++i)
        in.color[i] = out[i];
    ShadeLanes<kProgram, F4>(in, context, u);
    __m128 c[4] = {_mm_load_ps(out[0]), _mm_load_ps(out[1]), _mm_load_ps(out[2]), _mm_load_ps(out[3])};
    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]); // now by pixel
    for (int p = 0; p < 4; ++p)
        _mm_storeu_ps(color[p], c[p]);
}

#undef FX_LANES

} // namespace

void ShadeRun(TerrainProgram program, d3d9::QuadRun& run, const d3d9::PixelContext& context,
              const TerrainUniforms& u) {
    switch (program) {
    case kBase:
        return ShadeRunOf<kBase>(run, context, u);
    case kDetail1D:
        return ShadeRunOf<kDetail1D>(run, context, u);
    case kDetail1DNoBump:
        return ShadeRunOf<kDetail1DNoBump>(run, context, u);
    case kDetail3D:
        return ShadeRunOf<kDetail3D>(run, context, u);
    case kDetail3DNoBump:
        return ShadeRunOf<kDetail3DNoBump>(run, context, u);
    }
}

void ShadeQuad(TerrainProgram program, const float varyings[d3d9::kVaryingCount][4][4],
               const d3d9::PixelContext& context, uint32_t mask, float color[4][4],
               const TerrainUniforms& u) {
    switch (program) {
    case kBase:
        return ShadeQuadOf<kBase>(varyings, context, mask, color, u);
    case kDetail1D:
        return ShadeQuadOf<kDetail1D>(varyings, context, mask, color, u);
    case kDetail1DNoBump:
        return ShadeQuadOf<kDetail1DNoBump>(varyings, context, mask, color, u);
    case kDetail3D:
        return ShadeQuadOf<kDetail3D>(varyings, context, mask, color, u);
    case kDetail3DNoBump:
        return ShadeQuadOf<kDetail3DNoBump>(varyings, context, mask, color, u);
    }
}

} // namespace fxterrain::FX_TERRAIN_ISA
