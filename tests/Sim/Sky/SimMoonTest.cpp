// The moon's sphere coordinates and where and how large it is drawn.
#include "Sim/Sky/SimMoon.h"

#include "foundation/maths/Matrix.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct UvCase {
    float x, y, z;
    float u, v;
};

TEST(SimMoon, TextureCoordinatesWrapAroundFromTheMinusXSide) {
    const UvCase cases[] = {
        {-1, 1e-7f, 0, 0, 0.5f},  // just past -x towards +y: u starts at 0
        {0, 1, 0, 0.25f, 0.5f},
        {1, 0, 0, 0.5f, 0.5f},
        {0, -1, 0, 0.75f, 0.5f},
        {-1, -1e-7f, 0, 1, 0.5f}, // just before -x again: u reaches 1
        {0, 0, 1, 0.5f, 0},       // v is 0 at the top and 1 at the bottom
        {0, 0, -1, 0.5f, 1},
    };
    for (const UvCase& c : cases) {
        SMoonVertex v = SimMoonVertex(c.x, c.y, c.z);
        EXPECT_NEAR(v.u, c.u, 1e-6) << c.x << " " << c.y << " " << c.z;
        EXPECT_FLOAT_EQ(v.v, c.v) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(v.normal.x, c.x);
    }
}

// Drawn at 0.9 of the far distance in its true direction, scaled by that distance over its own.
TEST(SimMoon, PlacementDependsOnTheFarDistanceOnly) {
    SDouble4x4 camera, inverse;
    MatrixIdentity_d4x4(camera);
    camera.m[3][0] = 100;
    camera.m[3][1] = 200;
    MatrixInvert_d4x4(camera, inverse);
    const SDouble3 sun = {0, 0, -1e11};
    for (double distance : {384399000.0, 360000000.0}) {
        SDouble3 moon = {100, 200 + distance * 0.6, distance * 0.8};
        SMoonPlacement p = SimMoonPlace(moon, sun, camera, inverse, 10000.0f);
        EXPECT_NEAR(p.position.x, 100, 1e-6);
        EXPECT_NEAR(p.position.y, 200 + 9000 * 0.6, 1e-6);
        EXPECT_NEAR(p.position.z, 9000 * 0.8, 1e-6);
        EXPECT_NEAR(p.scale, 2 * 1.03 * 1737103.0 * 9000 / distance, 1e-4);
        EXPECT_NEAR(p.lightDirection.z, 1, 1e-6) << "the light travels away from the sun";
    }
}

class SimMoonSphere : public StartedLibrary {};

TEST_F(SimMoonSphere, HasNoCollapsedPole) {
    CSimMoon moon(nullptr, nullptr, nullptr);
    ASSERT_GT(moon.GetVertexCount(), 0);
    EXPECT_EQ(moon.GetIndexCount() % 3, 0);
    for (int32_t i = 0; i < moon.GetVertexCount(); ++i) {
        const SMoonVertex& v = moon.Vertices()[i];
        float r = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y + v.position.z * v.position.z);
        EXPECT_NEAR(r, 1, 1e-5);
        EXPECT_GT(std::hypot(v.position.x, v.position.y), 0.0f) << "a ring collapsed into the pole";
    }
    for (int32_t i = 0; i < moon.GetIndexCount(); ++i)
        EXPECT_LT(moon.Indices()[i], moon.GetVertexCount());
}

} // namespace
