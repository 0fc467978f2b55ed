// The view camera's projection and the sphere test, projected size and pick ray built on it.
#include "Q3D/CameraMath.h"

#include "foundation/maths/Matrix.h"

#include <cmath>

CQ3DCamera::CQ3DCamera(float nearDistance, float farDistance, float fieldOfView)
    : farDistance(farDistance), fieldOfView(fieldOfView), nearDistance(nearDistance) {}

void CQ3DCamera::UpdateProjection() {
    MatrixPerspective_d4x4(viewportWidth, viewportHeight, fieldOfView, nearDistance, farDistance, projection);
    MatrixInvertPerspective_d4x4(projection, projectionInv);
    const double e4 = projection.m[1][0];
    const double e9 = projection.m[2][1];
    fieldOfViewV = float(2 * std::atan(1 / e9));

    const float n = nearDistance, d = farDistance;
    const float a = float(n / e4), b = float(n / e9), c = float(d / e4), e = float(d / e9);
    corners[0] = {n, -a, -b};
    corners[1] = {n, a, -b};
    corners[2] = {n, a, b};
    corners[3] = {n, -a, b};
    corners[4] = {d, -c, -e};
    corners[5] = {d, c, -e};
    corners[6] = {d, c, e};
    corners[7] = {d, -c, e};
    UpdateViewVolumeSphere();

    pixelFactor = float(viewportWidth) * n / (corners[1].y - corners[0].y);
    coneFactorH = float(1 / std::cos(0.5 * fieldOfView));
    coneFactorV = float(1 / std::cos(0.5 * fieldOfViewV));
    nearClearance = n * (coneFactorH > coneFactorV ? coneFactorH : coneFactorV);
}

// The smallest sphere on the axis that holds both rims: around the far plane's centre when that
// already holds the near rim, else centred where both rims are equally far.
void CQ3DCamera::UpdateViewVolumeSphere() {
    const float n = nearDistance, d = farDistance;
    const SFloat3& nearCorner = corners[0];
    const SFloat3& farCorner = corners[4];
    const float rf = std::sqrt(farCorner.y * farCorner.y + farCorner.z * farCorner.z);
    sphereCentre = {d, 0, 0};
    const float dx = nearCorner.x - d;
    const float toNear = dx * dx + nearCorner.y * nearCorner.y + nearCorner.z * nearCorner.z;
    if (toNear <= rf * rf) {
        sphereRadius = rf;
        return;
    }
    const float rn = std::sqrt(nearCorner.y * nearCorner.y + nearCorner.z * nearCorner.z);
    const float centre = (n + d) / 2 - ((rn + rf) / 2) * (rn - rf) / (d - n);
    sphereCentre.x = centre;
    sphereRadius = std::sqrt((centre - n) * (centre - n) + rn * rn);
}

SCameraRay CQ3DCamera::CalcPickRay(int32_t x, int32_t y) const {
    const double e4 = projection.m[1][0];
    const double e9 = projection.m[2][1];
    const float sh = float((2.0 * x / viewportWidth - 1) / e4);
    const float sv = float(-((2.0 * y / viewportHeight - 1) / e9));
    const float length = std::sqrt(1 + sh * sh + sv * sv);
    SCameraRay ray;
    ray.direction = {1 / length, sh / length, sv / length};
    ray.cosDepth = 1 / length;
    ray.slopeH = sh;
    ray.slopeV = sv;
    ray.cosH = 1 / std::sqrt(1 + sh * sh);
    ray.cosV = 1 / std::sqrt(1 + sv * sv);
    return ray;
}
