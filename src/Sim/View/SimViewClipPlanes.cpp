/*
 * Builds the user clip planes of a view from its camera state. Each plane begins as a normal and a
 * point, or as two points on the far plane's edges, is expressed in camera coordinates and ends in
 * ToClip, which carries it into clip space. The two sea-level planes share LevelPlane; the horizon
 * plane is built directly in camera coordinates because it passes through the camera. Nothing is
 * kept between calls, so a plane holds just for the matrices and projection it was made from.
 */
#include "Sim/View/SimViewClipPlanes.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Geometry.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "platform/d3d9/D3DX9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

SDouble3 Row(const SDouble4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
double Dot(const SDouble3& a, const SDouble3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SDouble3 Along(const SDouble3& p, const SDouble3& d, double k) { return {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k}; }
double Distance(const SDouble3& a, const SDouble3& b) {
    const SDouble3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(Dot(d, d));
}

// A plane transforms by the inverse transpose of the matrix that moves points, and
// D3DXPlaneTransform expects to be handed that matrix ready made, so the inverse projection is
// transposed first.
SFloat4 ToClip(const SFloat4& cameraPlane, const CQ3DCamera& device) {
    SFloat4x4 inverse;
    MatrixToFloat_d4x4(device.projectionInv, inverse);
    D3DMATRIX m, transposed;
    static_assert(sizeof m == sizeof inverse);
    std::memcpy(&m, &inverse, sizeof m);
    D3DXMatrixTranspose(&transposed, &m);
    const D3DXPLANE in = {cameraPlane.x, cameraPlane.y, cameraPlane.z, cameraPlane.w};
    D3DXPLANE out;
    D3DXPlaneTransform(&out, &in, &transposed);
    return {out.a, out.b, out.c, out.d};
}

// A plane parallel to the sea surface under (or over) the camera, at `height` metres along the
// camera frame's vertical axis, facing along `sign` x that axis.
SFloat4 LevelPlane(const SViewClipInput& in, double sign, double height) {
    const SDouble3 up = Row(in.cameraFrame, 2), origin = Row(in.cameraFrame, 3);
    return ViewClipPlaneFromGlobal(in, {up.x * sign, up.y * sign, up.z * sign}, Along(origin, up, height));
}

} // namespace

SFloat4 ViewClipPlaneFromGlobal(const SViewClipInput& in, const SDouble3& normal, const SDouble3& point) {
    SDouble3 n, p;
    VecRotate_d3_d4x4(normal, in.cameraInverse, n);
    VecTransform_d3_d4x4(point, in.cameraInverse, p);
    const double length = std::sqrt(Dot(n, n));
    n = {n.x / length, n.y / length, n.z / length};
    return ToClip({float(n.x), float(n.y), float(n.z), float(-Dot(n, p))}, *in.device);
}

SFloat4 CalcReflectionClipPlane(const SViewClipInput& in, float h) {
    // c is the camera's distance from the earth's centre. A camera 10 m above the sea gives a
    // height of -10, which puts the plane at sea level, facing up.
    const double c = std::sqrt(Dot(Row(in.cameraFrame, 3), Row(in.cameraFrame, 3)));
    return LevelPlane(in, h >= 0 ? 1.0 : -1.0, in.seaRadius - c);
}

// The camera at the surface (h = 0) counts as above it for both the side and the level, so that the
// kept side is always the one away from the camera.
SFloat4 CalcRefractionClipPlane(const SViewClipInput& in, float h) {
    const double c = std::sqrt(Dot(Row(in.cameraFrame, 3), Row(in.cameraFrame, 3)));
    // With the camera 10 m up and an amplitude of 1 m the height is -10 + 1.2 = -8.8: the plane
    // lies 1.2 m above sea level and faces down, so the wave band itself is kept.
    const double band = double(in.amplitude) + 0.2;
    return h >= 0 ? LevelPlane(in, -1.0, in.seaRadius - c + band) : LevelPlane(in, 1.0, in.seaRadius - c - band);
}

bool CalcHorizonClipPlane(const SViewClipInput& in, int32_t farPlaneState, SFloat4& plane) {
    plane = {0, 0, 0, 0};
    const CQ3DCamera& device = *in.device;
    if (farPlaneState != 1 || !(device.pixelFactor > 0))
        return false;
    // Metres covered by one pixel at the far distance: 20000 m at a pixel factor of 1000 gives 20
    // m, so with a 1 m amplitude the sphere lies 81 m under sea level.
    const double pixel = double(std::max(device.farDistance, 0.001f)) / device.pixelFactor;
    const double r = in.seaRadius - (4 * pixel + in.amplitude);
    if (!(r > 0))
        return false;
    SDouble3 corners[4];
    for (int i = 0; i < 4; ++i)
        VecTransform_f3_d4x4_d3(device.corners[4 + i], in.cameraMatrix, corners[i]);
    // Far corners: 0 (y-, z-), 1 (y+, z-), 2 (y+, z+), 3 (y-, z+).
    SDouble3 upHor;
    VecRotate_d3_d4x4(Row(in.cameraMatrix, 2), in.cameraFrameInverse, upHor);
    // 0.707 is the cosine of 45 degrees. Up to that tilt the side edges of the far plane are cut
    // with the sphere; beyond it the top and bottom edges take over.
    const bool upright = std::fabs(upHor.z) > 0.707;
    const int lines[2][2] = {{0, 3}, {1, 2}}, flat[2][2] = {{0, 1}, {3, 2}};
    const auto& edges = upright ? lines : flat;
    const SDouble3 camera = Row(in.cameraMatrix, 3), centre = {0, 0, 0};
    SFloat3 points[2];
    for (int k = 0; k < 2; ++k) {
        SDouble3 a, b;
        if (!IntersectLineAndSphereD(corners[edges[k][0]], corners[edges[k][1]], centre, r, a, b))
            return false;
        const SDouble3& nearer = Distance(a, camera) <= Distance(b, camera) ? a : b;
        VecTransform_d3_d4x4_f3(nearer, in.cameraInverse, points[k]);
    }
    SFloat4 cameraPlane;
    PlaneThroughOrigin_f3(points[0], points[1], cameraPlane);
    if (!std::isfinite(cameraPlane.x) || !std::isfinite(cameraPlane.y) || !std::isfinite(cameraPlane.z))
        return false;
    SDouble3 skyward;
    VecRotate_d3_d4x4(Row(in.cameraFrame, 2), in.cameraInverse, skyward);
    // The normal's direction depends on the order of the two points, so it is turned to the sky
    // side; w stays 0 because the plane runs through the camera.
    if (cameraPlane.x * skyward.x + cameraPlane.y * skyward.y + cameraPlane.z * skyward.z < 0)
        cameraPlane = {-cameraPlane.x, -cameraPlane.y, -cameraPlane.z, 0};
    plane = ToClip(cameraPlane, device);
    return true;
}
