// The terrain's pixel programs in eight lanes (two pixel quads), written once for every instruction
// set: FX_TERRAIN_ISA names the copy. The steps are those of the pixel programs in FXSceneryPrograms.cpp,
// in the same order and without fused multiply-adds, so that each lane has the bits of its pixel.
// Nothing here calls inline code shared with other translation units.
#include "fx/FXTerrainLanes.h"

#include "fx/FXProgramMath.h"

#include <immintrin.h>

#include <cstring>

namespace fxterrain::FX_TERRAIN_ISA {
namespace {

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32))); // comparison results: all bits set where true

#define FX_LANES [[gnu::always_inline]] inline

FX_LANES F8 Splat(float x) { return F8{x, x, x, x, x, x, x, x}; }

FX_LANES F8 Load(const float* p) {
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

FX_LANES void Store(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }

FX_LANES F8 Select(I8 mask, F8 yes, F8 no) { return mask ? yes : no; }

// std::max(a, b), std::min(a, b) and std::clamp, not a number kept where they keep it.
FX_LANES F8 Max(F8 a, F8 b) { return Select(a < b, b, a); }
FX_LANES F8 Min(F8 a, F8 b) { return Select(b < a, b, a); }
FX_LANES F8 Clamp(F8 v, F8 lo, F8 hi) { return Select(v < lo, lo, Select(hi < v, hi, v)); }

#if defined(__AVX__)
FX_LANES F8 Sqrt(F8 v) { return F8(_mm256_sqrt_ps(__m256(v))); }
FX_LANES I8 Truncate(F8 v) { return I8(_mm256_cvttps_epi32(__m256(v))); }
FX_LANES uint32_t LanesWhere(I8 test) { return uint32_t(_mm256_movemask_ps(__m256(test))); }
#else
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
FX_LANES __m128 Low(F8 v) { return __m128(__builtin_shufflevector(v, v, 0, 1, 2, 3)); }
FX_LANES __m128 High(F8 v) { return __m128(__builtin_shufflevector(v, v, 4, 5, 6, 7)); }
FX_LANES F8 Join(F4 low, F4 high) { return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
FX_LANES F8 Sqrt(F8 v) { return Join(F4(_mm_sqrt_ps(Low(v))), F4(_mm_sqrt_ps(High(v)))); }
FX_LANES I8 Truncate(F8 v) {
    const I4 low = I4(_mm_cvttps_epi32(Low(v))), high = I4(_mm_cvttps_epi32(High(v)));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
FX_LANES uint32_t LanesWhere(I8 test) {
    return uint32_t(_mm_movemask_ps(Low(F8(test)))) | uint32_t(_mm_movemask_ps(High(F8(test)))) << 4;
}
#endif

struct V8 {
    F8 x, y, z;
};

FX_LANES F8 Dot3(const V8& a, const V8& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// 1 / length where the length is positive, else 1 (which leaves a vector's bits as they are).
FX_LANES F8 ReciprocalOrOne(F8 length) {
    const I8 positive = length > Splat(0);
    return Select(positive, Splat(1) / Select(positive, length, Splat(1)), Splat(1));
}

FX_LANES void Scale(V8& v, F8 r) {
    v.x = v.x * r;
    v.y = v.y * r;
    v.z = v.z * r;
}

// fxmath::NormalizeByReciprocal3.
FX_LANES void NormalizeByReciprocal3(V8& v) { Scale(v, ReciprocalOrOne(Sqrt(Dot3(v, v)))); }

// fxmath::PowPositive, step for step; lanes whose x is not positive give 0 as well.
FX_LANES F8 PowPositive(F8 x, F8 e) {
    const I8 bits = I8(x);
    I8 k = ((bits >> 23) & 0xFF) - 127;
    F8 m = F8((bits & 0x7FFFFF) | 0x3F800000);
    const I8 high = m > Splat(1.41421356f);
    m = Select(high, m * Splat(0.5f), m);
    k = k - high; // true lanes are -1
    using fxmath::kExp2Series;
    using fxmath::kLog2Series;
    const F8 t = (m - Splat(1.0f)) / (m + Splat(1.0f)), t2 = t * t, t4 = t2 * t2;
    const F8 series = (Splat(kLog2Series[0]) + Splat(kLog2Series[1]) * t2) +
                      t4 * ((Splat(kLog2Series[2]) + Splat(kLog2Series[3]) * t2) + t4 * Splat(kLog2Series[4]));
    const F8 log2 = __builtin_convertvector(k, F8) + t * series;
    F8 y = e * log2;
    const I8 shown = (y >= Splat(-126.0f)) & (x > Splat(0));
    y = Min(Select(shown, y, Splat(0)), Splat(127.0f));
    const I8 n = Truncate(y + Splat(200.5f)) - 200;
    const F8 f = y - __builtin_convertvector(n, F8), f2 = f * f, f4 = f2 * f2;
    const F8 lowTerms = (Splat(kExp2Series[0]) + Splat(kExp2Series[1]) * f) +
                        f2 * (Splat(kExp2Series[2]) + Splat(kExp2Series[3]) * f);
    const F8 highTerms = (Splat(kExp2Series[4]) + Splat(kExp2Series[5]) * f) +
                         f2 * (Splat(kExp2Series[6]) + Splat(kExp2Series[7]) * f);
    const F8 p = lowTerms + f4 * highTerms;
    const F8 scale = F8((n + 127) << 23);
    return Select(shown, p * scale, Splat(0));
}

// Two quads' inputs: lanes 0 to 3 are the first quad's pixels, 4 to 7 the second's.
struct Pair {
    const float* varying[3][4]; // component i of varying k: eight lanes
    const float* ddx[2];        // varying 0's screen derivatives across each quad
    const float* ddy[2];
    uint32_t mask; // bits 0 to 3 the first quad's, 4 to 7 the second's
    float* color[4]; // red, green, blue and alpha: eight lanes
};

FX_LANES V8 Varying3(const Pair& in, int k) {
    return {Load(in.varying[k][0]), Load(in.varying[k][1]), Load(in.varying[k][2])};
}

struct Surface {
    V8 n, h;
};

FX_LANES Surface SurfaceOf(const Pair& in, const TerrainUniforms& u, V8 view) {
    Surface s;
    s.n = Varying3(in, 2);
    NormalizeByReciprocal3(s.n);
    s.h = {Splat(u.light[0]) + view.x, Splat(u.light[1]) + view.y, Splat(u.light[2]) + view.z};
    NormalizeByReciprocal3(s.h);
    return s;
}

// The lit colour of the texture pair on axes a and b (fog left out), for the lanes in `mask`.
template <bool kBump>
FX_LANES V8 Shade(const Surface& s, const Pair& in, const d3d9::PixelContext& context, const TerrainUniforms& u,
                  int a, int b, uint32_t diffuseStage, uint32_t normalStage, int pair, uint32_t mask) {
    const float du[2][2] = {{in.ddx[0][a], in.ddx[0][b]}, {in.ddx[1][a], in.ddx[1][b]}};
    const float dv[2][2] = {{in.ddy[0][a], in.ddy[0][b]}, {in.ddy[1][a], in.ddy[1][b]}};
    // Lanes a lookup leaves out hold zeros, so that no step traps on what the stack held.
    alignas(32) float texels[4][8] = {};
    alignas(32) float normals[4][8] = {};
    if (mask >> 4) {
        if (kBump)
            d3d9::SampleTexturePairLanes8(context, diffuseStage, normalStage, in.varying[0][a], in.varying[0][b],
                                          du, dv, mask, texels, normals);
        else
            d3d9::SampleTextureGradLanes8(context, diffuseStage, in.varying[0][a], in.varying[0][b], du, dv, mask,
                                          texels);
    } else {
        // The first quad alone (a lone quad, or a run's last one): the second is not sampled at all.
        alignas(16) float first[2][4][4] = {};
        if (kBump)
            d3d9::SampleTexturePairLanes(context, diffuseStage, normalStage, in.varying[0][a], in.varying[0][b],
                                         du[0], dv[0], mask, first[0], first[1]);
        else
            d3d9::SampleTextureGradLanes(context, diffuseStage, in.varying[0][a], in.varying[0][b], du[0], dv[0],
                                         mask, first[0]);
        for (int i = 0; i < 4; ++i) {
            std::memcpy(texels[i], first[0][i], sizeof first[0][i]);
            std::memcpy(normals[i], first[1][i], sizeof first[1][i]);
        }
    }
    V8 n = s.n;
    F8 bumpMask = Splat(1);
    if (kBump) {
        const F8 x = Splat(2) * Load(normals[0]) - Splat(1), y = Splat(2) * Load(normals[1]) - Splat(1);
        const F8 z = Splat(2) * Load(normals[2]) - Splat(1);
        Scale(n, z);
        // By name rather than by index, so that the components stay in registers.
        auto add = [&n](int axis, F8 d) { (axis == 0 ? n.x : axis == 1 ? n.y : n.z) += d; };
        add(a, x);
        add(b, y);
        NormalizeByReciprocal3(n);
        bumpMask = Load(normals[3]);
    }
    const V8 l = {Splat(u.light[0]), Splat(u.light[1]), Splat(u.light[2])};
    const F8 hemisphere = (Splat(1) + n.z) * Splat(0.5f);
    const F8 diffuse = Max(Dot3(n, l), Splat(0));
    const F8 specular = PowPositive(Dot3(n, s.h), Splat(u.exponent[pair]));
    F8 out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = Load(texels[i]) * (Splat(u.sky[i]) * hemisphere + Splat(u.diffuse[i]) * diffuse) +
                 Splat(u.specular[pair][i]) * bumpMask * specular;
    return {out[0], out[1], out[2]};
}

template <TerrainProgram kProgram>
FX_LANES void ShadePair(const Pair& in, const d3d9::PixelContext& context, const TerrainUniforms& u) {
    constexpr bool kIsBase = kProgram == kBase;
    constexpr bool kBump = kProgram == kBase || kProgram == kDetail1D || kProgram == kDetail3D;
    const V8 position = Varying3(in, 1);
    V8 view = {Splat(u.camera[0]) - position.x, Splat(u.camera[1]) - position.y, Splat(u.camera[2]) - position.z};
    const F8 distance = Sqrt(Dot3(view, view));
    // One reciprocal of the distance for the direction to the camera and the detail fade.
    const F8 reciprocal = ReciprocalOrOne(distance);
    Scale(view, reciprocal);
    const F8 fade = Select(distance > Splat(0),
                           Clamp(Splat(u.sizeFactor) * Load(in.varying[2][3]) * reciprocal, Splat(0), Splat(1)),
                           Splat(1));
    const F8 weight = Load(in.varying[1][3]);
    const F8 factor = kIsBase ? Splat(1) - fade * (Splat(1) - weight) : weight * fade;
    const I8 lit = factor > Splat(0); // where a detail layer adds anything
    const uint32_t lanes = kIsBase ? in.mask : in.mask & LanesWhere(lit);
    Store(in.color[3], Splat(1));
    if (!lanes) {
        for (int i = 0; i < 3; ++i)
            Store(in.color[i], Splat(0));
        return;
    }
    const Surface s = SurfaceOf(in, u, view);
    V8 rgb;
    if constexpr (kProgram == kDetail3D || kProgram == kDetail3DNoBump) {
        // The X, Y and Z projections blended by the squared components of the unit normal.
        static constexpr int kAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
        const F8 along[3] = {s.n.x, s.n.y, s.n.z};
        rgb = {Splat(0), Splat(0), Splat(0)};
        for (int axis = 0; axis < 3; ++axis) {
            const F8 w = along[axis] * along[axis];
            const I8 weighed = w != Splat(0);
            const uint32_t axisLanes = lanes & LanesWhere(weighed);
            if (!axisLanes)
                continue;
            const V8 part = Shade<kBump>(s, in, context, u, kAxes[axis][0], kAxes[axis][1], uint32_t(axis),
                                         uint32_t(3 + axis), axis, axisLanes);
            rgb.x = Select(weighed, rgb.x + w * part.x, rgb.x);
            rgb.y = Select(weighed, rgb.y + w * part.y, rgb.y);
            rgb.z = Select(weighed, rgb.z + w * part.z, rgb.z);
        }
    } else {
        rgb = Shade<kBump>(s, in, context, u, 0, 1, 0, 1, 0, lanes);
    }
    const F8 fogged = distance * Splat(u.fogScale);
    const F8 fog = Select(fogged < Splat(1), fogged, Splat(1));
    const F8 in3[3] = {rgb.x, rgb.y, rgb.z};
    for (int i = 0; i < 3; ++i) {
        F8 value = in3[i] * factor * (Splat(1) - fog) + (kIsBase ? Splat(u.fogColor[i]) * fog : Splat(0));
        // What a detail layer adds is never not a number, nor below 0; black where it adds nothing.
        if (!kIsBase)
            value = Select(lit, Select(value > Splat(0), value, Splat(0)), Splat(0));
        Store(in.color[i], value);
    }
}

template <TerrainProgram kProgram>
void ShadeRunOf(d3d9::QuadRun& run, const d3d9::PixelContext& context, const TerrainUniforms& u) {
    for (uint32_t q = 0; q < run.count; q += 2) {
        // Where the count is odd, the last pair's second quad is padding: no pixels, zero varyings.
        const uint32_t second = q + 1 < run.count ? q + 1 : q;
        Pair in;
        in.mask = run.mask[q] | (q + 1 < run.count ? run.mask[q + 1] << 4 : 0u);
        if (!in.mask)
            continue;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                in.varying[k][i] = &run.varyings[k][i][4 * q];
        in.ddx[0] = run.ddx[q][0];
        in.ddy[0] = run.ddy[q][0];
        in.ddx[1] = run.ddx[second][0];
        in.ddy[1] = run.ddy[second][0];
        for (int i = 0; i < 4; ++i)
            in.color[i] = &run.color[i][4 * q];
        ShadePair<kProgram>(in, context, u);
    }
}

template <TerrainProgram kProgram>
void ShadeQuadOf(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                 uint32_t mask, float color[4][4], const TerrainUniforms& u) {
    alignas(32) float lanes[3][4][8] = {};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            std::memcpy(lanes[k][i], varyings[k][i], sizeof varyings[k][i]);
    static constexpr float kNone[4] = {};
    alignas(32) float out[4][8];
    Pair in;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            in.varying[k][i] = lanes[k][i];
    in.ddx[0] = in.ddx[1] = context.ddx ? context.ddx[0] : kNone;
    in.ddy[0] = in.ddy[1] = context.ddy ? context.ddy[0] : kNone;
    in.mask = mask & 15u;
    for (int i = 0; i < 4; ++i)
        in.color[i] = out[i];
    ShadePair<kProgram>(in, context, u);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            color[p][i] = out[i][p];
}

#undef FX_LANES

} // namespace

void ShadeRun(TerrainProgram program, d3d9::QuadRun& run, const d3d9::PixelContext& context,
              const TerrainUniforms& u) {
    switch (program) {
    case kBase: return ShadeRunOf<kBase>(run, context, u);
    case kDetail1D: return ShadeRunOf<kDetail1D>(run, context, u);
    case kDetail1DNoBump: return ShadeRunOf<kDetail1DNoBump>(run, context, u);
    case kDetail3D: return ShadeRunOf<kDetail3D>(run, context, u);
    case kDetail3DNoBump: return ShadeRunOf<kDetail3DNoBump>(run, context, u);
    }
}

void ShadeQuad(TerrainProgram program, const float varyings[d3d9::kVaryingCount][4][4],
               const d3d9::PixelContext& context, uint32_t mask, float color[4][4], const TerrainUniforms& u) {
    switch (program) {
    case kBase: return ShadeQuadOf<kBase>(varyings, context, mask, color, u);
    case kDetail1D: return ShadeQuadOf<kDetail1D>(varyings, context, mask, color, u);
    case kDetail1DNoBump: return ShadeQuadOf<kDetail1DNoBump>(varyings, context, mask, color, u);
    case kDetail3D: return ShadeQuadOf<kDetail3D>(varyings, context, mask, color, u);
    case kDetail3DNoBump: return ShadeQuadOf<kDetail3DNoBump>(varyings, context, mask, color, u);
    }
}

} // namespace fxterrain::FX_TERRAIN_ISA
