// The quad loop of SoftRasterQuad.h, included once per instruction set by SoftRasterQuadSse2.cpp and
// SoftRasterQuadAvx2.cpp. Everything here has internal linkage: the two copies are compiled with
// different flags and must not be merged by the linker.
#include "platform/d3d9/SoftRasterQuad.h"
#include "platform/d3d9/SoftRasterSpan.h"

#include <immintrin.h>

namespace d3d9::quad {
namespace {

constexpr uint32_t kFilterPoint = 1, kFilterLinear = 2; // D3DTEXF_*
constexpr uint32_t kAddressWrap = 1;                    // D3DTADDRESS_WRAP; clamp otherwise

struct Color4 {
    __m128 r, g, b, a;
};

inline __m128i SelectInt(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Texel coordinates far beyond any texture are held where the conversion to integers is defined
// (not a number reads as 0).
inline __m128 Bounded(__m128 v) {
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1e7f)), _mm_set1_ps(1e7f));
}

// Floor of values within +-1e7.
inline __m128 Floor(__m128 v) {
#ifdef __SSE4_1__
    return _mm_floor_ps(v);
#else
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
#endif
}

inline __m128i Address(__m128i i, int32_t size, uint32_t mode) {
    if (mode == kAddressWrap)
        return _mm_and_si128(i, _mm_set1_epi32(size - 1));
    const __m128i last = _mm_set1_epi32(size - 1);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
    return SelectInt(_mm_cmpgt_epi32(i, last), last, i);
}

// The texels at (x, y) of the four pixels, as 0xAARRGGBB.
inline __m128i Fetch(const Level& level, __m128i x, __m128i y) {
#ifdef __AVX2__
    const __m128i offset =
        _mm_add_epi32(_mm_mullo_epi32(y, _mm_set1_epi32(level.pitch)), _mm_slli_epi32(x, 2));
    return _mm_i32gather_epi32(reinterpret_cast<const int*>(level.bytes), offset, 1);
#else
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
    int32_t t[4];
    for (int p = 0; p < 4; ++p)
        __builtin_memcpy(&t[p], level.bytes + int64_t(ys[p]) * level.pitch + int64_t(xs[p]) * 4, 4);
    return _mm_setr_epi32(t[0], t[1], t[2], t[3]);
#endif
}

inline __m128 Channel(__m128i texels, int shift) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, shift), _mm_set1_epi32(255)));
}

// The four texels around each of four points on one level, and their weights over 255.
struct Taps {
    __m128i xa, xb, ya, yb;
    __m128 w00, w01, w10, w11;
};

inline Taps TapsOf(const Texture& t, const Level& level, __m128 u, __m128 v) {
    const float w = float(level.width), h = float(level.height);
    const __m128 scale = _mm_set1_ps(1 / 255.0f);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 fx = Bounded(_mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(w)), half));
    const __m128 fy = Bounded(_mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(h)), half));
    const __m128 x0f = Floor(fx), y0f = Floor(fy);
    const __m128 ax = _mm_sub_ps(fx, x0f), ay = _mm_sub_ps(fy, y0f);
    const __m128i x0 = _mm_cvttps_epi32(x0f), y0 = _mm_cvttps_epi32(y0f);
    const __m128i oneInt = _mm_set1_epi32(1);
    Taps k;
    k.xa = Address(x0, level.width, t.addressU);
    k.xb = Address(_mm_add_epi32(x0, oneInt), level.width, t.addressU);
    k.ya = Address(y0, level.height, t.addressV);
    k.yb = Address(_mm_add_epi32(y0, oneInt), level.height, t.addressV);
    const __m128 bx = _mm_sub_ps(one, ax), by = _mm_sub_ps(one, ay);
    k.w00 = _mm_mul_ps(_mm_mul_ps(bx, by), scale);
    k.w01 = _mm_mul_ps(_mm_mul_ps(ax, by), scale);
    k.w10 = _mm_mul_ps(_mm_mul_ps(bx, ay), scale);
    k.w11 = _mm_mul_ps(_mm_mul_ps(ax, ay), scale);
    return k;
}

// Bilinear filtering of a level at taps, as the general sampler weighs texel bytes.
// Taps that name one texel for every pixel (a level one texel wide or high, or points past a clamped
// edge) are fetched once: the same texel, weighed as before.
inline Color4 Weigh(const Level& level, const Taps& k) {
    const bool oneColumn = _mm_movemask_epi8(_mm_cmpeq_epi32(k.xa, k.xb)) == 0xFFFF;
    const bool oneRow = _mm_movemask_epi8(_mm_cmpeq_epi32(k.ya, k.yb)) == 0xFFFF;
    const __m128i p00 = Fetch(level, k.xa, k.ya), p01 = oneColumn ? p00 : Fetch(level, k.xb, k.ya);
    const __m128i p10 = oneRow ? p00 : Fetch(level, k.xa, k.yb);
    const __m128i p11 = oneRow ? p01 : oneColumn ? p10 : Fetch(level, k.xb, k.yb);
    auto weigh = [&](int shift) {
        __m128 s = _mm_add_ps(_mm_mul_ps(Channel(p00, shift), k.w00), _mm_mul_ps(Channel(p01, shift), k.w01));
        s = _mm_add_ps(s, _mm_mul_ps(Channel(p10, shift), k.w10));
        return _mm_add_ps(s, _mm_mul_ps(Channel(p11, shift), k.w11));
    };
    return {weigh(16), weigh(8), weigh(0), weigh(24)};
}

// Point or bilinear sampling of one level, as the general sampler weighs texel bytes.
inline Color4 SampleLevel(const Texture& t, const Level& level, bool linear, __m128 u, __m128 v) {
    const float w = float(level.width), h = float(level.height);
    const __m128 scale = _mm_set1_ps(1 / 255.0f);
    if (!linear) {
        const __m128i x =
            Address(_mm_cvttps_epi32(Floor(Bounded(_mm_mul_ps(u, _mm_set1_ps(w))))), level.width, t.addressU);
        const __m128i y = Address(_mm_cvttps_epi32(Floor(Bounded(_mm_mul_ps(v, _mm_set1_ps(h))))),
                                  level.height, t.addressV);
        const __m128i p = Fetch(level, x, y);
        return {_mm_mul_ps(Channel(p, 16), scale), _mm_mul_ps(Channel(p, 8), scale),
                _mm_mul_ps(Channel(p, 0), scale), _mm_mul_ps(Channel(p, 24), scale)};
    }
    return Weigh(level, TapsOf(t, level, u, v));
}

// The level of detail of the quad's footprint, as the general sampler takes it.
inline float Held(float v) {
    return __builtin_fabsf(v) < 1e12f ? v : v == v ? (v > 0 ? 1e12f : -1e12f) : 0.0f;
}

inline float LodOf(const Texture& t, float dudx, float dvdx, float dudy, float dvdy) {
    const float ax = Held(dudx) * t.width, bx = Held(dvdx) * t.height;
    const float ay = Held(dudy) * t.width, by = Held(dvdy) * t.height;
    const float x2 = ax * ax + bx * bx, y2 = ay * ay + by * by;
    const float rho2 = x2 < y2 ? y2 : x2;
    if (!(rho2 > 0))
        return -__builtin_inff();
    int exponent;
    float mantissa;
    uint32_t bits;
    __builtin_memcpy(&bits, &rho2, 4);
    const uint32_t biased = bits >> 23 & 255;
    if (biased != 0 && biased != 255) {
        // frexp of a normal number: the exponent field moved to 2^-1.
        exponent = int(biased) - 126;
        bits = (bits & 0x807FFFFFu) | 126u << 23;
        __builtin_memcpy(&mantissa, &bits, 4);
    } else {
        mantissa = __builtin_frexpf(rho2, &exponent);
    }
    return 0.5f * (float(exponent - 1) + (2 * mantissa - 1));
}

// The levels a footprint samples, as the general sampler chooses them: the magnification filter at
// the top level up to level 0, else the minification filter on the nearest level or between the two
// nearest (`second` -1 = none), weighed by `f`.
struct Plan {
    uint32_t first;
    int32_t second;
    float f;
    bool linear;
};

inline Plan PlanOf(const Texture& t, float lod) {
    const uint32_t last = t.levelCount - 1;
    const uint32_t top = t.maxLevel < last ? t.maxLevel : last;
    const bool magnify = !(lod > 0);
    const bool linear = (magnify ? t.magFilter : t.minFilter) >= kFilterLinear;
    if (magnify || t.mipFilter == 0 || top == last)
        return {top, -1, 0, linear};
    const float l = lod < float(top) ? float(top) : float(last) < lod ? float(last) : lod;
    if (t.mipFilter == kFilterPoint) {
        uint32_t level = 0;
        if (!(l <= 0.5f)) {
            level = uint32_t(__builtin_ceilf(l + 0.5f)) - 1;
            level = level < last ? level : last;
        }
        return {level > top ? level : top, -1, 0, linear};
    }
    const uint32_t l0 = uint32_t(l);
    const float f = l - float(l0);
    return {l0, f > 0 && l0 < last ? int32_t(l0 + 1) : -1, f, linear};
}

inline Color4 SampleAs(const Texture& t, const Plan& plan, __m128 u, __m128 v);

inline Color4 Sample(const Texture& t, __m128 u, __m128 v, float lod) {
    if (!t.fast) {
        alignas(16) float us[4], vs[4], c[4][4];
        _mm_store_ps(us, u);
        _mm_store_ps(vs, v);
        for (int p = 0; p < 4; ++p)
            t.sample(t.context, us[p], vs[p], lod, c[p]);
        return {
            _mm_setr_ps(c[0][0], c[1][0], c[2][0], c[3][0]), _mm_setr_ps(c[0][1], c[1][1], c[2][1], c[3][1]),
            _mm_setr_ps(c[0][2], c[1][2], c[2][2], c[3][2]), _mm_setr_ps(c[0][3], c[1][3], c[2][3], c[3][3])};
    }
    return SampleAs(t, PlanOf(t, lod), u, v);
}

inline Color4 SampleAs(const Texture& t, const Plan& plan, __m128 u, __m128 v) {
    Color4 c = SampleLevel(t, t.levels[plan.first], plan.linear, u, v);
    if (plan.second >= 0) {
        const Color4 d = SampleLevel(t, t.levels[plan.second], plan.linear, u, v);
        const __m128 fv = _mm_set1_ps(plan.f);
        c.r = _mm_add_ps(c.r, _mm_mul_ps(_mm_sub_ps(d.r, c.r), fv));
        c.g = _mm_add_ps(c.g, _mm_mul_ps(_mm_sub_ps(d.g, c.g), fv));
        c.b = _mm_add_ps(c.b, _mm_mul_ps(_mm_sub_ps(d.b, c.b), fv));
        c.a = _mm_add_ps(c.a, _mm_mul_ps(_mm_sub_ps(d.a, c.a), fv));
    }
    return c;
}

inline uint32_t QuantizeDepth(float z) {
    z = z < 0.0f ? 0.0f : 1.0f < z ? 1.0f : z;
    return uint32_t(double(z) * 16777215.0 + 0.5);
}

// D3DCMP_*; the values are below 2^24, so comparing them as integers is comparing them as floats.
inline bool DepthPasses(uint32_t func, uint32_t value, uint32_t stored) {
    switch (func) {
    case 1:
        return false;
    case 2:
        return value < stored;
    case 3:
        return value == stored;
    case 4:
        return value <= stored;
    case 5:
        return value > stored;
    case 6:
        return value != stored;
    case 7:
        return value >= stored;
    default:
        return true;
    }
}

// Values to 0 to 255 with rounding; not a number reads as 0. maxps answers its second operand
// where either is not a number, so the order of the operands holds that rule.
inline __m128i Unorm(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Held to 0 to 1, keeping not a number (and -0) as it is: maxps(0, v) is 0 > v ? 0 : v.
inline __m128 Saturate(__m128 v) {
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}

inline __m128 Interpolate(__m128 b0, __m128 b1, __m128 b2, float a, float b, float c) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, _mm_set1_ps(a)), _mm_mul_ps(b1, _mm_set1_ps(b))),
                      _mm_mul_ps(b2, _mm_set1_ps(c)));
}

inline __m128 Interpolate(__m128 b0, __m128 b1, __m128 b2, const __m128 (&k)[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, k[0]), _mm_mul_ps(b1, k[1])), _mm_mul_ps(b2, k[2]));
}

// A triangle's vertex values broadcast to the lanes once for its spans (vertex 0, 1, 2 each).
#define KORVANEL_QUAD_COEFFICIENTS(Name, V, Broadcast)                                                    \
    struct Name {                                                                                        \
        V z[3], invW[3], uv[2][3], rgba[4][3];                                                           \
        explicit Name(const Triangle& tri) {                                                             \
            for (int k = 0; k < 3; ++k) {                                                                \
                z[k] = Broadcast(tri.z[k]);                                                              \
                invW[k] = Broadcast(tri.invW[k]);                                                        \
                for (int i = 0; i < 2; ++i)                                                              \
                    uv[i][k] = Broadcast(tri.uv[k][i]);                                                  \
                for (int i = 0; i < 4; ++i)                                                              \
                    rgba[i][k] = Broadcast(tri.rgba[k][i]);                                              \
            }                                                                                            \
        }                                                                                                \
    }

KORVANEL_QUAD_COEFFICIENTS(Coefficients4, __m128, _mm_set1_ps);

inline float Lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

// Depth values in the buffer's units, as the general path quantizes them (not a number reads as 0).
inline __m128i QuantizeDepth(__m128 z) {
    // -0 becomes +0 here, which quantizes alike.
    z = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128d scale = _mm_set1_pd(16777215.0), half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(z), scale), half));
    const __m128i high =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(z, z)), scale), half));
    return _mm_unpacklo_epi64(low, high);
}

// D3DCMP_* of 24-bit values, lane by lane (all ones where the test passes).
inline __m128i DepthPasses(uint32_t func, __m128i value, __m128i stored) {
    const __m128i ones = _mm_set1_epi32(-1);
    switch (func) {
    case 1:
        return _mm_setzero_si128();
    case 2:
        return _mm_cmplt_epi32(value, stored);
    case 3:
        return _mm_cmpeq_epi32(value, stored);
    case 4:
        return _mm_xor_si128(_mm_cmpgt_epi32(value, stored), ones);
    case 5:
        return _mm_cmpgt_epi32(value, stored);
    case 6:
        return _mm_xor_si128(_mm_cmpeq_epi32(value, stored), ones);
    case 7:
        return _mm_xor_si128(_mm_cmplt_epi32(value, stored), ones);
    default:
        return ones;
    }
}

// The four 32-bit values of a quad in a buffer: the two rows' pairs, or lane by lane for lanes in
// `lanes` when the quad reaches past the triangle's pixels (and perhaps past the buffer).
inline __m128i LoadQuad(const uint8_t* at, int32_t pitch, bool whole, unsigned lanes) {
    if (whole)
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + pitch)));
    alignas(16) int32_t v[4] = {};
    for (int p = 0; p < 4; ++p)
        if (lanes & (1u << p))
            __builtin_memcpy(&v[p], at + (p >> 1) * pitch + (p & 1) * 4, 4);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

inline void StoreQuad(uint8_t* at, int32_t pitch, bool whole, unsigned lanes, __m128i value, __m128i old) {
    if (whole) {
        alignas(16) int32_t mask[4];
        for (int p = 0; p < 4; ++p)
            mask[p] = lanes & (1u << p) ? -1 : 0;
        value = SelectInt(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)), value, old);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + pitch), _mm_unpackhi_epi64(value, value));
        return;
    }
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), value);
    for (int p = 0; p < 4; ++p)
        if (lanes & (1u << p))
            __builtin_memcpy(at + (p >> 1) * pitch + (p & 1) * 4, &v[p], 4);
}

// D16 depth as the general path quantizes it, in single precision (not a number reads as 0).
inline __m128i QuantizeDepth16(__m128 z) {
    z = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
}

inline __m128i LoadQuad16(const uint8_t* at, int32_t pitch, unsigned lanes) {
    alignas(16) int32_t v[4] = {};
    for (int p = 0; p < 4; ++p)
        if (lanes & (1u << p)) {
            uint16_t value;
            __builtin_memcpy(&value, at + (p >> 1) * pitch + (p & 1) * 2, 2);
            v[p] = value;
        }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

inline void StoreQuad16(uint8_t* at, int32_t pitch, unsigned lanes, __m128i value) {
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), value);
    for (int p = 0; p < 4; ++p)
        if (lanes & (1u << p)) {
            const uint16_t low = uint16_t(v[p]);
            __builtin_memcpy(at + (p >> 1) * pitch + (p & 1) * 2, &low, 2);
        }
}

inline unsigned MaskOf(__m128i lanes) {
    return unsigned(_mm_movemask_ps(_mm_castsi128_ps(lanes)));
}

// Shades, tests and writes the pixels of one quad in `covered` (bit p for pixel p: x + (p & 1),
// y + (p >> 1)); b0 and b1 are the pixels' weights of the first two vertices. `whole`: all four
// pixels lie within the triangle's pixel bounds, so all four can be read and written back.
// `fixed`: the levels every quad of the draw samples, null when they depend on the footprint.
inline void DrawQuad(const Draw& d, const Triangle& tri, int32_t x, int32_t y, unsigned covered, bool whole,
                     __m128 b0, __m128 b1, const Plan* fixed) {
    const __m128 b2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), b0), b1);
    // Depth test first: the built-in programs write no depth.
    __m128i depthValue = _mm_setzero_si128(), depthOld = _mm_setzero_si128();
    uint8_t* depthAt = nullptr;
    if (d.depth && d.depth16) {
        depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 2;
        depthValue = QuantizeDepth16(Interpolate(b0, b1, b2, tri.z[0], tri.z[1], tri.z[2]));
        depthOld = LoadQuad16(depthAt, d.depthPitch, covered);
        covered &= MaskOf(DepthPasses(d.depthFunc, depthValue, depthOld));
        if (!covered)
            return;
    } else if (d.depth) {
        depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 4;
        depthValue = QuantizeDepth(Interpolate(b0, b1, b2, tri.z[0], tri.z[1], tri.z[2]));
        depthOld = LoadQuad(depthAt, d.depthPitch, whole, covered);
        covered &= MaskOf(DepthPasses(d.depthFunc, depthValue, _mm_srli_epi32(depthOld, 8)));
        if (!covered)
            return;
    }
    const __m128 invW = Interpolate(b0, b1, b2, tri.invW[0], tri.invW[1], tri.invW[2]);
    const __m128 correct =
        _mm_and_ps(_mm_cmpgt_ps(invW, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), invW));
    auto varying = [&](const float a, const float b, const float c) {
        return _mm_mul_ps(Interpolate(b0, b1, b2, a, b, c), correct);
    };
    Color4 c;
    if (d.shader == kShadeConstant) {
        c = {_mm_set1_ps(d.constant[0]), _mm_set1_ps(d.constant[1]), _mm_set1_ps(d.constant[2]),
             _mm_set1_ps(d.constant[3])};
    } else if (d.shader == kShadeColor) {
        c = {varying(tri.rgba[0][0], tri.rgba[1][0], tri.rgba[2][0]),
             varying(tri.rgba[0][1], tri.rgba[1][1], tri.rgba[2][1]),
             varying(tri.rgba[0][2], tri.rgba[1][2], tri.rgba[2][2]),
             varying(tri.rgba[0][3], tri.rgba[1][3], tri.rgba[2][3])};
    } else {
        const __m128 u = varying(tri.uv[0][0], tri.uv[1][0], tri.uv[2][0]);
        const __m128 v = varying(tri.uv[0][1], tri.uv[1][1], tri.uv[2][1]);
        if (fixed) {
            c = SampleAs(d.texture, *fixed, u, v);
        } else {
            // Across the quad: pixel 1 minus pixel 0, and pixel 2 minus pixel 0.
            const __m128 du = _mm_sub_ps(u, _mm_shuffle_ps(u, u, 0)), dv = _mm_sub_ps(v, _mm_shuffle_ps(v, v, 0));
            const float lod =
                LodOf(d.texture, _mm_cvtss_f32(_mm_shuffle_ps(du, du, 1)),
                      _mm_cvtss_f32(_mm_shuffle_ps(dv, dv, 1)), _mm_cvtss_f32(_mm_shuffle_ps(du, du, 2)),
                      _mm_cvtss_f32(_mm_shuffle_ps(dv, dv, 2))) +
                d.texture.lodBias;
            c = Sample(d.texture, u, v, lod);
        }
        if (d.shader == kShadeTextureColor) {
            c.r = _mm_mul_ps(c.r, varying(tri.rgba[0][0], tri.rgba[1][0], tri.rgba[2][0]));
            c.g = _mm_mul_ps(c.g, varying(tri.rgba[0][1], tri.rgba[1][1], tri.rgba[2][1]));
            c.b = _mm_mul_ps(c.b, varying(tri.rgba[0][2], tri.rgba[1][2], tri.rgba[2][2]));
            c.a = _mm_mul_ps(c.a, varying(tri.rgba[0][3], tri.rgba[1][3], tri.rgba[2][3]));
        }
    }
    uint8_t* colorAt = d.color + int64_t(y) * d.colorPitch + int64_t(x) * 4;
    const __m128i old = LoadQuad(colorAt, d.colorPitch, whole, covered);
    if (d.blendAlpha) {
        const __m128 scale = _mm_set1_ps(1 / 255.0f), one = _mm_set1_ps(1.0f);
        const __m128 dr = _mm_mul_ps(Channel(old, 16), scale), dg = _mm_mul_ps(Channel(old, 8), scale);
        const __m128 db = _mm_mul_ps(Channel(old, 0), scale);
        const __m128 da = d.alphaOut ? _mm_mul_ps(Channel(old, 24), scale) : one;
        c.r = Saturate(c.r);
        c.g = Saturate(c.g);
        c.b = Saturate(c.b);
        c.a = Saturate(c.a);
        const __m128 a = c.a, inverse = _mm_sub_ps(one, c.a);
        c.r = _mm_add_ps(_mm_mul_ps(c.r, a), _mm_mul_ps(dr, inverse));
        c.g = _mm_add_ps(_mm_mul_ps(c.g, a), _mm_mul_ps(dg, inverse));
        c.b = _mm_add_ps(_mm_mul_ps(c.b, a), _mm_mul_ps(db, inverse));
        c.a = _mm_add_ps(_mm_mul_ps(c.a, a), _mm_mul_ps(da, inverse));
    }
    const __m128i alpha = d.alphaOut ? _mm_slli_epi32(Unorm(c.a), 24) : _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i out = _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(Unorm(c.r), 16)),
                                     _mm_or_si128(_mm_slli_epi32(Unorm(c.g), 8), Unorm(c.b)));
    if (d.depth && d.depthWrite && d.depth16) {
        StoreQuad16(depthAt, d.depthPitch, covered, depthValue);
    } else if (d.depth && d.depthWrite) {
        const __m128i value =
            _mm_or_si128(_mm_slli_epi32(depthValue, 8), _mm_and_si128(depthOld, _mm_set1_epi32(255)));
        StoreQuad(depthAt, d.depthPitch, whole, covered, value, depthOld);
    }
    StoreQuad(colorAt, d.colorPitch, whole, covered, out, old);
}

// Whole, fully covered quads as DrawQuad draws them with a 24-bit depth buffer, for the draw's shader
// S and blending, in the two passes of DrawFront8 and DrawBack8.
struct Front4 {
    __m128 b0, b1, correct, u, v;
    __m128i live, depthValue, depthOld;
};

template <Shader S>
inline void DrawFront4(const Draw& d, const Coefficients4& k, int32_t x, int32_t y, __m128 b0, __m128 b1,
                       Front4& f) {
    const __m128 b2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), b0), b1);
    f.b0 = b0;
    f.b1 = b1;
    f.live = _mm_set1_epi32(-1);
    if (d.depth) {
        const uint8_t* depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 4;
        f.depthValue = QuantizeDepth(Interpolate(b0, b1, b2, k.z));
        f.depthOld = LoadQuad(depthAt, d.depthPitch, true, 0xF);
        f.live = DepthPasses(d.depthFunc, f.depthValue, _mm_srli_epi32(f.depthOld, 8));
    }
    if constexpr (S != kShadeConstant) {
        const __m128 invW = Interpolate(b0, b1, b2, k.invW);
        f.correct = _mm_and_ps(_mm_cmpgt_ps(invW, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), invW));
        if constexpr (S == kShadeTexture || S == kShadeTextureColor) {
            f.u = _mm_mul_ps(Interpolate(b0, b1, b2, k.uv[0]), f.correct);
            f.v = _mm_mul_ps(Interpolate(b0, b1, b2, k.uv[1]), f.correct);
        }
    }
}

template <Shader S, bool Blend>
inline void DrawBack4(const Draw& d, const Coefficients4& k, const Plan* fixed, int32_t x, int32_t y,
                      const Front4& f) {
    if (MaskOf(f.live) == 0)
        return;
    const __m128 b0 = f.b0, b1 = f.b1, b2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), b0), b1);
    auto varying = [&](const __m128 (&v)[3]) { return _mm_mul_ps(Interpolate(b0, b1, b2, v), f.correct); };
    Color4 c;
    if constexpr (S == kShadeConstant) {
        c = {_mm_set1_ps(d.constant[0]), _mm_set1_ps(d.constant[1]), _mm_set1_ps(d.constant[2]),
             _mm_set1_ps(d.constant[3])};
    } else if constexpr (S == kShadeColor) {
        c = {varying(k.rgba[0]), varying(k.rgba[1]), varying(k.rgba[2]), varying(k.rgba[3])};
    } else {
        if (fixed) {
            c = SampleAs(d.texture, *fixed, f.u, f.v);
        } else {
            const __m128 du = _mm_sub_ps(f.u, _mm_shuffle_ps(f.u, f.u, 0));
            const __m128 dv = _mm_sub_ps(f.v, _mm_shuffle_ps(f.v, f.v, 0));
            const float lod =
                LodOf(d.texture, Lane(du, 1), Lane(dv, 1), Lane(du, 2), Lane(dv, 2)) + d.texture.lodBias;
            c = Sample(d.texture, f.u, f.v, lod);
        }
        if constexpr (S == kShadeTextureColor) {
            c.r = _mm_mul_ps(c.r, varying(k.rgba[0]));
            c.g = _mm_mul_ps(c.g, varying(k.rgba[1]));
            c.b = _mm_mul_ps(c.b, varying(k.rgba[2]));
            c.a = _mm_mul_ps(c.a, varying(k.rgba[3]));
        }
    }
    uint8_t* colorAt = d.color + int64_t(y) * d.colorPitch + int64_t(x) * 4;
    const __m128i old = LoadQuad(colorAt, d.colorPitch, true, 0xF);
    if constexpr (Blend) {
        const __m128 scale = _mm_set1_ps(1 / 255.0f), one = _mm_set1_ps(1.0f);
        const __m128 dr = _mm_mul_ps(Channel(old, 16), scale), dg = _mm_mul_ps(Channel(old, 8), scale);
        const __m128 db = _mm_mul_ps(Channel(old, 0), scale);
        const __m128 da = d.alphaOut ? _mm_mul_ps(Channel(old, 24), scale) : one;
        c.r = Saturate(c.r);
        c.g = Saturate(c.g);
        c.b = Saturate(c.b);
        c.a = Saturate(c.a);
        const __m128 a = c.a, inverse = _mm_sub_ps(one, c.a);
        c.r = _mm_add_ps(_mm_mul_ps(c.r, a), _mm_mul_ps(dr, inverse));
        c.g = _mm_add_ps(_mm_mul_ps(c.g, a), _mm_mul_ps(dg, inverse));
        c.b = _mm_add_ps(_mm_mul_ps(c.b, a), _mm_mul_ps(db, inverse));
        c.a = _mm_add_ps(_mm_mul_ps(c.a, a), _mm_mul_ps(da, inverse));
    }
    const __m128i alpha = d.alphaOut ? _mm_slli_epi32(Unorm(c.a), 24) : _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i out = _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(Unorm(c.r), 16)),
                                     _mm_or_si128(_mm_slli_epi32(Unorm(c.g), 8), Unorm(c.b)));
    auto store = [](uint8_t* at, int32_t pitch, __m128i value) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + pitch), _mm_unpackhi_epi64(value, value));
    };
    if (d.depth && d.depthWrite) {
        uint8_t* depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 4;
        const __m128i value =
            _mm_or_si128(_mm_slli_epi32(f.depthValue, 8), _mm_and_si128(f.depthOld, _mm_set1_epi32(255)));
        store(depthAt, d.depthPitch, SelectInt(f.live, value, f.depthOld));
    }
    store(colorAt, d.colorPitch, SelectInt(f.live, out, old));
}

// The quads from `first` to `last` (x of their left pixels) of the quad row at y, all whole and fully
// covered, with the edge functions at `first`.
template <Shader S, bool Blend>
void DrawSpan4(const Draw& d, const Triangle& tri, const Plan* fixed, int32_t first, int32_t last, int32_t y,
               const int64_t at[3]) {
    const __m128d invArea = _mm_set1_pd(tri.invArea);
    // Edges 1 and 2 at the quad's lanes (0, 1) and (2, 3), exact in double while below 2^53.
    auto lanes = [&](int i, int row) {
        const int64_t base = at[i] + row * tri.ey[i];
        return _mm_setr_pd(double(base), double(base + tri.ex[i]));
    };
    __m128d e1[2] = {lanes(1, 0), lanes(1, 1)}, e2[2] = {lanes(2, 0), lanes(2, 1)};
    const __m128d step1 = _mm_set1_pd(double(2 * tri.ex[1])), step2 = _mm_set1_pd(double(2 * tri.ex[2]));
    const Coefficients4 k(tri);
    constexpr int kChunk = 8; // quads per pass
    Front4 fronts[kChunk];
    for (int32_t x = first; x <= last;) {
        const int quads = (last - x) / 2 + 1 < kChunk ? (last - x) / 2 + 1 : kChunk;
        for (int q = 0; q < quads; ++q) {
            const __m128 b0 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(e1[0], invArea)),
                                            _mm_cvtpd_ps(_mm_mul_pd(e1[1], invArea)));
            const __m128 b1 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(e2[0], invArea)),
                                            _mm_cvtpd_ps(_mm_mul_pd(e2[1], invArea)));
            DrawFront4<S>(d, k, x + 2 * q, y, b0, b1, fronts[q]);
            for (int r = 0; r < 2; ++r) {
                e1[r] = _mm_add_pd(e1[r], step1);
                e2[r] = _mm_add_pd(e2[r], step2);
            }
        }
        for (int q = 0; q < quads; ++q)
            DrawBack4<S, Blend>(d, k, fixed, x + 2 * q, y, fronts[q]);
        x += 2 * quads;
    }
}

using SpanLoop = void (*)(const Draw&, const Triangle&, const Plan*, int32_t, int32_t, int32_t, const int64_t[3]);

// The span loop of a draw's shader and blending (eight pixels at a time with AVX2); null where the
// depth buffer is 16-bit.
template <template <Shader, bool> class Loops>
inline SpanLoop SpanLoopOf(const Draw& d) {
    if (d.depth16)
        return nullptr;
    auto pick = [&]<Shader S>() -> SpanLoop {
        return d.blendAlpha ? Loops<S, true>::Run : Loops<S, false>::Run;
    };
    switch (d.shader) {
    case kShadeColor: return pick.template operator()<kShadeColor>();
    case kShadeTexture: return pick.template operator()<kShadeTexture>();
    case kShadeTextureColor: return pick.template operator()<kShadeTextureColor>();
    default: return pick.template operator()<kShadeConstant>();
    }
}

template <Shader S, bool Blend>
struct Span4Loops {
    static void Run(const Draw& d, const Triangle& tri, const Plan* fixed, int32_t first, int32_t last, int32_t y,
                    const int64_t at[3]) {
        DrawSpan4<S, Blend>(d, tri, fixed, first, last, y, at);
    }
};

#ifdef __AVX2__
// Two quads side by side (x to x + 3, y and y + 1), eight pixels at a time: lanes 0 to 3 are the
// left quad's pixels in the order of DrawQuad, lanes 4 to 7 the right one's. The operations are those
// of the four-pixel loop, lane for lane.
struct Color8 {
    __m256 r, g, b, a;
};

inline __m256 Join(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
inline __m128 Low(__m256 v) {
    return _mm256_castps256_ps128(v);
}
inline __m128 High(__m256 v) {
    return _mm256_extractf128_ps(v, 1);
}

inline __m256 Bounded8(__m256 v) {
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1e7f)), _mm256_set1_ps(1e7f));
}

inline __m256i Address8(__m256i i, int32_t size, uint32_t mode) {
    if (mode == kAddressWrap)
        return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
}

inline __m256i Fetch8(const Level& level, __m256i x, __m256i y) {
    const __m256i offset =
        _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(level.pitch)), _mm256_slli_epi32(x, 2));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(level.bytes), offset, 1);
}

inline __m256 Channel8(__m256i texels, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, shift), _mm256_set1_epi32(255)));
}

[[gnu::always_inline]] inline Color8 SampleLevel8(const Texture& t, const Level& level, bool linear, __m256 u,
                                                __m256 v) {
    const float w = float(level.width), h = float(level.height);
    const __m256 scale = _mm256_set1_ps(1 / 255.0f);
    if (!linear) {
        const __m256i x =
            Address8(_mm256_cvttps_epi32(_mm256_floor_ps(Bounded8(_mm256_mul_ps(u, _mm256_set1_ps(w))))),
                     level.width, t.addressU);
        const __m256i y =
            Address8(_mm256_cvttps_epi32(_mm256_floor_ps(Bounded8(_mm256_mul_ps(v, _mm256_set1_ps(h))))),
                     level.height, t.addressV);
        const __m256i p = Fetch8(level, x, y);
        return {_mm256_mul_ps(Channel8(p, 16), scale), _mm256_mul_ps(Channel8(p, 8), scale),
                _mm256_mul_ps(Channel8(p, 0), scale), _mm256_mul_ps(Channel8(p, 24), scale)};
    }
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 fx = Bounded8(_mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(w)), half));
    const __m256 fy = Bounded8(_mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(h)), half));
    const __m256 x0f = _mm256_floor_ps(fx), y0f = _mm256_floor_ps(fy);
    const __m256 ax = _mm256_sub_ps(fx, x0f), ay = _mm256_sub_ps(fy, y0f);
    const __m256i x0 = _mm256_cvttps_epi32(x0f), y0 = _mm256_cvttps_epi32(y0f);
    const __m256i oneInt = _mm256_set1_epi32(1);
    const __m256i xa = Address8(x0, level.width, t.addressU),
                  xb = Address8(_mm256_add_epi32(x0, oneInt), level.width, t.addressU);
    const __m256i ya = Address8(y0, level.height, t.addressV),
                  yb = Address8(_mm256_add_epi32(y0, oneInt), level.height, t.addressV);
    const __m256 bx = _mm256_sub_ps(one, ax), by = _mm256_sub_ps(one, ay);
    const __m256 w00 = _mm256_mul_ps(_mm256_mul_ps(bx, by), scale),
                 w01 = _mm256_mul_ps(_mm256_mul_ps(ax, by), scale);
    const __m256 w10 = _mm256_mul_ps(_mm256_mul_ps(bx, ay), scale),
                 w11 = _mm256_mul_ps(_mm256_mul_ps(ax, ay), scale);
    const bool oneColumn = _mm256_movemask_epi8(_mm256_cmpeq_epi32(xa, xb)) == -1;
    const bool oneRow = _mm256_movemask_epi8(_mm256_cmpeq_epi32(ya, yb)) == -1;
    const __m256i p00 = Fetch8(level, xa, ya), p01 = oneColumn ? p00 : Fetch8(level, xb, ya);
    const __m256i p10 = oneRow ? p00 : Fetch8(level, xa, yb);
    const __m256i p11 = oneRow ? p01 : oneColumn ? p10 : Fetch8(level, xb, yb);
    auto weigh = [&](int shift) {
        __m256 s =
            _mm256_add_ps(_mm256_mul_ps(Channel8(p00, shift), w00), _mm256_mul_ps(Channel8(p01, shift), w01));
        s = _mm256_add_ps(s, _mm256_mul_ps(Channel8(p10, shift), w10));
        return _mm256_add_ps(s, _mm256_mul_ps(Channel8(p11, shift), w11));
    };
    return {weigh(16), weigh(8), weigh(0), weigh(24)};
}

// Eight pixels with the level of detail of each quad; both quads must choose the same levels to be
// sampled together, else each is sampled on its own.
inline Color8 Sample8(const Texture& t, __m256 u, __m256 v, float lodLeft, float lodRight) {
    const Plan left = t.fast ? PlanOf(t, lodLeft) : Plan{}, right = t.fast ? PlanOf(t, lodRight) : Plan{};
    if (!t.fast || left.first != right.first || left.second != right.second || left.linear != right.linear) {
        const Color4 a = Sample(t, Low(u), Low(v), lodLeft), b = Sample(t, High(u), High(v), lodRight);
        return {Join(a.r, b.r), Join(a.g, b.g), Join(a.b, b.b), Join(a.a, b.a)};
    }
    Color8 c = SampleLevel8(t, t.levels[left.first], left.linear, u, v);
    if (left.second >= 0) {
        const Color8 d = SampleLevel8(t, t.levels[left.second], left.linear, u, v);
        const __m256 f = Join(_mm_set1_ps(left.f), _mm_set1_ps(right.f));
        c.r = _mm256_add_ps(c.r, _mm256_mul_ps(_mm256_sub_ps(d.r, c.r), f));
        c.g = _mm256_add_ps(c.g, _mm256_mul_ps(_mm256_sub_ps(d.g, c.g), f));
        c.b = _mm256_add_ps(c.b, _mm256_mul_ps(_mm256_sub_ps(d.b, c.b), f));
        c.a = _mm256_add_ps(c.a, _mm256_mul_ps(_mm256_sub_ps(d.a, c.a), f));
    }
    return c;
}

inline __m256i QuantizeDepth8(__m256 z) {
    z = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256d scale = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5);
    const __m128i low =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(Low(z)), scale), half));
    const __m128i high =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(High(z)), scale), half));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

inline __m256i DepthPasses8(uint32_t func, __m256i value, __m256i stored) {
    const __m256i ones = _mm256_set1_epi32(-1);
    switch (func) {
    case 1:
        return _mm256_setzero_si256();
    case 2:
        return _mm256_cmpgt_epi32(stored, value);
    case 3:
        return _mm256_cmpeq_epi32(value, stored);
    case 4:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(value, stored), ones);
    case 5:
        return _mm256_cmpgt_epi32(value, stored);
    case 6:
        return _mm256_xor_si256(_mm256_cmpeq_epi32(value, stored), ones);
    case 7:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(stored, value), ones);
    default:
        return ones;
    }
}

inline __m256i Unorm8(__m256 v) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

inline __m256 Saturate8(__m256 v) {
    return _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
}

inline __m256 Interpolate8(__m256 b0, __m256 b1, __m256 b2, const __m256 (&k)[3]) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, k[0]), _mm256_mul_ps(b1, k[1])), _mm256_mul_ps(b2, k[2]));
}

KORVANEL_QUAD_COEFFICIENTS(Coefficients8, __m256, _mm256_set1_ps);


// Back and forth between lanes by rows (x to x + 3 of row y, then of row y + 1) and lanes by quads
// (the left quad's pixels in the order of DrawQuad, then the right one's): the same swap both ways.
inline __m256i RowQuadSwap() {
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

// Sampling where each quad's footprint chooses its levels: the lanes go by quads for the differences
// across each quad.
[[gnu::noinline]] Color8 SampleRow8ByFootprint(const Texture& t, __m256 u, __m256 v) {
    const __m256i swap = RowQuadSwap();
    u = _mm256_permutevar8x32_ps(u, swap);
    v = _mm256_permutevar8x32_ps(v, swap);
    alignas(32) float du[8], dv[8];
    _mm256_store_ps(du, _mm256_sub_ps(u, _mm256_shuffle_ps(u, u, 0)));
    _mm256_store_ps(dv, _mm256_sub_ps(v, _mm256_shuffle_ps(v, v, 0)));
    const float lodLeft = LodOf(t, du[1], dv[1], du[2], dv[2]) + t.lodBias;
    const float lodRight = LodOf(t, du[5], dv[5], du[6], dv[6]) + t.lodBias;
    Color8 c = Sample8(t, u, v, lodLeft, lodRight);
    return {_mm256_permutevar8x32_ps(c.r, swap), _mm256_permutevar8x32_ps(c.g, swap),
            _mm256_permutevar8x32_ps(c.b, swap), _mm256_permutevar8x32_ps(c.a, swap)};
}

// One level (`fixed->second` < 0, as where the plan is fixed) or two.
[[gnu::always_inline]] inline Color8 SampleRow8(const Texture& t, const Plan* fixed, __m256 u, __m256 v) {
    if (!fixed)
        return SampleRow8ByFootprint(t, u, v);
    Color8 c = SampleLevel8(t, t.levels[fixed->first], fixed->linear, u, v);
    if (fixed->second >= 0) {
        const Color8 d = SampleLevel8(t, t.levels[fixed->second], fixed->linear, u, v);
        const __m256 f = _mm256_set1_ps(fixed->f);
        c.r = _mm256_add_ps(c.r, _mm256_mul_ps(_mm256_sub_ps(d.r, c.r), f));
        c.g = _mm256_add_ps(c.g, _mm256_mul_ps(_mm256_sub_ps(d.g, c.g), f));
        c.b = _mm256_add_ps(c.b, _mm256_mul_ps(_mm256_sub_ps(d.b, c.b), f));
        c.a = _mm256_add_ps(c.a, _mm256_mul_ps(_mm256_sub_ps(d.a, c.a), f));
    }
    return c;
}

// The eight 32-bit values of two rows of four.
inline __m256i LoadRows(const uint8_t* at, int32_t pitch) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + pitch)), 1);
}

inline void StoreRows(uint8_t* at, int32_t pitch, __m256i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + pitch), _mm256_extracti128_si256(value, 1));
}

// Two whole, fully covered quads side by side: pixels x to x + 3 of rows y and y + 1, lanes by rows.
// The operations are those of the four-pixel loop, lane for lane. S and Blend are the draw's shader and
// blendAlpha; depth16 is off. A run of such pairs is drawn in two passes, so that each pass's pairs
// are independent of each other and the processor overlaps them: the front (depth test, 1/w and the
// texture coordinates), then the back (texels, colour, blending and the writes).
struct Front8 {
    __m256 b0, b1, correct, u, v;
    __m256i live, depthValue, depthOld;
};

template <Shader S>
inline void DrawFront8(const Draw& d, const Coefficients8& k, int32_t x, int32_t y, __m256 b0, __m256 b1,
                       Front8& f) {
    const __m256 b2 = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), b0), b1);
    f.b0 = b0;
    f.b1 = b1;
    f.live = _mm256_set1_epi32(-1);
    if (d.depth) {
        const uint8_t* depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 4;
        f.depthValue = QuantizeDepth8(Interpolate8(b0, b1, b2, k.z));
        f.depthOld = LoadRows(depthAt, d.depthPitch);
        f.live = DepthPasses8(d.depthFunc, f.depthValue, _mm256_srli_epi32(f.depthOld, 8));
    }
    if constexpr (S != kShadeConstant) {
        const __m256 invW = Interpolate8(b0, b1, b2, k.invW);
        f.correct = _mm256_and_ps(_mm256_cmp_ps(invW, _mm256_setzero_ps(), _CMP_GT_OQ),
                                  _mm256_div_ps(_mm256_set1_ps(1.0f), invW));
        if constexpr (S == kShadeTexture || S == kShadeTextureColor) {
            f.u = _mm256_mul_ps(Interpolate8(b0, b1, b2, k.uv[0]), f.correct);
            f.v = _mm256_mul_ps(Interpolate8(b0, b1, b2, k.uv[1]), f.correct);
        }
    }
}

template <Shader S, bool Blend>
inline void DrawBack8(const Draw& d, const Coefficients8& k, const Plan* fixed, int32_t x, int32_t y,
                      const Front8& f) {
    if (_mm256_testz_si256(f.live, f.live))
        return;
    const __m256 b0 = f.b0, b1 = f.b1, b2 = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), b0), b1);
    auto varying = [&](const __m256 (&v)[3]) { return _mm256_mul_ps(Interpolate8(b0, b1, b2, v), f.correct); };
    Color8 c;
    if constexpr (S == kShadeConstant) {
        c = {_mm256_set1_ps(d.constant[0]), _mm256_set1_ps(d.constant[1]), _mm256_set1_ps(d.constant[2]),
             _mm256_set1_ps(d.constant[3])};
    } else if constexpr (S == kShadeColor) {
        c = {varying(k.rgba[0]), varying(k.rgba[1]), varying(k.rgba[2]), varying(k.rgba[3])};
    } else {
        c = SampleRow8(d.texture, fixed, f.u, f.v);
        if constexpr (S == kShadeTextureColor) {
            c.r = _mm256_mul_ps(c.r, varying(k.rgba[0]));
            c.g = _mm256_mul_ps(c.g, varying(k.rgba[1]));
            c.b = _mm256_mul_ps(c.b, varying(k.rgba[2]));
            c.a = _mm256_mul_ps(c.a, varying(k.rgba[3]));
        }
    }
    uint8_t* colorAt = d.color + int64_t(y) * d.colorPitch + int64_t(x) * 4;
    const __m256i old = LoadRows(colorAt, d.colorPitch);
    if constexpr (Blend) {
        const __m256 scale = _mm256_set1_ps(1 / 255.0f), one = _mm256_set1_ps(1.0f);
        const __m256 dr = _mm256_mul_ps(Channel8(old, 16), scale),
                     dg = _mm256_mul_ps(Channel8(old, 8), scale);
        const __m256 db = _mm256_mul_ps(Channel8(old, 0), scale);
        const __m256 da = d.alphaOut ? _mm256_mul_ps(Channel8(old, 24), scale) : one;
        c.r = Saturate8(c.r);
        c.g = Saturate8(c.g);
        c.b = Saturate8(c.b);
        c.a = Saturate8(c.a);
        const __m256 a = c.a, inverse = _mm256_sub_ps(one, c.a);
        c.r = _mm256_add_ps(_mm256_mul_ps(c.r, a), _mm256_mul_ps(dr, inverse));
        c.g = _mm256_add_ps(_mm256_mul_ps(c.g, a), _mm256_mul_ps(dg, inverse));
        c.b = _mm256_add_ps(_mm256_mul_ps(c.b, a), _mm256_mul_ps(db, inverse));
        c.a = _mm256_add_ps(_mm256_mul_ps(c.a, a), _mm256_mul_ps(da, inverse));
    }
    // Bytes b, g, r, a of each pixel: the packs keep each 128-bit half's four pixels together as
    // b0-3 g0-3 r0-3 a0-3, and the shuffle interleaves them.
    const __m256i alpha = d.alphaOut ? Unorm8(c.a) : _mm256_set1_epi32(255);
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(Unorm8(c.b), Unorm8(c.g)),
                                               _mm256_packus_epi32(Unorm8(c.r), alpha));
    const __m256i order =
        _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6,
                         10, 14, 3, 7, 11, 15);
    const __m256i out = _mm256_shuffle_epi8(packed, order);
    if (d.depth && d.depthWrite) {
        uint8_t* depthAt = d.depth + int64_t(y) * d.depthPitch + int64_t(x) * 4;
        const __m256i value = _mm256_or_si256(_mm256_slli_epi32(f.depthValue, 8),
                                              _mm256_and_si256(f.depthOld, _mm256_set1_epi32(255)));
        StoreRows(depthAt, d.depthPitch, _mm256_blendv_epi8(f.depthOld, value, f.live));
    }
    StoreRows(colorAt, d.colorPitch, _mm256_blendv_epi8(old, out, f.live));
}

// The quads from `first` to `last` (x of their left pixels) of the quad row at y, all whole and fully
// covered, with the edge functions at `first`: eight pixels at a time, a last quad on its own.
template <Shader S, bool Blend>
void DrawSpan8(const Draw& d, const Triangle& tri, const Plan* fixed, int32_t first, int32_t last, int32_t y,
               const int64_t at[3]) {
    const __m256d invArea = _mm256_set1_pd(tri.invArea);
    // Edges 1 and 2 at the lanes (rows of four), exact in double while below 2^53.
    auto lanes = [&](int i, int row) {
        const int64_t base = at[i] + row * tri.ey[i];
        return _mm256_setr_pd(double(base), double(base + tri.ex[i]), double(base + 2 * tri.ex[i]),
                              double(base + 3 * tri.ex[i]));
    };
    __m256d e1[2] = {lanes(1, 0), lanes(1, 1)}, e2[2] = {lanes(2, 0), lanes(2, 1)};
    const __m256d step1 = _mm256_set1_pd(double(4 * tri.ex[1])), step2 = _mm256_set1_pd(double(4 * tri.ex[2]));
    const Coefficients8 k(tri);
    constexpr int kChunk = 8; // pairs per pass
    Front8 fronts[kChunk];
    int32_t x = first;
    while (x + 2 <= last) {
        const int pairs = (last - x + 2) / 4 < kChunk ? (last - x + 2) / 4 : kChunk;
        for (int p = 0; p < pairs; ++p) {
            const __m256 b0 = Join(_mm256_cvtpd_ps(_mm256_mul_pd(e1[0], invArea)),
                                   _mm256_cvtpd_ps(_mm256_mul_pd(e1[1], invArea)));
            const __m256 b1 = Join(_mm256_cvtpd_ps(_mm256_mul_pd(e2[0], invArea)),
                                   _mm256_cvtpd_ps(_mm256_mul_pd(e2[1], invArea)));
            DrawFront8<S>(d, k, x + 4 * p, y, b0, b1, fronts[p]);
            for (int r = 0; r < 2; ++r) {
                e1[r] = _mm256_add_pd(e1[r], step1);
                e2[r] = _mm256_add_pd(e2[r], step2);
            }
        }
        for (int p = 0; p < pairs; ++p)
            DrawBack8<S, Blend>(d, k, fixed, x + 4 * p, y, fronts[p]);
        x += 4 * pairs;
    }
    if (x <= last) {
        // Lanes 0, 1 of each row are the quad's pixels.
        const __m128 b0 = _mm_movelh_ps(_mm256_cvtpd_ps(_mm256_mul_pd(e1[0], invArea)),
                                        _mm256_cvtpd_ps(_mm256_mul_pd(e1[1], invArea)));
        const __m128 b1 = _mm_movelh_ps(_mm256_cvtpd_ps(_mm256_mul_pd(e2[0], invArea)),
                                        _mm256_cvtpd_ps(_mm256_mul_pd(e2[1], invArea)));
        DrawQuad(d, tri, x, y, 0xF, true, b0, b1, fixed);
    }
}

template <Shader S, bool Blend>
struct Span8Loops {
    static void Run(const Draw& d, const Triangle& tri, const Plan* fixed, int32_t first, int32_t last, int32_t y,
                    const int64_t at[3]) {
        DrawSpan8<S, Blend>(d, tri, fixed, first, last, y, at);
    }
};
#endif

#undef KORVANEL_QUAD_COEFFICIENTS

// The weights of the first two vertices at the quad's pixels, double(w) / (2 * area) rounded to
// float as the general path takes them.
inline void WeightsOf(const int64_t w[4][3], double invArea, __m128& b0, __m128& b1) {
    alignas(16) float b0s[4], b1s[4];
    for (int p = 0; p < 4; ++p) {
        b0s[p] = float(double(w[p][1]) * invArea);
        b1s[p] = float(double(w[p][2]) * invArea);
    }
    b0 = _mm_load_ps(b0s);
    b1 = _mm_load_ps(b1s);
}

using span::FloorDiv;
using span::Narrow;

// The quads of the quad row at qy (left pixels x = quadX0 + 2k) that are whole and fully covered:
// k from `lo` to `hi` (none when lo > hi). `at`: the edge functions at (quadX0, qy).
inline void FullSpan(const Triangle& tri, const int64_t at[3], int32_t quadX0, int32_t qy, int64_t& lo, int64_t& hi) {
    lo = (tri.minX - quadX0 + 1) / 2;
    hi = FloorDiv(tri.maxX - 1 - quadX0, 2);
    if (qy < tri.minY || qy + 1 > tri.maxY) {
        hi = lo - 1;
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < 2; ++row) {
            // The edge at pixel quadX0 + j is base + ex * j; both pixels of the quad need it >= 0.
            const int64_t base = at[i] + row * tri.ey[i], ex = tri.ex[i];
            Narrow(base, 2 * ex, lo, hi);
            Narrow(base + ex, 2 * ex, lo, hi);
        }
}

// The quads of the quad row that may hold covered pixels, by the same indices.
inline void ReachedSpan(const Triangle& tri, const int64_t at[3], int32_t quadX0, int64_t& lo, int64_t& hi) {
    lo = 0;
    hi = (tri.maxX - quadX0) / 2;
    span::ReachedQuads(at, tri.ex, tri.ey, lo, hi);
}

inline void DrawTriangleQuads(const Draw& drawIn, const Triangle& triangleIn) {
    // Local copies: the pixel stores cannot alias them, so their fields stay in registers.
    const Draw d = drawIn;
    const Triangle tri = triangleIn;
    const int32_t quadX0 = tri.minX & ~1, quadY0 = tri.minY & ~1;
    // While the edge functions stay below 2^53 they convert to double exactly and so can be
    // stepped in double, two pixels per register.
    double bound = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = __builtin_fabs(double(tri.e0[i])) +
                         __builtin_fabs(double(tri.ex[i])) * (tri.maxX - quadX0 + 4) +
                         __builtin_fabs(double(tri.ey[i])) * (tri.maxY - quadY0 + 4);
        bound = e > bound ? e : bound;
    }
    const bool stepInDouble = bound < 0x1p50;
    // The levels every quad samples where no footprint can change them (one level, and minification
    // filtering as magnification does), so that no quad works out its level of detail.
    Plan plan{};
    const Plan* fixed = nullptr;
    if ((d.shader == kShadeTexture || d.shader == kShadeTextureColor) && d.texture.fast) {
        const Texture& t = d.texture;
        const uint32_t last = t.levelCount - 1, top = t.maxLevel < last ? t.maxLevel : last;
        if ((t.mipFilter == 0 || top == last) && (t.minFilter >= kFilterLinear) == (t.magFilter >= kFilterLinear)) {
            plan = PlanOf(t, 0.0f);
            fixed = &plan;
        }
    }
    const __m128d invArea = _mm_set1_pd(tri.invArea);
    // Pixel offsets of the quad's lanes (0, 1) and (2, 3) for edges 1 and 2.
    const __m128d offset1a = _mm_setr_pd(0, double(tri.ex[1])),
                  offset1b = _mm_setr_pd(double(tri.ey[1]), double(tri.ey[1] + tri.ex[1]));
    const __m128d offset2a = _mm_setr_pd(0, double(tri.ex[2])),
                  offset2b = _mm_setr_pd(double(tri.ey[2]), double(tri.ey[2] + tri.ex[2]));
#ifdef __AVX2__
    const SpanLoop spanLoop = stepInDouble ? SpanLoopOf<Span8Loops>(d) : nullptr;
#else
    const SpanLoop spanLoop = stepInDouble ? SpanLoopOf<Span4Loops>(d) : nullptr;
#endif
    const bool spans = spanLoop != nullptr;
    for (int32_t qy = quadY0; qy <= tri.maxY; qy += 2) {
        int64_t row[3];
        for (int i = 0; i < 3; ++i)
            row[i] = tri.e0[i] + tri.ex[i] * (quadX0 - tri.minX) + tri.ey[i] * (qy - tri.minY);
        // Whole, fully covered quads need no coverage test.
        int32_t spanFirst = tri.maxX + 1, spanLast = tri.maxX;
        if (spans) {
            int64_t lo, hi;
            FullSpan(tri, row, quadX0, qy, lo, hi);
            if (lo <= hi) {
                spanFirst = quadX0 + 2 * int32_t(lo);
                spanLast = quadX0 + 2 * int32_t(hi);
            }
        }
        const bool rowIn = qy >= tri.minY, nextRowIn = qy + 1 <= tri.maxY;
        int32_t reachedFirst = quadX0, reachedLast = tri.maxX;
        if (stepInDouble) {
            int64_t lo, hi;
            ReachedSpan(tri, row, quadX0, lo, hi);
            if (lo > hi)
                continue;
            reachedFirst = quadX0 + 2 * int32_t(lo);
            reachedLast = quadX0 + 2 * int32_t(hi);
            for (int i = 0; i < 3; ++i)
                row[i] += 2 * lo * tri.ex[i];
        }
        for (int32_t qx = reachedFirst; qx <= reachedLast; qx += 2) {
            if (qx == spanFirst) {
                spanLoop(d, tri, fixed, spanFirst, spanLast, qy, row);
                for (int i = 0; i < 3; ++i)
                    row[i] += int64_t(spanLast - spanFirst) * tri.ex[i];
                qx = spanLast;
                for (int i = 0; i < 3; ++i)
                    row[i] += 2 * tri.ex[i];
                continue;
            }
            int64_t w[4][3];
            for (int i = 0; i < 3; ++i) {
                w[0][i] = row[i];
                w[1][i] = row[i] + tri.ex[i];
                w[2][i] = row[i] + tri.ey[i];
                w[3][i] = w[2][i] + tri.ex[i];
            }
            const bool columnIn = qx >= tri.minX, nextColumnIn = qx + 1 <= tri.maxX;
            unsigned covered = 0;
            covered |= unsigned(rowIn && columnIn && (w[0][0] | w[0][1] | w[0][2]) >= 0) << 0;
            covered |= unsigned(rowIn && nextColumnIn && (w[1][0] | w[1][1] | w[1][2]) >= 0) << 1;
            covered |= unsigned(nextRowIn && columnIn && (w[2][0] | w[2][1] | w[2][2]) >= 0) << 2;
            covered |= unsigned(nextRowIn && nextColumnIn && (w[3][0] | w[3][1] | w[3][2]) >= 0) << 3;
            const bool whole = rowIn && nextRowIn && columnIn && nextColumnIn;
            if (covered) {
                __m128 b0, b1;
                if (stepInDouble) {
                    const __m128d r1 = _mm_set1_pd(double(row[1])), r2 = _mm_set1_pd(double(row[2]));
                    b0 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(r1, offset1a), invArea)),
                                       _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(r1, offset1b), invArea)));
                    b1 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(r2, offset2a), invArea)),
                                       _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(r2, offset2b), invArea)));
                } else {
                    WeightsOf(w, tri.invArea, b0, b1);
                }
                DrawQuad(d, tri, qx, qy, covered, whole, b0, b1, fixed);
            }
            for (int i = 0; i < 3; ++i)
                row[i] += 2 * tri.ex[i];
        }
    }
}

// --- Lookups for the programs that shade a pixel quad at once ---

inline void StoreLanes(const Color4& s, float c[4][4]) {
    _mm_storeu_ps(c[0], s.r);
    _mm_storeu_ps(c[1], s.g);
    _mm_storeu_ps(c[2], s.b);
    _mm_storeu_ps(c[3], s.a);
}

[[maybe_unused]] inline Color4 Mix(Color4 c, const Color4& d, float f) {
    const __m128 fv = _mm_set1_ps(f);
    c.r = _mm_add_ps(c.r, _mm_mul_ps(_mm_sub_ps(d.r, c.r), fv));
    c.g = _mm_add_ps(c.g, _mm_mul_ps(_mm_sub_ps(d.g, c.g), fv));
    c.b = _mm_add_ps(c.b, _mm_mul_ps(_mm_sub_ps(d.b, c.b), fv));
    c.a = _mm_add_ps(c.a, _mm_mul_ps(_mm_sub_ps(d.a, c.a), fv));
    return c;
}

// Sample's lanes stored by channel; `t` is fast.
inline void SampleLanes(const Texture& t, const float u[4], const float v[4], float lod, float c[4][4]) {
    StoreLanes(Sample(t, _mm_loadu_ps(u), _mm_loadu_ps(v), lod), c);
}

#ifdef __AVX2__
// Weigh of two levels at the same taps, the first level's lanes low and the second's high.
inline Color8 WeighPair(const Level& a, const Level& b, const Taps& k) {
    auto fetch = [&](__m128i x, __m128i y) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Fetch(a, x, y)), Fetch(b, x, y), 1);
    };
    const __m256i p00 = fetch(k.xa, k.ya), p01 = fetch(k.xb, k.ya);
    const __m256i p10 = fetch(k.xa, k.yb), p11 = fetch(k.xb, k.yb);
    const __m256 w00 = Join(k.w00, k.w00), w01 = Join(k.w01, k.w01);
    const __m256 w10 = Join(k.w10, k.w10), w11 = Join(k.w11, k.w11);
    auto weigh = [&](int shift) {
        __m256 s =
            _mm256_add_ps(_mm256_mul_ps(Channel8(p00, shift), w00), _mm256_mul_ps(Channel8(p01, shift), w01));
        s = _mm256_add_ps(s, _mm256_mul_ps(Channel8(p10, shift), w10));
        return _mm256_add_ps(s, _mm256_mul_ps(Channel8(p11, shift), w11));
    };
    return {weigh(16), weigh(8), weigh(0), weigh(24)};
}
#endif

// SampleLanes of two fast textures of one shape (levels, sizes, filters and addressing), which
// share their levels' choice and their taps.
inline void SamplePair(const Texture& a, const Texture& b, __m128 us, __m128 vs, float lod, Color4& ca,
                       Color4& cb) {
    const Plan plan = PlanOf(a, lod);
    if (!plan.linear) {
        ca = Sample(a, us, vs, lod);
        cb = Sample(b, us, vs, lod);
        return;
    }
    const Taps k = TapsOf(a, a.levels[plan.first], us, vs);
#ifdef __AVX2__
    // Both textures in one register's two halves.
    Color8 c = WeighPair(a.levels[plan.first], b.levels[plan.first], k);
    if (plan.second >= 0) {
        const Color8 d =
            WeighPair(a.levels[plan.second], b.levels[plan.second], TapsOf(a, a.levels[plan.second], us, vs));
        const __m256 f = _mm256_set1_ps(plan.f);
        c.r = _mm256_add_ps(c.r, _mm256_mul_ps(_mm256_sub_ps(d.r, c.r), f));
        c.g = _mm256_add_ps(c.g, _mm256_mul_ps(_mm256_sub_ps(d.g, c.g), f));
        c.b = _mm256_add_ps(c.b, _mm256_mul_ps(_mm256_sub_ps(d.b, c.b), f));
        c.a = _mm256_add_ps(c.a, _mm256_mul_ps(_mm256_sub_ps(d.a, c.a), f));
    }
    ca = {Low(c.r), Low(c.g), Low(c.b), Low(c.a)};
    cb = {High(c.r), High(c.g), High(c.b), High(c.a)};
#else
    ca = Weigh(a.levels[plan.first], k);
    cb = Weigh(b.levels[plan.first], k);
    if (plan.second >= 0) {
        const Taps next = TapsOf(a, a.levels[plan.second], us, vs);
        ca = Mix(ca, Weigh(a.levels[plan.second], next), plan.f);
        cb = Mix(cb, Weigh(b.levels[plan.second], next), plan.f);
    }
#endif
}

inline void SamplePairLanes(const Texture& a, const Texture& b, const float u[4], const float v[4], float lod,
                            float ca[4][4], float cb[4][4]) {
    Color4 first, second;
    SamplePair(a, b, _mm_loadu_ps(u), _mm_loadu_ps(v), lod, first, second);
    StoreLanes(first, ca);
    StoreLanes(second, cb);
}

// --- Lookups of two quads at once: lanes 0 to 3 the first quad's, 4 to 7 the second's ---

// The levels of detail of both quads' footprints with the texture's bias, as LodOf gives them: the
// two footprints' sides go through one register (first quad's x and y sides, then the second's).
// LodOf takes subnormal and infinite squares its own way; here they give a level below -47 or above
// 47 with any bias (held within 16), which chooses the same levels as LodOf's.
inline void LodsOf(const Texture& t, const float ddx[2][2], const float ddy[2][2], float lod[2]) {
    const __m128 du = _mm_setr_ps(ddx[0][0], ddy[0][0], ddx[1][0], ddy[1][0]);
    const __m128 dv = _mm_setr_ps(ddx[0][1], ddy[0][1], ddx[1][1], ddy[1][1]);
    // Held(): not a number reads as 0, the rest is held within 1e12.
    auto held = [](__m128 x) {
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-1e12f)), _mm_set1_ps(1e12f));
    };
    const __m128 a = _mm_mul_ps(held(du), _mm_set1_ps(t.width)),
                 b = _mm_mul_ps(held(dv), _mm_set1_ps(t.height));
    const __m128 sides = _mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
    // The longer side of each footprint in lanes 0 and 2; no square is negative or not a number.
    const __m128 rho2 = _mm_max_ps(sides, _mm_shuffle_ps(sides, sides, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i bits = _mm_castps_si128(rho2);
    const __m128i biased = _mm_srli_epi32(bits, 23);
    const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF))),
                                       _mm_set1_ps(1.0f / 8388608.0f));
    const __m128 log2 = _mm_mul_ps(
        _mm_set1_ps(0.5f), _mm_add_ps(_mm_cvtepi32_ps(_mm_sub_epi32(biased, _mm_set1_epi32(127))), fraction));
    const __m128 some = _mm_cmpgt_ps(rho2, _mm_setzero_ps());
    const __m128 lods =
        _mm_add_ps(_mm_or_ps(_mm_and_ps(some, log2), _mm_andnot_ps(some, _mm_set1_ps(-__builtin_inff()))),
                   _mm_set1_ps(t.lodBias));
    alignas(16) float out[4];
    _mm_store_ps(out, lods);
    lod[0] = out[0];
    lod[1] = out[2];
}

// The lanes of quad q (0 or 1) of eight lanes by channel.
inline void StoreHalf(const Color4& s, float c[4][8], int q) {
    _mm_storeu_ps(c[0] + 4 * q, s.r);
    _mm_storeu_ps(c[1] + 4 * q, s.g);
    _mm_storeu_ps(c[2] + 4 * q, s.b);
    _mm_storeu_ps(c[3] + 4 * q, s.a);
}

// The quads in `quads` one after the other, four lanes at a time.
inline void SampleLanes8ByQuads(const Texture& t, const float u[8], const float v[8], const float lod[2],
                                uint32_t quads, float c[4][8]) {
    for (int q = 0; q < 2; ++q)
        if (quads >> q & 1)
            StoreHalf(Sample(t, _mm_loadu_ps(u + 4 * q), _mm_loadu_ps(v + 4 * q), lod[q]), c, q);
}

inline void SamplePairLanes8ByQuads(const Texture& a, const Texture& b, const float u[8], const float v[8],
                                    const float lod[2], uint32_t quads, float ca[4][8], float cb[4][8]) {
    for (int q = 0; q < 2; ++q)
        if (quads >> q & 1) {
            Color4 first, second;
            SamplePair(a, b, _mm_loadu_ps(u + 4 * q), _mm_loadu_ps(v + 4 * q), lod[q], first, second);
            StoreHalf(first, ca, q);
            StoreHalf(second, cb, q);
        }
}

#ifdef __AVX2__
// The level each quad's lanes read: the first quad's `low`, the second's `high` (often the same).
struct Halves {
    const Level* low;
    const Level* high;
};

inline __m256 Both(float low, float high) {
    return Join(_mm_set1_ps(low), _mm_set1_ps(high));
}

inline __m256i BothInt(int32_t low, int32_t high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(low)), _mm_set1_epi32(high), 1);
}

inline void StoreColor8(const Color8& s, float c[4][8]) {
    _mm256_storeu_ps(c[0], s.r);
    _mm256_storeu_ps(c[1], s.g);
    _mm256_storeu_ps(c[2], s.b);
    _mm256_storeu_ps(c[3], s.a);
}

// Address() with each half's last texel.
inline __m256i AddressBoth(__m256i i, __m256i last, uint32_t mode) {
    if (mode == kAddressWrap)
        return _mm256_and_si256(i, last);
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last);
}

// One gather of eight where both quads read one level, else one of four per level.
inline __m256i FetchBoth(const Halves& l, __m256i x, __m256i y) {
    if (l.low == l.high)
        return Fetch8(*l.low, x, y);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y, BothInt(l.low->pitch, l.high->pitch)),
                                            _mm256_slli_epi32(x, 2));
    const __m128i low =
        _mm_i32gather_epi32(reinterpret_cast<const int*>(l.low->bytes), _mm256_castsi256_si128(offset), 1);
    const __m128i high = _mm_i32gather_epi32(reinterpret_cast<const int*>(l.high->bytes),
                                             _mm256_extracti128_si256(offset, 1), 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Taps of eight points, each half on its level.
struct Taps8 {
    __m256i xa, xb, ya, yb;
    __m256 w00, w01, w10, w11;
};

[[gnu::always_inline]] inline Taps8 TapsOf8(const Texture& t, const Halves& l, __m256 u, __m256 v) {
    const __m256 w = Both(float(l.low->width), float(l.high->width));
    const __m256 h = Both(float(l.low->height), float(l.high->height));
    const __m256 scale = _mm256_set1_ps(1 / 255.0f), half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 fx = Bounded8(_mm256_sub_ps(_mm256_mul_ps(u, w), half));
    const __m256 fy = Bounded8(_mm256_sub_ps(_mm256_mul_ps(v, h), half));
    const __m256 x0f = _mm256_floor_ps(fx), y0f = _mm256_floor_ps(fy);
    const __m256 ax = _mm256_sub_ps(fx, x0f), ay = _mm256_sub_ps(fy, y0f);
    const __m256i x0 = _mm256_cvttps_epi32(x0f), y0 = _mm256_cvttps_epi32(y0f), oneInt = _mm256_set1_epi32(1);
    const __m256i lastX = BothInt(l.low->width - 1, l.high->width - 1);
    const __m256i lastY = BothInt(l.low->height - 1, l.high->height - 1);
    Taps8 k;
    k.xa = AddressBoth(x0, lastX, t.addressU);
    k.xb = AddressBoth(_mm256_add_epi32(x0, oneInt), lastX, t.addressU);
    k.ya = AddressBoth(y0, lastY, t.addressV);
    k.yb = AddressBoth(_mm256_add_epi32(y0, oneInt), lastY, t.addressV);
    const __m256 bx = _mm256_sub_ps(one, ax), by = _mm256_sub_ps(one, ay);
    k.w00 = _mm256_mul_ps(_mm256_mul_ps(bx, by), scale);
    k.w01 = _mm256_mul_ps(_mm256_mul_ps(ax, by), scale);
    k.w10 = _mm256_mul_ps(_mm256_mul_ps(bx, ay), scale);
    k.w11 = _mm256_mul_ps(_mm256_mul_ps(ax, ay), scale);
    return k;
}

// The texels at x and x + 1 of eight points' rows, where every x + 1 is the next texel in memory:
// eight loads of a texel pair each (cheaper than gathers, which some processors split into many steps).
inline void FetchPairs(const Halves& l, __m256i x, __m256i y, __m256i& left, __m256i& right) {
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y, BothInt(l.low->pitch, l.high->pitch)),
                                            _mm256_slli_epi32(x, 2));
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    auto pairs = [&](const uint8_t* level, int i) {
        const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(level + at[i])));
        return _mm_castpd_ps(_mm_loadh_pd(first, reinterpret_cast<const double*>(level + at[i + 1])));
    };
    const __m128 p0 = pairs(l.low->bytes, 0), p1 = pairs(l.low->bytes, 2);
    const __m128 p2 = pairs(l.high->bytes, 4), p3 = pairs(l.high->bytes, 6);
    left = _mm256_castps_si256(Join(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(2, 0, 2, 0))));
    right = _mm256_castps_si256(Join(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)),
                                     _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Channel8 with one operation to pick the byte: a shift for alpha, a mask for blue, a shuffle else.
template <int kShift>
inline __m256 ChannelOf8(__m256i texels) {
    if constexpr (kShift == 24)
        return _mm256_cvtepi32_ps(_mm256_srli_epi32(texels, 24));
    if constexpr (kShift == 0)
        return _mm256_cvtepi32_ps(_mm256_and_si256(texels, _mm256_set1_epi32(255)));
    constexpr char b = char(kShift / 8), z = char(0x80);
    const __m256i pick =
        _mm256_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z, z, z, b, z,
                         z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z, z, z);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(texels, pick));
}

// Weigh's sums of eight points, each half on its level.
[[gnu::always_inline]] inline Color8 Weigh8(const Halves& l, const Taps8& k) {
    __m256i p00, p01, p10, p11;
    const __m256i next = _mm256_add_epi32(k.xa, _mm256_set1_epi32(1));
    const bool oneRow = _mm256_movemask_epi8(_mm256_cmpeq_epi32(k.ya, k.yb)) == -1;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(k.xb, next)) == -1) {
        FetchPairs(l, k.xa, k.ya, p00, p01);
        if (oneRow) {
            p10 = p00;
            p11 = p01;
        } else {
            FetchPairs(l, k.xa, k.yb, p10, p11);
        }
    } else {
        const bool oneColumn = _mm256_movemask_epi8(_mm256_cmpeq_epi32(k.xa, k.xb)) == -1;
        p00 = FetchBoth(l, k.xa, k.ya);
        p01 = oneColumn ? p00 : FetchBoth(l, k.xb, k.ya);
        p10 = oneRow ? p00 : FetchBoth(l, k.xa, k.yb);
        p11 = oneRow ? p01 : oneColumn ? p10 : FetchBoth(l, k.xb, k.yb);
    }
    auto weigh = [&]<int kShift>() {
        __m256 s = _mm256_add_ps(_mm256_mul_ps(ChannelOf8<kShift>(p00), k.w00),
                                 _mm256_mul_ps(ChannelOf8<kShift>(p01), k.w01));
        s = _mm256_add_ps(s, _mm256_mul_ps(ChannelOf8<kShift>(p10), k.w10));
        return _mm256_add_ps(s, _mm256_mul_ps(ChannelOf8<kShift>(p11), k.w11));
    };
    return {weigh.template operator()<16>(), weigh.template operator()<8>(), weigh.template operator()<0>(),
            weigh.template operator()<24>()};
}

inline Color8 Point8(const Texture& t, const Halves& l, __m256 u, __m256 v) {
    const __m256 w = Both(float(l.low->width), float(l.high->width));
    const __m256 h = Both(float(l.low->height), float(l.high->height));
    const __m256i x = AddressBoth(_mm256_cvttps_epi32(_mm256_floor_ps(Bounded8(_mm256_mul_ps(u, w)))),
                                  BothInt(l.low->width - 1, l.high->width - 1), t.addressU);
    const __m256i y = AddressBoth(_mm256_cvttps_epi32(_mm256_floor_ps(Bounded8(_mm256_mul_ps(v, h)))),
                                  BothInt(l.low->height - 1, l.high->height - 1), t.addressV);
    const __m256i p = FetchBoth(l, x, y);
    const __m256 scale = _mm256_set1_ps(1 / 255.0f);
    return {_mm256_mul_ps(ChannelOf8<16>(p), scale), _mm256_mul_ps(ChannelOf8<8>(p), scale),
            _mm256_mul_ps(ChannelOf8<0>(p), scale), _mm256_mul_ps(ChannelOf8<24>(p), scale)};
}

inline Color8 Mix8(Color8 c, const Color8& d, __m256 f) {
    c.r = _mm256_add_ps(c.r, _mm256_mul_ps(_mm256_sub_ps(d.r, c.r), f));
    c.g = _mm256_add_ps(c.g, _mm256_mul_ps(_mm256_sub_ps(d.g, c.g), f));
    c.b = _mm256_add_ps(c.b, _mm256_mul_ps(_mm256_sub_ps(d.b, c.b), f));
    c.a = _mm256_add_ps(c.a, _mm256_mul_ps(_mm256_sub_ps(d.a, c.a), f));
    return c;
}

inline Color4 HalfOf(const Color8& c, int q) {
    return q ? Color4{High(c.r), High(c.g), High(c.b), High(c.a)}
             : Color4{Low(c.r), Low(c.g), Low(c.b), Low(c.a)};
}

inline Color8 WithHalf(const Color8& c, const Color4& s, int q) {
    auto put = [q](__m256 x, __m128 y) {
        return q ? _mm256_insertf128_ps(x, y, 1) : _mm256_insertf128_ps(x, y, 0);
    };
    return {put(c.r, s.r), put(c.g, s.g), put(c.b, s.b), put(c.a, s.a)};
}

inline __m128 HalfOf(__m256 x, int q) {
    return q ? High(x) : Low(x);
}

// Sample of both quads with their plans, which filter alike. Where only one quad's plan has a second
// level, that quad's four lanes are mixed with it.
inline Color8 SampleBoth(const Texture& t, const Plan& left, const Plan& right, __m256 u, __m256 v) {
    auto level = [&](uint32_t low, uint32_t high) {
        const Halves l{&t.levels[low], &t.levels[high]};
        return left.linear ? Weigh8(l, TapsOf8(t, l, u, v)) : Point8(t, l, u, v);
    };
    const Color8 c = level(left.first, uint32_t(right.first));
    if (left.second >= 0 && right.second >= 0)
        return Mix8(c, level(uint32_t(left.second), uint32_t(right.second)), Both(left.f, right.f));
    if (left.second < 0 && right.second < 0)
        return c;
    const int q = left.second >= 0 ? 0 : 1;
    const Plan& p = q ? right : left;
    const Color4 d = SampleLevel(t, t.levels[p.second], p.linear, HalfOf(u, q), HalfOf(v, q));
    return WithHalf(c, Mix(HalfOf(c, q), d, p.f), q);
}

// SamplePair of both quads with their plans, which filter alike: the taps of each level are worked
// out once for both textures.
inline void SamplePairBoth(const Texture& a, const Texture& b, const Plan& left, const Plan& right, __m256 u,
                           __m256 v, Color8& ca, Color8& cb) {
    if (!left.linear) {
        ca = SampleBoth(a, left, right, u, v);
        cb = SampleBoth(b, left, right, u, v);
        return;
    }
    const Halves la{&a.levels[left.first], &a.levels[right.first]};
    const Halves lb{&b.levels[left.first], &b.levels[right.first]};
    const Taps8 k = TapsOf8(a, la, u, v);
    ca = Weigh8(la, k);
    cb = Weigh8(lb, k);
    if (left.second >= 0 && right.second >= 0) {
        const Halves na{&a.levels[left.second], &a.levels[right.second]};
        const Halves nb{&b.levels[left.second], &b.levels[right.second]};
        const Taps8 next = TapsOf8(a, na, u, v);
        const __m256 f = Both(left.f, right.f);
        ca = Mix8(ca, Weigh8(na, next), f);
        cb = Mix8(cb, Weigh8(nb, next), f);
    } else if (left.second >= 0 || right.second >= 0) {
        const int q = left.second >= 0 ? 0 : 1;
        const Plan& p = q ? right : left;
        const Taps next = TapsOf(a, a.levels[p.second], HalfOf(u, q), HalfOf(v, q));
        ca = WithHalf(ca, Mix(HalfOf(ca, q), Weigh(a.levels[p.second], next), p.f), q);
        cb = WithHalf(cb, Mix(HalfOf(cb, q), Weigh(b.levels[p.second], next), p.f), q);
    }
}
#endif

// SampleLanes of two quads, each at the level of detail of its footprint.
inline void SampleLanes8(const Texture& t, const float u[8], const float v[8], const float ddx[2][2],
                         const float ddy[2][2], uint32_t quads, float c[4][8]) {
    float lod[2] = {0, 0};
    if (!t.levelFree)
        LodsOf(t, ddx, ddy, lod);
#ifdef __AVX2__
    if (quads == 3) {
        // Each plan used where it was made: a copy of one is read back before its parts are stored, which
        // costs the processor a wait.
        const Plan left = PlanOf(t, lod[0]);
        if (t.levelFree) {
            StoreColor8(SampleBoth(t, left, left, _mm256_loadu_ps(u), _mm256_loadu_ps(v)), c);
            return;
        }
        const Plan right = PlanOf(t, lod[1]);
        if (left.linear == right.linear) {
            StoreColor8(SampleBoth(t, left, right, _mm256_loadu_ps(u), _mm256_loadu_ps(v)), c);
            return;
        }
    }
#endif
    SampleLanes8ByQuads(t, u, v, lod, quads, c);
}

// SamplePairLanes of two quads, each at the level of detail of its footprint.
inline void SamplePairLanes8(const Texture& a, const Texture& b, const float u[8], const float v[8],
                             const float ddx[2][2], const float ddy[2][2], uint32_t quads, float ca[4][8],
                             float cb[4][8]) {
    float lod[2] = {0, 0};
    if (!a.levelFree)
        LodsOf(a, ddx, ddy, lod);
#ifdef __AVX2__
    if (quads == 3) {
        const Plan left = PlanOf(a, lod[0]);
        const Plan right = a.levelFree ? Plan{} : PlanOf(a, lod[1]);
        if (a.levelFree || left.linear == right.linear) {
            Color8 first, second;
            SamplePairBoth(a, b, left, a.levelFree ? left : right, _mm256_loadu_ps(u), _mm256_loadu_ps(v), first,
                           second);
            StoreColor8(first, ca);
            StoreColor8(second, cb);
            return;
        }
    }
#endif
    SamplePairLanes8ByQuads(a, b, u, v, lod, quads, ca, cb);
}

#ifdef __AVX512F__
// --- Lookups of four quads at once, sixteen lanes, where all of them read one level ---

inline __m512 Bounded16(__m512 v) {
    v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, v, _CMP_ORD_Q), v);
    return _mm512_min_ps(_mm512_max_ps(v, _mm512_set1_ps(-1e7f)), _mm512_set1_ps(1e7f));
}

inline __m512i Address16(__m512i i, int32_t last, uint32_t mode) {
    if (mode == kAddressWrap)
        return _mm512_and_si512(i, _mm512_set1_epi32(last));
    return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), _mm512_set1_epi32(last));
}

struct Taps16 {
    __m512i xa, xb, ya, yb;
    __m512 w00, w01, w10, w11;
};

// TapsOf8's steps on one level.
[[gnu::always_inline]] inline Taps16 TapsOf16(const Texture& t, const Level& l, __m512 u, __m512 v) {
    const __m512 scale = _mm512_set1_ps(1 / 255.0f), half = _mm512_set1_ps(0.5f), one = _mm512_set1_ps(1.0f);
    const __m512 fx = Bounded16(_mm512_sub_ps(_mm512_mul_ps(u, _mm512_set1_ps(float(l.width))), half));
    const __m512 fy = Bounded16(_mm512_sub_ps(_mm512_mul_ps(v, _mm512_set1_ps(float(l.height))), half));
    const __m512 x0f = _mm512_floor_ps(fx), y0f = _mm512_floor_ps(fy);
    const __m512 ax = _mm512_sub_ps(fx, x0f), ay = _mm512_sub_ps(fy, y0f);
    const __m512i x0 = _mm512_cvttps_epi32(x0f), y0 = _mm512_cvttps_epi32(y0f), oneInt = _mm512_set1_epi32(1);
    Taps16 k;
    k.xa = Address16(x0, l.width - 1, t.addressU);
    k.xb = Address16(_mm512_add_epi32(x0, oneInt), l.width - 1, t.addressU);
    k.ya = Address16(y0, l.height - 1, t.addressV);
    k.yb = Address16(_mm512_add_epi32(y0, oneInt), l.height - 1, t.addressV);
    const __m512 bx = _mm512_sub_ps(one, ax), by = _mm512_sub_ps(one, ay);
    k.w00 = _mm512_mul_ps(_mm512_mul_ps(bx, by), scale);
    k.w01 = _mm512_mul_ps(_mm512_mul_ps(ax, by), scale);
    k.w10 = _mm512_mul_ps(_mm512_mul_ps(bx, ay), scale);
    k.w11 = _mm512_mul_ps(_mm512_mul_ps(ax, ay), scale);
    return k;
}

inline __m512i Fetch16(const Level& l, __m512i x, __m512i y) {
    const __m512i offset =
        _mm512_add_epi32(_mm512_mullo_epi32(y, _mm512_set1_epi32(l.pitch)), _mm512_slli_epi32(x, 2));
    return _mm512_i32gather_epi32(offset, l.bytes, 1);
}

// The texels at x and x + 1 of sixteen points' rows, where every x + 1 is the next texel in memory.
inline void FetchPairs16(const Level& l, __m512i x, __m512i y, __m512i& left, __m512i& right) {
    const __m512i offset =
        _mm512_add_epi32(_mm512_mullo_epi32(y, _mm512_set1_epi32(l.pitch)), _mm512_slli_epi32(x, 2));
    alignas(64) int32_t at[16];
    _mm512_store_si512(at, offset);
    __m128 lefts[4], rights[4];
    for (int g = 0; g < 4; ++g) {
        auto pairs = [&](int i) {
            const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.bytes + at[i])));
            return _mm_castpd_ps(_mm_loadh_pd(first, reinterpret_cast<const double*>(l.bytes + at[i + 1])));
        };
        const __m128 p0 = pairs(4 * g), p1 = pairs(4 * g + 2);
        lefts[g] = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
        rights[g] = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
    }
    auto join = [](const __m128 q[4]) {
        const __m512 low = _mm512_insertf32x4(_mm512_castps128_ps512(q[0]), q[1], 1);
        return _mm512_castps_si512(_mm512_insertf32x4(_mm512_insertf32x4(low, q[2], 2), q[3], 3));
    };
    left = join(lefts);
    right = join(rights);
}

template <int kShift>
inline __m512 ChannelOf16(__m512i texels) {
    if constexpr (kShift == 24)
        return _mm512_cvtepi32_ps(_mm512_srli_epi32(texels, 24));
    else if constexpr (kShift == 0)
        return _mm512_cvtepi32_ps(_mm512_and_si512(texels, _mm512_set1_epi32(255)));
    else
        return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(texels, kShift), _mm512_set1_epi32(255)));
}

struct Color16 {
    __m512 r, g, b, a;
};

// Weigh8's sums on one level.
[[gnu::always_inline]] inline Color16 Weigh16(const Level& l, const Taps16& k) {
    __m512i p00, p01, p10, p11;
    const __m512i next = _mm512_add_epi32(k.xa, _mm512_set1_epi32(1));
    const bool oneRow = _mm512_cmpneq_epi32_mask(k.ya, k.yb) == 0;
    if (_mm512_cmpneq_epi32_mask(k.xb, next) == 0) {
        FetchPairs16(l, k.xa, k.ya, p00, p01);
        if (oneRow) {
            p10 = p00;
            p11 = p01;
        } else {
            FetchPairs16(l, k.xa, k.yb, p10, p11);
        }
    } else {
        const bool oneColumn = _mm512_cmpneq_epi32_mask(k.xa, k.xb) == 0;
        p00 = Fetch16(l, k.xa, k.ya);
        p01 = oneColumn ? p00 : Fetch16(l, k.xb, k.ya);
        p10 = oneRow ? p00 : Fetch16(l, k.xa, k.yb);
        p11 = oneRow ? p01 : oneColumn ? p10 : Fetch16(l, k.xb, k.yb);
    }
    auto weigh = [&]<int kShift>() {
        __m512 s = _mm512_add_ps(_mm512_mul_ps(ChannelOf16<kShift>(p00), k.w00),
                                 _mm512_mul_ps(ChannelOf16<kShift>(p01), k.w01));
        s = _mm512_add_ps(s, _mm512_mul_ps(ChannelOf16<kShift>(p10), k.w10));
        return _mm512_add_ps(s, _mm512_mul_ps(ChannelOf16<kShift>(p11), k.w11));
    };
    return {weigh.template operator()<16>(), weigh.template operator()<8>(), weigh.template operator()<0>(),
            weigh.template operator()<24>()};
}

// The lanes of two eight-lane halves, by half then channel.
inline void StoreColor16(const Color16& c, float out[2][4][8]) {
    const __m512 channels[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) {
        _mm256_storeu_ps(out[0][i], _mm512_castps512_ps256(channels[i]));
        _mm256_storeu_ps(out[1][i], _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(channels[i]), 1)));
    }
}

// SamplePairLanes8 of four quads (each its own derivatives ddx[q], ddy[q]) where every quad has pixels
// and all of them read one level with linear filtering; false, having sampled nothing, otherwise.
inline bool SamplePairLanes16(const Texture& a, const Texture& b, const float u[16], const float v[16],
                              const float ddx[4][2], const float ddy[4][2], uint32_t quads, float ca[2][4][8],
                              float cb[2][4][8]) {
    if (quads != 15)
        return false;
    float lod[4] = {0, 0, 0, 0};
    if (!a.levelFree) {
        LodsOf(a, ddx, ddy, lod);
        LodsOf(a, ddx + 2, ddy + 2, lod + 2);
    }
    const Plan plan = PlanOf(a, lod[0]);
    if (!plan.linear || plan.second >= 0)
        return false;
    if (!a.levelFree)
        for (int q = 1; q < 4; ++q) {
            const Plan other = PlanOf(a, lod[q]);
            if (!other.linear || other.second >= 0 || other.first != plan.first)
                return false;
        }
    const __m512 us = _mm512_loadu_ps(u), vs = _mm512_loadu_ps(v);
    const Level& la = a.levels[plan.first];
    const Taps16 k = TapsOf16(a, la, us, vs);
    StoreColor16(Weigh16(la, k), ca);
    StoreColor16(Weigh16(b.levels[plan.first], k), cb);
    return true;
}
#endif

} // namespace
} // namespace d3d9::quad
