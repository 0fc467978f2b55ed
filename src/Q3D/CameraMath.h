// CQ3DCamera: the projection of one view, the view-volume corners and sphere, and the sphere test,
// projected size and pick ray that culling, level-of-detail choice and picking use.
#pragma once

#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cmath>
#include <cstdint>

// View coordinates are {depth, horizontal, vertical}: depth away from the eye.
struct SCameraRay {
    SFloat3 direction;  // unit length
    float cosDepth;     // cosine of the angle between the ray and the depth axis
    float slopeH;       // horizontal / depth
    float slopeV;       // vertical / depth
    float cosH;         // cosine of the horizontal angle
    float cosV;         // cosine of the vertical angle
};

class CQ3DCamera : public CObject {
public:
    // Projected sizes are capped here, and distances at or below kPixelSizeMinDistance give it.
    static constexpr float kPixelSizeMax = 1000000.0f;
    static constexpr float kPixelSizeMinDistance = 0.001f;

    // The derived fields and the viewport stay 0 until the owner sets the viewport and calls
    // UpdateProjection.
    CQ3DCamera(float nearDistance, float farDistance, float fieldOfView);

    // Rebuilds every derived field from near, far, field of view and viewport.
    void UpdateProjection();
    // Centre in view coordinates; strict comparisons against the near and far planes and the four
    // side planes (the side planes widened by the radius through the cone factors).
    bool IsSphereVisible(const SFloat3& centre, float radius) const;
    // Pixels that `size` metres cover at `distance` metres.
    float CalcPixelSize(float size, float distance) const;
    // Through pixel (x, y), origin at the top-left corner, no half-pixel offset.
    SCameraRay CalcPickRay(int32_t x, int32_t y) const;

    // Derived fields. The view-volume sphere's centre has only its depth computed.
    SFloat3 sphereCentre = {0, 0, 0};
    float sphereRadius = 0;
    float coneFactorH = 0;       // 1 / cos(horizontal field of view / 2)
    float coneFactorV = 0;       // 1 / cos(vertical field of view / 2)
    // Set by the owner (with nearDistance, fieldOfView and the viewport).
    float farDistance;
    float fieldOfView;           // horizontal, radians
    float fieldOfViewV = 0;      // vertical, radians; derived
    SFloat3 corners[8] = {};     // near 0..3, far 4..7
    SDouble4x4 projection = {};
    SDouble4x4 projectionInv = {};
    float nearDistance;
    float nearClearance = 0;     // near distance x the greater cone factor
    int32_t viewportHeight = 0;  // pixels
    int32_t viewportWidth = 0;   // pixels
    float pixelFactor = 0;       // pixels per metre at distance 1

private:
    void UpdateViewVolumeSphere();
};

// Inline: culling asks them for every object of a frame.
inline bool CQ3DCamera::IsSphereVisible(const SFloat3& centre, float radius) const {
    const float e4 = float(projection.m[1][0]);
    const float e9 = float(projection.m[2][1]);
    const float p = centre.x;
    if (!(nearDistance < p + radius))
        return false;
    if (!(p - radius < farDistance))
        return false;
    if (!(std::fabs(centre.y) - radius * coneFactorH < std::fabs(p / e4)))
        return false;
    return std::fabs(p / e9) > std::fabs(centre.z) - radius * coneFactorV;
}

inline float CQ3DCamera::CalcPixelSize(float size, float distance) const {
    if (distance <= kPixelSizeMinDistance)
        return kPixelSizeMax;
    const float pixels = pixelFactor * size / distance;
    return pixels > kPixelSizeMax ? kPixelSizeMax : pixels;
}
