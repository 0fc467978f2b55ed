// Small vector helpers of the world effects' programs. Matrices arrive as effects upload them: the
// columns of the row-vector matrix in four consecutive constant registers.
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fxmath {

using Constants = std::vector<std::array<float, 4>>;

// Row vector v times the matrix whose columns sit in c[base] to c[base + 3].
inline void Transform(const float v[4], const Constants& c, int base, float out[4]) {
    for (int k = 0; k < 4; ++k) {
        const auto& column = c[size_t(base + k)];
        out[k] = v[0] * column[0] + v[1] * column[1] + v[2] * column[2] + v[3] * column[3];
    }
}

template <class T>
T Dot3(const T a[3], const T b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <class T>
void Normalize3(T v[3]) {
    const T length = std::sqrt(Dot3(v, v));
    if (length > 0)
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
}

// Normalize3 with one division: the components times the reciprocal of `length`, which is
// std::sqrt(Dot3(v, v)); left as it is where the length is not positive.
inline void ScaleToUnit3(float v[3], float length) {
    if (length > 0) {
        const float r = 1 / length;
        for (int k = 0; k < 3; ++k)
            v[k] *= r;
    }
}

inline void NormalizeByReciprocal3(float v[3]) {
    ScaleToUnit3(v, std::sqrt(Dot3(v, v)));
}

inline float Distance3(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(Dot3(d, d));
}

inline void Set(float to[4], const float* from, int n, float rest = 0) {
    for (int k = 0; k < 4; ++k)
        to[k] = k < n ? from[k] : rest;
}

// The fog fraction at a distance; none without a fog distance.
inline float Fog(float distance, float fogMax) {
    return fogMax > 0 ? std::min(1.0f, distance / fogMax) : 0.0f;
}

// A viewing direction in global coordinates from a clip position (x, y): the far-plane point
// through the inverse projection (c[prj]), then the camera's rotation (c[cam]). Double precision,
// as the atmosphere's radii leave floats few digits.
inline void ViewDirection(float x, float y, const Constants& c, int prj, int cam, double d[3]) {
    const float clip[4] = {x, y, 1, 1};
    float camera[4];
    Transform(clip, c, prj, camera);
    const float w = camera[3] != 0 ? camera[3] : 1.0f;
    const float direction[4] = {camera[0] / w, camera[1] / w, camera[2] / w, 0};
    float global[4];
    Transform(direction, c, cam, global);
    for (int k = 0; k < 3; ++k)
        d[k] = global[k];
    Normalize3(d);
}

// The larger root of |s + t d| = sqrt(r2) (the exit from inside the sphere); 0 under the surface.
inline double RayExit(const double s[3], const double d[3], double r2) {
    const double b = -Dot3(d, s);
    const double disc = std::max(0.0, b * b - (Dot3(s, s) - r2));
    return b + std::sqrt(disc);
}

// The coefficients of PowPositive: log2(1 + x) / x for m = 1 + x in [sqrt 1/2, sqrt 2] as the Chebyshev
// interpolant at 10 nodes in powers of x (within 1.1e-7 of log2 m once multiplied by x, as close as
// float steps allow; no division), and 2^f for f in [-1/2, 1/2] through its series in f ln 2 (within a
// few float steps).
inline constexpr float kLog2Series[10] = {1.4426950399991885f,  -0.7213473544789053f, 0.48089852032406394f,
                                          -0.360696541807506f,  0.2885525614374806f,  -0.2396081219095636f,
                                          0.20485764778598195f, -0.19138837656656646f, 0.18476033365316985f,
                                          -0.1074978941828177f};
inline constexpr float kExp2Series[8] = {1.0f, 0.6931471805599453f, 0.2402265069591007f, 0.0555041086648216f,
                                         0.0096181291076285f, 0.0013333558146428f, 0.0001540353039338f,
                                         0.0000152527338040f};

// x^e for finite x > 0 and exponents of a few hundred at most, without the library's exp2 and log2:
// the quad programs repeat these steps lane by lane (fxquad::PowPositive) and give the same bits.
// Results below 2^-126 are 0.
inline float PowPositive(float x, float e) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    int32_t k = int32_t((bits >> 23) & 0xFF) - 127;
    const uint32_t mantissa = (bits & 0x7FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissa, 4);
    if (m > 1.41421356f) {
        m = m * 0.5f;
        k = k + 1;
    }
    // Both series by Estrin's scheme (pairs of terms, then pairs of pairs): shorter chains of
    // dependent steps than Horner's, for the same accuracy.
    const float d = m - 1.0f, d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    const float series =
        ((kLog2Series[0] + kLog2Series[1] * d) + d2 * (kLog2Series[2] + kLog2Series[3] * d)) +
        d4 * ((kLog2Series[4] + kLog2Series[5] * d) + d2 * (kLog2Series[6] + kLog2Series[7] * d)) +
        d8 * (kLog2Series[8] + kLog2Series[9] * d);
    const float log2 = float(k) + d * series;
    float y = e * log2;
    if (!(y >= -126.0f))
        return 0.0f;
    y = std::min(y, 127.0f);
    const int32_t n = int32_t(y + 200.5f) - 200;
    const float f = y - float(n), f2 = f * f, f4 = f2 * f2;
    const float lowTerms = (kExp2Series[0] + kExp2Series[1] * f) + f2 * (kExp2Series[2] + kExp2Series[3] * f);
    const float highTerms =
        (kExp2Series[4] + kExp2Series[5] * f) + f2 * (kExp2Series[6] + kExp2Series[7] * f);
    const float p = lowTerms + f4 * highTerms;
    const uint32_t scaleBits = uint32_t(n + 127) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, 4);
    return p * scale;
}

} // namespace fxmath
