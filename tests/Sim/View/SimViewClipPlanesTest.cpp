// The passes' clip planes against closed forms: a plane in clip space evaluated at a point's clip
// position is the point's signed distance (m) from the plane, so each plane is checked at points
// whose distance from the sea surface's tangent plane the test computes itself.
#include "Sim/View/SimViewClipPlanes.h"

#include "Sim/support/SimDoubles.h"

#include "korvanel/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kR = 6371007.181;
constexpr double kSimViewClipPlanesPi = 3.141592653589793;

SDouble3 SimViewClipPlanesRow(const SDouble4x4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
double SimViewClipPlanesDot(const SDouble3& a, const SDouble3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
SDouble3 Sum(const SDouble3& a, const SDouble3& b, double k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }
SDouble3 Cross(const SDouble3& a, const SDouble3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
void SetRow(SDouble4x4& m, int r, const SDouble3& v) { m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z; }

// A camera `height` m above the sea at a fixed place, pitched (down negative) and rolled, 800 x 600,
// 60 degrees, far 10 km; optionally mirrored in the sea's tangent plane as the reflection pass does.
struct Rig {
    SViewClipInput in = {};
    CQ3DCamera device{0.5f, 10000.0f, 1.0471976f};
    SDouble3 up, surface; // the frame's vertical axis and the sea surface's point under the camera

    Rig(double height, double pitchDeg, double rollDeg = 0, bool mirrored = false, float amplitude = 0) {
        const SDouble3 dir = VecNormalize_d3({0.3, -0.8, 0.52});
        const SDouble3 at = {dir.x * (kR + height), dir.y * (kR + height), dir.z * (kR + height)};
        SimMatrixCreateHorToGlb(&in.cameraFrame, &at);
        MatrixInvert_d4x4(in.cameraFrame, in.cameraFrameInverse);
        up = SimViewClipPlanesRow(in.cameraFrame, 2);
        surface = Sum(at, up, -height);
        const double p = pitchDeg * kSimViewClipPlanesPi / 180, r = rollDeg * kSimViewClipPlanesPi / 180;
        const SDouble3 north = SimViewClipPlanesRow(in.cameraFrame, 0),
                       west = SimViewClipPlanesRow(in.cameraFrame, 1);
        const SDouble3 x = Sum({north.x * std::cos(p), north.y * std::cos(p), north.z * std::cos(p)}, up, std::sin(p));
        const SDouble3 z0 = Sum({up.x * std::cos(p), up.y * std::cos(p), up.z * std::cos(p)}, north, -std::sin(p));
        const SDouble3 z = Sum({z0.x * std::cos(r), z0.y * std::cos(r), z0.z * std::cos(r)}, west, std::sin(r));
        const SDouble3 y = Cross(z, x);
        MatrixIdentity_d4x4(in.cameraMatrix);
        SetRow(in.cameraMatrix, 0, x);
        SetRow(in.cameraMatrix, 1, y);
        SetRow(in.cameraMatrix, 2, z);
        SetRow(in.cameraMatrix, 3, at);
        if (mirrored)
            for (int row = 0; row < 4; ++row) {
                // Reflect the axes (and the position about the surface point) in the tangent plane.
                SDouble3 v = SimViewClipPlanesRow(in.cameraMatrix, row);
                if (row == 3)
                    v = Sum(v, up, -2 * SimViewClipPlanesDot(Sum(v, surface, -1), up));
                else
                    v = Sum(v, up, -2 * SimViewClipPlanesDot(v, up));
                SetRow(in.cameraMatrix, row, v);
            }
        MatrixInvert_d4x4(in.cameraMatrix, in.cameraInverse);
        device.viewportWidth = 800;
        device.viewportHeight = 600;
        device.UpdateProjection();
        in.device = &device;
        in.seaRadius = kR;
        in.amplitude = amplitude;
    }
    // plane . clip position of a global point.
    double Evaluate(const SFloat4& plane, const SDouble3& global) const {
        SDouble3 c;
        VecTransform_d3_d4x4(global, in.cameraInverse, c);
        const auto& m = device.projection.m;
        double clip[4];
        for (int k = 0; k < 4; ++k)
            clip[k] = c.x * m[0][k] + c.y * m[1][k] + c.z * m[2][k] + m[3][k];
        return plane.x * clip[0] + plane.y * clip[1] + plane.z * clip[2] + plane.w * clip[3];
    }
    // Points around the camera: 1 to 400 m away, 60 m above to 60 m below the surface.
    template <class Check>
    void ForPoints(Check check) const {
        std::mt19937 random(121);
        std::uniform_real_distribution<double> u(-1, 1);
        const SDouble3 north = SimViewClipPlanesRow(in.cameraFrame, 0),
                       west = SimViewClipPlanesRow(in.cameraFrame, 1);
        for (int n = 0; n < 200; ++n) {
            const SDouble3 p = Sum(Sum(Sum(surface, north, 400 * u(random)), west, 400 * u(random)), up, 60 * u(random));
            check(p, SimViewClipPlanesDot(Sum(p, surface, -1), up)); // height above the tangent plane
        }
    }
};

TEST(SimViewClipPlanesTest, ReflectionKeepsTheCameraSideOfTheSurface) {
    struct Case {
        double height, pitch;
        bool mirrored;
    };
    const Case cases[] = {{5, -20, false}, {5, -20, true}, {40, 10, true}, {-3, 15, false}, {-3, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " pitch " << c.pitch << " mirrored " << c.mirrored);
        const Rig rig(c.height, c.pitch, 0, c.mirrored);
        const SFloat4 plane = CalcReflectionClipPlane(rig.in, float(c.height));
        const double sign = c.height >= 0 ? 1 : -1;
        rig.ForPoints([&](const SDouble3& p, double above) {
            EXPECT_NEAR(rig.Evaluate(plane, p), sign * above, 2e-3 * (1 + std::fabs(above)));
        });
    }
}

TEST(SimViewClipPlanesTest, RefractionKeepsTheFarSideOfTheWaveBand) {
    struct Case {
        double height;
        float h;
        float amplitude;
        double level;  // m above the surface where the plane lies
        double sign;   // +1 keeps above it
    };
    const Case cases[] = {
        {5, 5, 1.3f, 1.5, -1},   // above: keep what lies below 1.3 + 0.2 m above the surface
        {-4, -4, 0.8f, -1.0, 1}, // under: keep what lies above 1.0 m below it
        {0, 0, 0.5f, 0.7, -1},   // on the surface: as above it, the side away from the camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h);
        const Rig rig(c.height, -20, 0, false, c.amplitude);
        const SFloat4 plane = CalcRefractionClipPlane(rig.in, c.h);
        rig.ForPoints([&](const SDouble3& p, double above) {
            EXPECT_NEAR(rig.Evaluate(plane, p), c.sign * (above - c.level), 2e-3 * (1 + std::fabs(above)));
        });
    }
}

// Where an edge line of the far plane meets the horizon sphere of radius r, nearer the camera; false
// when it misses.
bool EdgeHit(const Rig& rig, const SFloat3& a, const SFloat3& b, double r, SDouble3& hit) {
    SDouble3 ga, gb;
    VecTransform_f3_d4x4_d3(a, rig.in.cameraMatrix, ga);
    VecTransform_f3_d4x4_d3(b, rig.in.cameraMatrix, gb);
    const SDouble3 d = Sum(gb, ga, -1);
    const double qa = SimViewClipPlanesDot(d, d), qb = 2 * SimViewClipPlanesDot(ga, d),
                 qc = SimViewClipPlanesDot(ga, ga) - r * r;
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0)
        return false;
    const SDouble3 cam = SimViewClipPlanesRow(rig.in.cameraMatrix, 3);
    const SDouble3 h1 = Sum(ga, d, (-qb - std::sqrt(disc)) / (2 * qa));
    const SDouble3 h2 = Sum(ga, d, (-qb + std::sqrt(disc)) / (2 * qa));
    const SDouble3 e1 = Sum(h1, cam, -1), e2 = Sum(h2, cam, -1);
    hit = SimViewClipPlanesDot(e1, e1) <= SimViewClipPlanesDot(e2, e2) ? h1 : h2;
    return true;
}

TEST(SimViewClipPlanesTest, HorizonPlaneThroughTheVisibleHorizon) {
    struct Case {
        double height, pitch, roll;
        int edges[2][2]; // far corners (4..7) of the two lines
    };
    const Case cases[] = {
        {5, 0, 0, {{4, 7}, {5, 6}}},    // upright: left and right edges
        {30, -5, 20, {{4, 7}, {5, 6}}}, // rolled less than 45 degrees
        {5, 0, 80, {{4, 5}, {7, 6}}},   // rolled more: top and bottom edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " roll " << c.roll);
        const Rig rig(c.height, c.pitch, c.roll, false, 0.6f);
        SFloat4 plane;
        ASSERT_TRUE(CalcHorizonClipPlane(rig.in, 1, plane));
        const double r = kR - (4 * 10000.0 / rig.device.pixelFactor + 0.6);
        for (const auto& edge : c.edges) {
            SDouble3 hit;
            ASSERT_TRUE(EdgeHit(rig, rig.device.corners[edge[0]], rig.device.corners[edge[1]], r, hit));
            EXPECT_NEAR(rig.Evaluate(plane, hit), 0, 0.05);
        }
        const SDouble3 camera = SimViewClipPlanesRow(rig.in.cameraMatrix, 3);
        EXPECT_GT(rig.Evaluate(plane, Sum(camera, rig.up, 100)), 0) << "the sky side";
        EXPECT_LT(rig.Evaluate(plane, Sum(rig.surface, SimViewClipPlanesRow(rig.in.cameraFrame, 0), 200)), 0)
            << "the sea near by";
    }
}

TEST(SimViewClipPlanesTest, NoHorizonPlane) {
    SFloat4 plane;
    const Rig level(5, 0);
    for (int32_t state : {0, 2}) {
        EXPECT_FALSE(CalcHorizonClipPlane(level.in, state, plane));
        EXPECT_EQ(plane.x, 0.0f);
        EXPECT_EQ(plane.w, 0.0f);
    }
    // Looking straight up the far plane's edges are level lines 10 km up: they pass over the sphere.
    const Rig skyward(5, 90);
    EXPECT_FALSE(CalcHorizonClipPlane(skyward.in, 1, plane));
    // A device camera without a viewport has no pixel size: no plane instead of a division by zero.
    Rig empty(5, 0);
    empty.device.pixelFactor = 0;
    EXPECT_FALSE(CalcHorizonClipPlane(empty.in, 1, plane));
}

} // namespace
