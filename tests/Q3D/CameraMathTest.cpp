// The view camera: projection, derived fields, view-volume sphere, sphere test, pixel size and
// pick rays.
#include "Q3D/CameraMath.h"


#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPiF = 3.14159265f;

// The viewport must be set before UpdateProjection, which takes the 4:3 aspect from it. The angle
// is the horizontal field of view.
CQ3DCamera Camera(float fov, float nearDistance = 1, float farDistance = 10000) {
    CQ3DCamera camera(nearDistance, farDistance, fov);
    camera.viewportWidth = 800;
    camera.viewportHeight = 600;
    camera.UpdateProjection();
    return camera;
}

// The camera looks along +x, with y to the side and z up. At 90 degrees the half-width equals the
// depth, so the y scale is 1, and the z scale is 1 x 800 / 600 = 4/3.
TEST(CameraMath, RightAngleProjectionAndDerivedFields) {
    const CQ3DCamera camera = Camera(kPiF / 2);
    EXPECT_NEAR(camera.projection.m[1][0], 1.0, 1e-7);
    EXPECT_NEAR(camera.projection.m[2][1], 4.0 / 3, 1e-7);
    EXPECT_NEAR(camera.projection.m[0][2], 10000.0 / 9999, 1e-12);
    EXPECT_EQ(camera.projection.m[0][3], 1.0);
    // The vertical half-angle has the tangent 1 x 600 / 800 = 0.75, which is also the near
    // corner's height at distance 1.
    EXPECT_NEAR(camera.fieldOfViewV, 2 * std::atan(0.75f), 1e-6f);
    EXPECT_NEAR(camera.corners[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(camera.corners[2].z, 0.75f, 1e-6f);
    // Half the viewport width over the tangent of the half-angle: 400 / 1.
    EXPECT_NEAR(camera.pixelFactor, 400.0f, 1e-3f);
    EXPECT_NEAR(camera.coneFactorH, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(camera.nearClearance, std::sqrt(2.0f), 1e-5f);
    // The sphere around the far plane's centre already holds the near plane.
    EXPECT_EQ(camera.sphereCentre.x, 10000.0f);
    // The far plane's half-extents are 10000 and 7500, so its corners lie 12500 from its centre.
    EXPECT_NEAR(camera.sphereRadius, 12500.0f, 0.01f);
}

TEST(CameraMath, NarrowViewVolumeSphereReachesBothRims) {
    const CQ3DCamera camera = Camera(0.2f);
    EXPECT_NEAR(camera.sphereCentre.x, 5079.16f, 0.05f);
    EXPECT_NEAR(camera.sphereRadius, 5078.16f, 0.05f);
    const SFloat3& n = camera.corners[0];
    const SFloat3& f = camera.corners[4];
    // Equal distances to a near and a far corner show that the sphere is no larger than it must
    // be.
    const float toNear = std::hypot(n.x - camera.sphereCentre.x, std::hypot(n.y, n.z));
    const float toFar = std::hypot(f.x - camera.sphereCentre.x, std::hypot(f.y, f.z));
    EXPECT_NEAR(toNear, toFar, 0.01f);
}

TEST(CameraMath, SphereTestAgainstTheSixPlanes) {
    const CQ3DCamera camera = Camera(kPiF / 2);
    struct Case {
        SFloat3 centre;
        float radius;
        bool visible;
    };
    // Touching a plane counts as outside: 0.5 + 0.5 only reaches the near distance 1, while radius
    // 0.6 passes it. Above and below, the allowance is r x 1.25: z = 9 at depth 10 is 1.5 beyond
    // the limit of 7.5 and fails, z = -8 is 0.5 beyond and passes.
    const Case cases[] = {
        {{10, 0, 0}, 1, true},
        {{0.5f, 0, 0}, 0.5f, false},     // touches the near distance from in front
        {{0.5f, 0, 0}, 0.6f, true},
        {{10001, 0, 0}, 1, false},       // touches the far distance from behind
        {{-20, 0, 0}, 1, false},
        {{10, 12, 0}, 1, false},         // beyond the side plane at 45 degrees
        {{10, 11, 0}, 1, true},          // 1 m out, within r x sqrt(2)
        {{10, -11, 0}, 1, true},
        {{10, 0, 9}, 1, false},          // above: vertical half-extent 7.5 at depth 10
        {{10, 0, -8}, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.IsSphereVisible(c.centre, c.radius), c.visible)
            << c.centre.x << ' ' << c.centre.y << ' ' << c.centre.z << ' ' << c.radius;
}

TEST(CameraMath, PixelSizeIsCappedAndCloseDistancesSaturate) {
    CQ3DCamera camera = Camera(kPiF / 2);
    // Set to exactly 400, since the computed factor is only close to it and the results below are
    // compared exactly.
    camera.pixelFactor = 400;
    // The plain formula, size x 400 / distance, would give 400000 here; a distance this small
    // returns the cap instead. At 0.002 the formula holds and gives 200000.
    EXPECT_EQ(camera.CalcPixelSize(1, 0.001f), 1000000.0f);
    EXPECT_FLOAT_EQ(camera.CalcPixelSize(1, 0.002f), 200000.0f);
    // 3000 x 400 / 1 = 1200000 is cut to the cap of 1000000.
    EXPECT_EQ(camera.CalcPixelSize(3000, 1), 1000000.0f);
    EXPECT_EQ(camera.CalcPixelSize(2, 100), 8.0f);
}

TEST(CameraMath, PickRaysThroughTheCentreAndTheCorner) {
    const CQ3DCamera camera = Camera(kPiF / 2);
    const SCameraRay centre = camera.CalcPickRay(400, 300);
    EXPECT_EQ(centre.direction.x, 1.0f);
    EXPECT_EQ(centre.slopeH, 0.0f);
    EXPECT_EQ(centre.slopeV, 0.0f);
    EXPECT_EQ(centre.cosH, 1.0f);
    // Pixel (0, 0) is the top left corner: the horizontal slope is negative to the left, and the
    // vertical one positive upwards although pixel rows count down.
    const SCameraRay corner = camera.CalcPickRay(0, 0);
    EXPECT_LT(corner.slopeH, 0.0f);
    EXPECT_GT(corner.slopeV, 0.0f);
    EXPECT_NEAR(corner.slopeH, -1.0f, 1e-6f);
    EXPECT_NEAR(corner.slopeV, 0.75f, 1e-6f);
    EXPECT_NEAR(std::hypot(corner.direction.x, std::hypot(corner.direction.y, corner.direction.z)), 1.0f, 1e-6f);
}

} // namespace
