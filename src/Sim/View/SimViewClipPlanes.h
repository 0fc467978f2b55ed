// The user clip planes of a view's passes, in clip space as the device takes them with vertex
// programs (kept where plane . clip position >= 0): the sea surface for the reflection, the wave
// band's far side for the refraction, and the visible water horizon for the sky.
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DCamera;

struct SViewClipInput {
    SDouble4x4 cameraFrame;        // horizontal to global at the camera; its origin is the camera
    SDouble4x4 cameraFrameInverse; // global to horizontal
    SDouble4x4 cameraMatrix;  // the camera's effective matrix (camera to global), mirrored in the reflection pass
    SDouble4x4 cameraInverse; // its inverse
    const CQ3DCamera* device; // projection, far distance, pixel factor, far corners
    double seaRadius;         // metres from the earth's centre
    float amplitude;          // metres: the wave band's half height
};

// The plane through a global point with a global normal, as (n, -n . p) in camera coordinates with n
// of unit length, taken into clip space by the inverse transpose of the projection.
SFloat4 ViewClipPlaneFromGlobal(const SViewClipInput& in, const SDouble3& normal, const SDouble3& point);

// h: the camera's height above the water surface (m). Keeps what lies on the camera's side of the
// sea surface.
SFloat4 CalcReflectionClipPlane(const SViewClipInput& in, float h);
// Keeps what lies beyond the level A + 0.2 m past the sea surface, away from the camera.
SFloat4 CalcRefractionClipPlane(const SViewClipInput& in, float h);
// Cuts the sky off just below the visible water horizon (4 pixels and the wave band under the
// sea-level sphere); false (zero plane) unless the far plane crosses the wave band and both of its
// edges reach the horizon sphere.
bool CalcHorizonClipPlane(const SViewClipInput& in, int32_t farPlaneState, SFloat4& plane);
