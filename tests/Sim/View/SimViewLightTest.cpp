// The frame's light: which body lights the scene with which intensities, the draw context built from
// it, and the choice of the active fog.
#include "Sim/View/SimViewLight.h"

#include "Sim/support/SimDoubles.h"

#include "korvanel/Sim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDeg = 0.017453292f;

struct LightCase {
    const char* name;
    float sunZenithDeg, moonZenithDeg;
    float ambient, diffuse;
    bool moon;
};

TEST(SimViewLightTest, SunAndMoonChoice) {
    const LightCase cases[] = {
        {"sun 10 up, moon high", 80, 30, 0.5f, 0.5f, false},
        // 3 degrees down: ambient 0.5 x (1 - 3/15), diffuse gone; the moon's 0.125 does not beat 0.4
        {"sun 3 down, moon up", 93, 40, 0.4f, 0.0f, false},
        {"sun 20 down, moon high", 110, 20, 0.125f, 0.125f, true},
        {"both down", 110, 100, 0.075f, 0.0f, false},
        // Halfway through the sun's diffuse fade (89 to 93 degrees), a fifteenth into its ambient fade.
        {"sun at 91", 91, 100, 0.5f * 14 / 15, 0.25f, false},
        // Moon 1.5 degrees below the horizon: ambient 0.125 x 0.7, no diffuse (its fade ends 1 degree
        // down); the sun far below gives no ambient, so the sun stays the source with nothing to give.
        {"moon 1.5 down", 120, 91.5f, 0.0875f, 0.0f, false},
        // Moon 0.5 degrees up (diffuse 0.125 x 0.75) against a sun 14 degrees down (ambient 0.5/15).
        {"moon low, sun fading", 104, 89.5f, 0.125f, 0.125f * 0.75f - 0.5f / 15, true},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SFrameLightChoice got = ChooseFrameLight(c.sunZenithDeg * kDeg, c.moonZenithDeg * kDeg);
        EXPECT_NEAR(got.ambient, c.ambient, 1e-5f);
        EXPECT_NEAR(got.diffuse, c.diffuse, 1e-5f);
        EXPECT_EQ(got.moon, c.moon);
    }
}

// A place on the earth with the sun and the moon at given elevations and azimuths of its horizon.
struct Sky {
    SDouble4x4 frame, inverse;
    SDouble3 Towards(double elevationDeg, double azimuthDeg, double distance) const {
        const double e = elevationDeg * 3.141592653589793 / 180, a = azimuthDeg * 3.141592653589793 / 180;
        const SDouble3 hor = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
        SDouble3 global;
        VecRotate_d3_d4x4(hor, frame, global);
        const SDouble3 origin = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
        return {origin.x + global.x * distance, origin.y + global.y * distance, origin.z + global.z * distance};
    }
};

Sky SkyAt(double x, double y, double z) {
    Sky sky;
    const SDouble3 p = {x, y, z};
    SimMatrixCreateHorToGlb(&sky.frame, &p);
    MatrixInvert_d4x4(sky.frame, sky.inverse);
    return sky;
}

SViewLightInput InputFor(const Sky& sky, const SDouble3& sun, const SDouble3& moon) {
    SViewLightInput in = {};
    in.sunPosition = sun;
    in.moonPosition = moon;
    in.cameraFrame = sky.frame;
    in.cameraFrameInverse = sky.inverse;
    in.specularFactor = 2.0f;
    in.waterColour = {0.1f, 0.3f, 0.4f};
    in.farDistance = 12000;
    return in;
}

TEST(SimViewLightTest, DaylightContext) {
    const Sky sky = SkyAt(3.1e6, 2.2e6, 5.1e6);
    // The sun 30 degrees high (at its true distance, so that the direction from the earth's centre and
    // from the camera agree), the moon under the horizon.
    const SDouble3 sun = sky.Towards(30, 40, 1.496e11);
    const SDouble3 moon = sky.Towards(-40, 200, 3.84e8);
    SViewFrameLight out;
    ComputeViewFrameLight(InputFor(sky, sun, moon), out);
    const double s = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    EXPECT_NEAR(out.context.lightDirection.x, -sun.x / s, 1e-6);
    EXPECT_NEAR(out.context.lightDirection.y, -sun.y / s, 1e-6);
    EXPECT_NEAR(out.context.lightDirection.z, -sun.z / s, 1e-6);
    const float brightness = 0.5f + 0.5f * std::pow(0.5f, 0.2f);
    EXPECT_NEAR(out.brightness, brightness, 1e-4f);
    EXPECT_FLOAT_EQ(out.context.diffuseColour.y, 0.5f);
    EXPECT_FLOAT_EQ(out.context.specularColour.z, 1.0f);
    EXPECT_FLOAT_EQ(out.context.skyLightColour.x, 0.45f);
    EXPECT_FLOAT_EQ(out.context.skyLightColour.z, 0.5f);
    EXPECT_NEAR(out.context.groundLightColour.y, 0.5f * (0.5f * brightness * 0.3f + 0.45f), 1e-5f);
    EXPECT_NEAR(out.litWaterColour.z, brightness * 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(out.context.farDistance, 12000.0f);
}

TEST(SimViewLightTest, MoonlitNight) {
    const Sky sky = SkyAt(-4.0e6, 1.0e6, -4.85e6);
    const SDouble3 sun = sky.Towards(-30, 10, 1.496e11);
    const SDouble3 moon = sky.Towards(60, 250, 3.84e8);
    SViewFrameLight out;
    ComputeViewFrameLight(InputFor(sky, sun, moon), out);
    // The moon light travels from the moon to the camera (its direction is taken in the camera's
    // horizontal frame, so the moon's parallax counts).
    const SDouble3 camera = {sky.frame.m[3][0], sky.frame.m[3][1], sky.frame.m[3][2]};
    const SDouble3 d = {camera.x - moon.x, camera.y - moon.y, camera.z - moon.z};
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(out.context.lightDirection.x, d.x / n, 1e-5);
    EXPECT_NEAR(out.context.lightDirection.y, d.y / n, 1e-5);
    EXPECT_NEAR(out.context.lightDirection.z, d.z / n, 1e-5);
    EXPECT_FLOAT_EQ(out.context.diffuseColour.x, 0.125f);
    EXPECT_FLOAT_EQ(out.context.skyLightColour.z, 0.125f);
    EXPECT_NEAR(out.brightness, 0.125f + 0.125f * std::pow(std::sin(60 * kDeg), 0.2f), 1e-4f);
}

// A sun never placed (at the earth's centre) leaves a finite light: no direction, the horizon's values.
TEST(SimViewLightTest, UnplacedBodiesGiveFiniteLight) {
    const Sky sky = SkyAt(6371010.0, 0, 0);
    SViewFrameLight out;
    ComputeViewFrameLight(InputFor(sky, {0, 0, 0}, {0, 0, 0}), out);
    EXPECT_TRUE(std::isfinite(out.brightness));
    EXPECT_TRUE(std::isfinite(out.context.groundLightColour.x));
    EXPECT_TRUE(std::isfinite(out.context.lightDirection.x));
}

TEST(SimViewLightTest, ActiveFog) {
    struct Case {
        int32_t state;
        float h;
        bool under;
    };
    const Case cases[] = {{0, -3, false}, {0, 5, false}, {1, 0.1f, false}, {1, 0, false},
                          {1, -0.1f, true}, {2, 4, true},  {2, -4, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsUnderWaterFogActive(c.state, c.h), c.under) << "state " << c.state << " h " << c.h;
}

TEST(SimViewLightTest, HorizontalForward) {
    const Sky sky = SkyAt(1.0e6, -2.0e6, 6.0e6);
    // A camera looking 20 degrees down towards azimuth 30: forward (cos 30, sin 30).
    SDouble4x4 camera = sky.frame;
    const SDouble3 look = sky.Towards(-20, 30, 1), side = sky.Towards(0, 120, 1);
    const SDouble3 o = {sky.frame.m[3][0], sky.frame.m[3][1], sky.frame.m[3][2]};
    camera.m[0][0] = look.x - o.x, camera.m[0][1] = look.y - o.y, camera.m[0][2] = look.z - o.z;
    camera.m[1][0] = side.x - o.x, camera.m[1][1] = side.y - o.y, camera.m[1][2] = side.z - o.z;
    const SFloat3 f = ViewHorizontalForward(camera, sky.inverse);
    EXPECT_NEAR(f.x, std::cos(30 * kDeg), 1e-5f);
    EXPECT_NEAR(f.y, std::sin(30 * kDeg), 1e-5f);
    EXPECT_EQ(f.z, 0.0f);
    // Straight down: no horizontal part, the frame's x axis stands in.
    const SDouble3 down = sky.Towards(-90, 0, 1);
    camera.m[0][0] = down.x - o.x, camera.m[0][1] = down.y - o.y, camera.m[0][2] = down.z - o.z;
    const SFloat3 g = ViewHorizontalForward(camera, sky.inverse);
    EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y));
    EXPECT_NEAR(g.x * g.x + g.y * g.y, 1.0f, 1e-5f);
}

TEST(SimViewLightTest, SkyStripTexelRounding) {
    EXPECT_EQ(SkyStripTexel({0, 0, 0}), 0xFF000000u);
    EXPECT_EQ(SkyStripTexel({1, 1, 1}), 0xFFFFFFFFu);
    // 0.5 x 255 = 127.5 rounds up; 2/255 and 3.4/255 stay.
    EXPECT_EQ(SkyStripTexel({0.5f, 2.0f / 255, 3.4f / 255}), 0xFF800203u);
    EXPECT_EQ(SkyStripTexel({-1, 2, std::nanf("")}), 0xFF00FF00u);
}

} // namespace
