// Small vector helpers of the world effects' programs. Matrices arrive as effects upload them: the
// columns of the row-vector matrix in four consecutive constant registers.
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <algorithm>
#include <cmath>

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

} // namespace fxmath
