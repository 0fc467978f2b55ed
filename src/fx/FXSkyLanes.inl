// The sky's and the clouds' pixel programs written once over their lanes: one float, or four, eight
// or sixteen in the processor's vectors. FX_SKY_ISA names the copy. Every lane takes the same steps in the same order, without fused
// multiply-adds, so that a pixel has the same bits in each form. Nothing here calls inline code
// shared with other translation units.
#include "fx/FXSkyLanes.h"

#include <immintrin.h>

#include <bit>
#include <cstring>
#include <type_traits>

namespace fxsky::FX_SKY_ISA {
namespace {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
#if defined(__AVX512F__)
using F16 = float __attribute__((vector_size(64)));
using I16 = int32_t __attribute__((vector_size(64)));
#endif

// The integer lanes that go with float lanes, and their count.
template <class F>
struct SkyFloatLanesOf;
template <>
struct SkyFloatLanesOf<float> {
    using I = int32_t;
    static constexpr int kCount = 1;
};
template <>
struct SkyFloatLanesOf<F4> {
    using I = I4;
    static constexpr int kCount = 4;
};
template <>
struct SkyFloatLanesOf<F8> {
    using I = I8;
    static constexpr int kCount = 8;
};
#if defined(__AVX512F__)
template <>
struct SkyFloatLanesOf<F16> {
    using I = I16;
    static constexpr int kCount = 16;
};
#endif

inline float SkySqrt(float x) {
    return __builtin_sqrtf(x);
}
inline F4 SkySqrt(F4 x) {
    return F4(_mm_sqrt_ps(__m128(x)));
}
#if defined(__AVX__)
inline F8 SkySqrt(F8 x) {
    return F8(_mm256_sqrt_ps(__m256(x)));
}
#endif
#if defined(__AVX512F__)
inline F16 SkySqrt(F16 x) {
    return F16(_mm512_sqrt_ps(__m512(x)));
}
#endif

// A lane value of every lane.
template <class T, class S>
inline T SkySplat(S s) {
    if constexpr (std::is_arithmetic_v<T>)
        return T(s);
    else
        return T{} + s;
}

template <class T, class C>
inline T SkySelect(C condition, T yes, T no) {
    return condition ? yes : no;
}

// e^x: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, the first exact in products with n),
// e^r by its series to r^7 (within 6e-9 of it) and 2^n through the exponent's bits. Under e^-87 it
// is 0, over e^88 infinity.
template <class F>
inline F SkyExp(F x) {
    using I = typename SkyFloatLanesOf<F>::I;
    const F shifter = SkySplat<F>(12582912.0f); // 1.5 2^23: adding it rounds to a whole number
    const F low = SkySplat<F>(-87.0f), high = SkySplat<F>(88.0f);
    const F held = SkySelect(x < low, low, SkySelect(x > high, high, x));
    const F shifted = held * 1.44269504f + shifter;
    const F n = shifted - shifter;
    const F r = (held - n * 0.693359375f) - n * -2.12194440e-4f;
    static constexpr float kSeries[8] = {1.0f,        1.0f,         1.0f / 2,    1.0f / 6,
                                         1.0f / 24,   1.0f / 120,   1.0f / 720,  1.0f / 5040};
    F p = SkySplat<F>(kSeries[7]);
    for (int i = 6; i >= 0; --i)
        p = p * r + kSeries[i];
    const I whole = std::bit_cast<I>(shifted) - std::bit_cast<int32_t>(12582912.0f);
    const F scale = std::bit_cast<F>((whole + 127) << 23);
    F e = p * scale;
    e = SkySelect(x < low, SkySplat<F>(0.0f), e);
    e = SkySelect(x > high, SkySplat<F>(__builtin_inff()), e);
    return SkySelect(x != x, x, e);
}

constexpr float kInnerRadius = 6371007.0f;       // metres, sea level
constexpr float kScale = 6.278442e-06f;          // 1 / (outer - inner), per metre
constexpr float kScaleOverDepth = 2.5113768e-05f; // scale / 0.25, per metre

template <class F>
inline F ScatteringScaleLanes(F cosine) {
    const F x = 1 - cosine;
    return 0.25f * SkyExp<F>(-0.00287f + x * (0.459f + x * (3.83f + x * (-6.80f + x * 5.25f))));
}

// The viewing direction at clip positions (x, y): the far-plane point through the inverse projection,
// then the camera's rotation; unit length.
template <class F>
inline void SkyViewDirectionLanes(const float projection[4][4], const float rotation[4][4], F x, F y, F d[3]) {
    F camera[4];
    for (int k = 0; k < 4; ++k) {
        const float* column = projection[k];
        camera[k] = x * column[0] + y * column[1] + 1.0f * column[2] + 1.0f * column[3];
    }
    const F w = SkySelect(camera[3] != 0.0f, camera[3], SkySplat<F>(1.0f));
    const F direction[3] = {camera[0] / w, camera[1] / w, camera[2] / w};
    for (int k = 0; k < 3; ++k) {
        const float* column = rotation[k];
        d[k] = direction[0] * column[0] + direction[1] * column[1] + direction[2] * column[2] + 0.0f * column[3];
    }
    const F length = SkySqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const auto positive = length > 0.0f;
    for (int k = 0; k < 3; ++k)
        d[k] = SkySelect(positive, d[k] / length, d[k]);
}

// The sky's colour at clip positions (x, y): red, green and blue.
template <class F>
inline void SkyLanes(const SkyUniforms& u, F x, F y, F color[3]) {
    F d[3];
    SkyViewDirectionLanes<F>(u.projection, u.rotation, x, y, d);
    const float* s = u.camera;
    // The exit from the atmosphere's outer sphere: the larger root of |s + t d| = outer radius.
    const F toCentre = d[0] * s[0] + d[1] * s[1] + d[2] * s[2];
    const F b = -toCentre;
    const F disc = b * b - u.outerGap;
    const F far = b + SkySqrt(SkySelect(disc > 0.0f, disc, SkySplat<F>(0.0f)));
    const float height = u.height;
    const float startDepth = SkyExp<float>((kInnerRadius - height) * kScaleOverDepth);
    const F toCamera = height > 0 ? toCentre / height : SkySplat<F>(1.0f);
    const F offset = startDepth * ScatteringScaleLanes<F>(toCamera);
    const F sampleLength = far / 2, scaledLength = sampleLength * kScale;
    F front[2][3];
    for (int band = 0; band < 2; ++band)
        for (int c = 0; c < 3; ++c)
            front[band][c] = SkySplat<F>(0.0f);
    for (int sample = 0; sample < 2; ++sample) {
        const F t = sampleLength * (0.5f + float(sample));
        const F q[3] = {s[0] + d[0] * t, s[1] + d[1] * t, s[2] + d[2] * t};
        const F h = SkySqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        const F depth = SkyExp<F>((kInnerRadius - h) * kScaleOverDepth);
        const F viewAngle = ScatteringScaleLanes<F>((d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / h);
        const F stride = depth * scaledLength;
        for (int band = 0; band < 2; ++band) {
            const float* l = u.light[band];
            const F scatter =
                offset +
                depth * (ScatteringScaleLanes<F>((l[0] * q[0] + l[1] * q[1] + l[2] * q[2]) / h) - viewAngle);
            for (int c = 0; c < 3; ++c)
                front[band][c] += SkyExp<F>(-scatter * u.extinction[band][c]) * stride;
        }
    }
    // The angle is taken between the light and the ray back to the camera, so that a negative
    // asymmetry puts the Mie glow around the light.
    F sum[3] = {SkySplat<F>(0.0f), SkySplat<F>(0.0f), SkySplat<F>(0.0f)};
    for (int band = 0; band < 2; ++band) {
        const float* l = u.light[band];
        const F cosine = -(l[0] * d[0] + l[1] * d[1] + l[2] * d[2]), cos2 = cosine * cosine;
        const F rayleigh = 0.75f * (1 + cos2);
        const float g = u.g[band], g2 = g * g;
        // base^1.5 as base * sqrt(base).
        const F base = 1 + g2 - 2 * g * cosine;
        const F mie = 1.5f * (1 - g2) * (1 + cos2) / ((2 + g2) * (base * SkySqrt(base)));
        for (int c = 0; c < 3; ++c)
            sum[c] += front[band][c] * u.rayleigh[band][c] * rayleigh + front[band][c] * u.mie[band] * mie;
    }
    for (int c = 0; c < 3; ++c)
        color[c] = 1 - SkyExp<F>(-u.exposure * sum[c]);
}

// Lanes [from, to) of lane arrays, `kCount` at a time.
template <class F>
inline void SkyLaneRange(const float* x, const float* y, float* const out[4], int from, int to,
                         const SkyUniforms& u) {
    constexpr int kCount = SkyFloatLanesOf<F>::kCount;
    for (int lane = from; lane < to; lane += kCount) {
        F fx, fy, color[3];
        std::memcpy(&fx, x + lane, sizeof fx);
        std::memcpy(&fy, y + lane, sizeof fy);
        SkyLanes<F>(u, fx, fy, color);
        for (int c = 0; c < 3; ++c)
            std::memcpy(out[c] + lane, &color[c], sizeof color[c]);
        for (int p = 0; p < kCount; ++p)
            out[3][lane + p] = 1;
    }
}

// Where the view at clip positions (x, y) meets a cloud layer: its distance and point.
template <class F>
struct CloudHit {
    F t, hit[3];
};

// The hit with the cloud texture's coordinates there (su, sv). The layer's sphere is left at the
// larger root of |s + t d|^2 = r^2; where that is a small difference of two numbers near the earth's
// radius (looking up from inside), it is worked out as their product over their sum instead.
template <class F>
inline CloudHit<F> CloudHitLanes(const CloudUniforms& u, F x, F y, F& su, F& sv) {
    F d[3];
    SkyViewDirectionLanes<F>(u.projection, u.rotation, x, y, d);
    const float* s = u.camera;
    const F b = -(d[0] * s[0] + d[1] * s[1] + d[2] * s[2]);
    const F disc = b * b - u.gap;
    const F root = SkySqrt(SkySelect(disc > 0.0f, disc, SkySplat<F>(0.0f)));
    CloudHit<F> h;
    h.t = b + root;
    if (u.gap < 0)
        h.t = SkySelect(b < 0.0f, -u.gap / (root - b), h.t);
    for (int k = 0; k < 3; ++k)
        h.hit[k] = s[k] + d[k] * h.t;
    // From the camera's own horizontal place: the hit's global coordinates near the earth's radius
    // would lose metres to rounding before the matrix took the radius off again.
    F horizontal[2];
    for (int k = 0; k < 2; ++k) {
        const float* column = u.horizontal[k];
        horizontal[k] = u.cameraHorizontal[k] + h.t * (d[0] * column[0] + d[1] * column[1] + d[2] * column[2]);
    }
    su = horizontal[0] / u.size + u.offset[0];
    sv = horizontal[1] / u.size + u.offset[1];
    return h;
}

// The layer's colour and density (alpha) at a hit, from the red channel of its texture there.
template <class F>
inline void CloudColorLanes(const CloudUniforms& u, const CloudHit<F>& h, F red, F color[4]) {
    const F raw = (red - u.cover) * u.sharpness;
    const F density = SkySelect(raw < 0.0f, SkySplat<F>(0.0f), SkySelect(1.0f < raw, SkySplat<F>(1.0f), raw));
    F up[3] = {h.hit[0], h.hit[1], h.hit[2]};
    const F length = SkySqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    const auto positive = length > 0.0f;
    for (int k = 0; k < 3; ++k)
        up[k] = SkySelect(positive, up[k] / length, up[k]);
    const float* l = u.fromLight;
    const F facing = -(l[0] * up[0] + l[1] * up[1] + l[2] * up[2]);
    const F light = SkySelect(0.0f < facing, facing, SkySplat<F>(0.0f));
    F fog = SkySplat<F>(0.0f);
    if (u.fogMax > 0) {
        const F far = h.t / u.fogMax;
        fog = SkySelect(far < 1.0f, far, SkySplat<F>(1.0f));
    }
    for (int c = 0; c < 3; ++c) {
        const F cloud = u.white[c] + (u.grey[c] - u.white[c]) * density;
        const F lit = cloud * (u.ambient[c] + u.diffuse[c] * light);
        color[c] = lit + (u.fog[c] - lit) * fog;
    }
    color[3] = density;
}

// The cloud program over lanes [from, to) of lane arrays: a quad's four lanes (the quads of a whole
// vector with wider ones) have their hits worked out, their texels looked up a quad at a time, then
// their colours. `masks[q]` tells quad q's pixels; groups of quads without any are left out.
template <class F>
inline void CloudLaneRange(const float* x, const float* y, const uint32_t* masks, float* const out[4], int from,
                           int to, const d3d9::PixelContext& context, const CloudUniforms& u) {
    constexpr int kCount = SkyFloatLanesOf<F>::kCount;
    static_assert(kCount % 4 == 0);
    constexpr int kQuads = kCount / 4;
    for (int lane = from; lane < to; lane += kCount) {
        uint32_t any = 0;
        for (int q = 0; q < kQuads; ++q)
            any |= masks[lane / 4 + q];
        if (!any)
            continue;
        alignas(64) float su[kCount], sv[kCount], red[kCount];
        F fx, fy, fu, fv;
        std::memcpy(&fx, x + lane, sizeof fx);
        std::memcpy(&fy, y + lane, sizeof fy);
        const CloudHit<F> hit = CloudHitLanes<F>(u, fx, fy, fu, fv);
        std::memcpy(su, &fu, sizeof fu);
        std::memcpy(sv, &fv, sizeof fv);
        for (int q = 0; q < kQuads; ++q) {
            float channels[4][4] = {};
            d3d9::SampleTextureLodQuad(context, 0, su + 4 * q, sv + 4 * q, 0, masks[lane / 4 + q], 1,
                                       channels);
            std::memcpy(red + 4 * q, channels[0], sizeof channels[0]);
        }
        F texel, color[4];
        std::memcpy(&texel, red, sizeof texel);
        CloudColorLanes<F>(u, hit, texel, color);
        for (int c = 0; c < 4; ++c)
            std::memcpy(out[c] + lane, &color[c], sizeof color[c]);
    }
}

#if defined(__AVX512F__)
using RunLanes = F16;
#elif defined(__AVX__)
using RunLanes = F8;
#else
using RunLanes = F4;
#endif

} // namespace

void ShadeRun(d3d9::QuadRun& run, const SkyUniforms& u) {
    float* const out[4] = {run.color[0], run.color[1], run.color[2], run.color[3]};
    // The lanes of a run come in pairs of quads: a multiple of eight; a last eight of them go as
    // eight lanes where the widest vectors hold sixteen.
    const int lanes = int(4 * ((run.count + 1) & ~1u));
    constexpr int kWidth = SkyFloatLanesOf<RunLanes>::kCount;
    const int whole = lanes / kWidth * kWidth;
    SkyLaneRange<RunLanes>(run.varyings[0][0], run.varyings[0][1], out, 0, whole, u);
    if constexpr (kWidth > 8)
        SkyLaneRange<F8>(run.varyings[0][0], run.varyings[0][1], out, whole, lanes, u);
}

void ShadeQuad(const float varyings[d3d9::kVaryingCount][4][4], const SkyUniforms& u, float color[4][4]) {
    alignas(16) float channels[4][4];
    float* const out[4] = {channels[0], channels[1], channels[2], channels[3]};
    SkyLaneRange<F4>(varyings[0][0], varyings[0][1], out, 0, 4, u);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            color[p][i] = channels[i][p];
}

void ShadeCloudRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const CloudUniforms& u) {
    float* const out[4] = {run.color[0], run.color[1], run.color[2], run.color[3]};
    const int lanes = int(4 * ((run.count + 1) & ~1u));
    constexpr int kWidth = SkyFloatLanesOf<RunLanes>::kCount;
    const int whole = lanes / kWidth * kWidth;
    CloudLaneRange<RunLanes>(run.varyings[0][0], run.varyings[0][1], run.mask, out, 0, whole, context, u);
    if constexpr (kWidth > 8)
        CloudLaneRange<F8>(run.varyings[0][0], run.varyings[0][1], run.mask, out, whole, lanes, context, u);
}

void ShadeCloudQuad(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                    uint32_t mask, const CloudUniforms& u, float color[4][4]) {
    alignas(16) float channels[4][4] = {};
    float* const out[4] = {channels[0], channels[1], channels[2], channels[3]};
    CloudLaneRange<F4>(varyings[0][0], varyings[0][1], &mask, out, 0, 4, context, u);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            color[p][i] = channels[i][p];
}

#if !defined(__AVX__)
void ShadeCloudPixel(const CloudUniforms& u, const d3d9::PixelContext& context, float x, float y,
                     float color[4]) {
    float su, sv, texel[4];
    const CloudHit<float> hit = CloudHitLanes<float>(u, x, y, su, sv);
    d3d9::SampleTextureLod(context, 0, su, sv, 0, texel);
    CloudColorLanes<float>(u, hit, texel[0], color);
}

void ShadePixel(const SkyUniforms& u, float x, float y, float color[4]) {
    SkyLanes<float>(u, x, y, color);
    color[3] = 1;
}
#endif

} // namespace fxsky::FX_SKY_ISA
