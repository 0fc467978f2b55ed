// The wave field's grid: detail levels and the index pattern, the window cut from random view
// frustums, the rings and the sample heights from the trains with the ring weights.
#include "Sim/Sea/SimWaveField.h"

#include "Sim/Sea/SeaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

using seatest::kPi;

// Tests the camera-following sea grid against independently computed geometry, wave heights and
// texture offsets. MakeCamera turns a geographic point, heading and pitch into frustum corners and
// keeps the same axes in double precision, so the tests can cast their own rays. The window tests
// first pass the camera position to Step, then call ComputeWindow for the window alone or Prepare
// when rings and vertices are checked too. The later tests drive StepLayers and SetWaveParams
// directly, without a frustum.
constexpr double kSimWaveFieldSeaRadius = 6371007.181;

// Returns a + s * b, so a zero first argument makes it a plain scaling; MakeCamera builds its axes
// by chaining such sums.
SDouble3 Add(const SDouble3& a, const SDouble3& b, double s = 1) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }
// Reads a row of a matrix that multiplies row vectors: rows 0 to 2 are the axes and row 3 is the
// origin, which is how MakeCamera obtains the camera position.
SDouble3 Row(const SDouble4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
double SimWaveFieldDot(const SDouble3& a, const SDouble3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A camera `height` metres above the sea at a geographic point, heading `heading` from north,
// pitched `pitch` (negative looks down), with half angles of view.
struct TestCamera {
    // The grid receives this part alone; the remaining fields keep the basis and view extents in
    // double precision for the tests' own rays.
    SWaveFieldCamera camera;
    SDouble3 forward, right, up;
    double tanX, tanY, nearDistance, farDistance;
};

TestCamera MakeCamera(double lat, double lon, double height, double heading, double pitch, double far,
                      double halfX = 0.6, double halfY = 0.45) {
    const SDouble4x4 hor = seatest::HorizontalFrame(lat, lon, height);
    const SDouble3 north = Row(hor, 0), east = Row(hor, 1), up = Row(hor, 2);
    TestCamera c{};
    const double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    // Heading 0 and pitch 0 give north; a positive heading turns towards east and a negative pitch
    // adds a downward part. The result has unit length because the three factors are the
    // components of a unit vector.
    c.forward = Add(Add({0, 0, 0}, north, ch * cp), Add(Add({0, 0, 0}, east, sh * cp), up, sp));
    c.right = Add(Add({0, 0, 0}, north, -sh), east, ch);
    // up = right x forward (left-handed camera: x right, y up, z forward)
    c.up = {c.right.y * c.forward.z - c.right.z * c.forward.y, c.right.z * c.forward.x - c.right.x * c.forward.z,
            c.right.x * c.forward.y - c.right.y * c.forward.x};
    if (SimWaveFieldDot(c.up, up) < 0 || (std::fabs(pitch) > 1.5 && SimWaveFieldDot(c.up, north) < -1))
        c.up = {-c.up.x, -c.up.y, -c.up.z};
    c.tanX = std::tan(halfX);
    c.tanY = std::tan(halfY);
    c.nearDistance = 0.4;
    c.farDistance = far;
    c.camera.position = Row(hor, 3);
    // The corners run top left, top right, bottom right, bottom left, with the same index for the
    // near and far corner of an edge.
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        // The ray is not normalised: its part along forward is 1, so scaling it by a depth lands
        // on the plane at that depth. With the default half angles a far corner is about 1.30 *
        // far away from the camera.
        const SDouble3 ray = Add(Add(c.forward, c.right, sx[i] * c.tanX), c.up, sy[i] * c.tanY);
        c.camera.farCorners[i] = Add(c.camera.position, ray, far);
        c.camera.nearCorners[i] = Add(c.camera.position, ray, c.nearDistance);
    }
    c.camera.xAxis = c.right;
    c.camera.viewportFactor = 1000;
    c.camera.farDistance = float(far);
    return c;
}

TEST(SimWaveFieldGrid, DetailZeroGridAndIndexPattern) {
    // The index pattern depends on the detail level alone, so the grid needs no engine here.
    CSimWaveFieldGrid grid(nullptr);
    grid.SetDetail(0);
    EXPECT_EQ(grid.angles, 20);
    EXPECT_EQ(grid.ringCount, 40);
    EXPECT_EQ(grid.sampleCount, 800);
    // 20 angles times 40 rings give 800 vertices, and the skirt adds one more for each angle.
    EXPECT_EQ(grid.VertexCount(), 820);
    // 19 strips of 39 quads give 1482 triangles, and the skirt's 19 quads add 38.
    EXPECT_EQ(grid.triangleCount, 1520);
    ASSERT_EQ(grid.indices.count, 3 * 1520);
    // Keeps the stored order of the three indices, so the comparisons also fix the winding and the
    // starting vertex, not just the set of corners.
    auto tri = [&](int32_t t) {
        return std::array<int32_t, 3>{grid.indices[3 * t], grid.indices[3 * t + 1], grid.indices[3 * t + 2]};
    };
    // strip 0, ring 0: P = 0, Q = 1, S = 40, T = 41
    EXPECT_EQ(tri(0), (std::array<int32_t, 3>{41, 1, 0}));
    // Vertex numbers are angle * 40 + ring, so Q is one ring further out and S is the same ring at
    // the next angle. Both triangles share the diagonal from 0 to 41.
    EXPECT_EQ(tri(1), (std::array<int32_t, 3>{0, 40, 41}));
    // strip 10 (the middle of 20 angles) flips the diagonal: P = 400, Q = 401, S = 440, T = 441
    const int32_t middle = 2 * 10 * 39;
    EXPECT_EQ(tri(middle), (std::array<int32_t, 3>{401, 400, 440}));
    // Here the shared diagonal runs from 401 to 440, Q to S, instead of P to T.
    EXPECT_EQ(tri(middle + 1), (std::array<int32_t, 3>{440, 441, 401}));
    // the skirt after the grid: skirt vertex 800 under angle 0's outer vertex 39 and angle 1's 79
    const int32_t skirt = 2 * 19 * 39;
    // The skirt's triangles follow the 1482 of the grid. Angle a has its outer vertex at 40 * a +
    // 39 and its skirt vertex at 800 + a.
    EXPECT_EQ(tri(skirt), (std::array<int32_t, 3>{801, 800, 39}));
    EXPECT_EQ(tri(skirt + 1), (std::array<int32_t, 3>{39, 79, 801}));
}

TEST(SimWaveFieldGrid, DetailIsClampedToTheSixteenBitIndices) {
    CSimWaveFieldGrid grid(nullptr);
    struct Case {
        int32_t level, expected;
    };
    // Level 21 is accepted as it is, larger levels fall back to it and negative ones rise to 0.
    // Level 21 has 188 * 334 + 188 = 62980 vertices, which 16-bit indices can address.
    for (const Case c : {Case{21, 21}, Case{22, 21}, Case{1000, 21}, Case{-3, 0}}) {
        grid.SetDetail(c.level);
        EXPECT_EQ(grid.detail, c.expected) << c.level;
        EXPECT_LE(grid.VertexCount(), 65536) << c.level;
        int32_t highest = 0;
        for (int32_t i = 0; i < grid.indices.count; ++i)
            highest = std::max<int32_t>(highest, grid.indices[i]);
        // Equality checks both sides: no index points past the vertices, and the last skirt vertex
        // is really used.
        EXPECT_EQ(highest, grid.VertexCount() - 1) << c.level;
    }
    // The last case of the loop was -3, so the grid still stands at level 0.
    EXPECT_EQ(grid.angles, 20);
    grid.SetDetail(21);
    EXPECT_EQ(grid.angles, 188);
    EXPECT_EQ(grid.ringCount, 334);
}

// Points of the sea sphere seen through random frustums, within the far distance, lie inside the
// prepared window.
TEST(SimWaveFieldGrid, FrustumPointsLieInTheWindow) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const SWaveSettings one = seatest::Manual({{1.0f, 30, 0.3f, true}});
    engine.SetConditions(geo, &one, calm, 25);
    const double amplitude = engine.GetTotalAmplitude();
    // Without a real amplitude the random sphere radii below would collapse to the mean sea level
    // and the wave band would go untested.
    ASSERT_GT(amplitude, 0.1);
    // A fixed seed repeats the same trials on each run, so a reported trial number can be
    // reproduced. Adding or reordering draws changes all later trials.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const double height = 2 + 60 * unit(random), heading = 2 * kPi * unit(random);
        // The pitch stays between -0.05 and -1.45, below the horizontal but short of straight
        // down.
        const double pitch = -0.05 - 1.4 * unit(random), far = 300 + 3000 * unit(random);
        TestCamera c = MakeCamera(geo[0] + 0.001 * unit(random), geo[1], height, heading, pitch, far);
        CSimWaveFieldGrid grid(&engine);
        // The grid frame follows the camera, so the position goes in before the window is
        // computed, and globalToGrid is read after that.
        grid.Step(c.camera.position);
        SWaveFieldWindow w{};
        grid.ComputeWindow(c.camera, 0, &w);
        // The sea must be in view in each trial: even from 62 m at the flattest pitch, the lower
        // edge of the view looks 0.5 rad down and meets the water after about 130 m, well inside
        // the smallest far distance of 300 m.
        ASSERT_TRUE(w.visible) << trial;
        SDouble4x4 glbToGrid = grid.globalToGrid;
        for (int k = 0; k < 200; ++k) {
            const double tx = (2 * unit(random) - 1) * c.tanX, ty = (2 * unit(random) - 1) * c.tanY;
            const SDouble3 ray = Add(Add(c.forward, c.right, tx), c.up, ty);
            // nearest point of the sea sphere (radius within the wave band) along the ray
            const double radius = kSimWaveFieldSeaRadius + (2 * unit(random) - 1) * amplitude;
            // These are the coefficients of a * t * t + 2 * b * t + (|position|^2 - radius^2) = 0;
            // a is at least 1 because the ray is not normalised.
            const double b = SimWaveFieldDot(c.camera.position, ray), a = SimWaveFieldDot(ray, ray);
            const double disc =
                b * b - a * (SimWaveFieldDot(c.camera.position, c.camera.position) - radius * radius);
            // A negative discriminant means that the ray passes above the horizon and misses the
            // sphere.
            if (disc < 0)
                continue;
            // The smaller root is the near crossing; the larger one lies on the far side of the
            // earth.
            const double t = (-b - std::sqrt(disc)) / a;
            // inside the frustum and within the view's far distance (which also limits r1)
            const double reach = t * std::sqrt(a);
            if (t <= 0 || t > far || t < c.nearDistance || reach > far)
                continue;
            const SDouble3 p = Add(c.camera.position, ray, t);
            // Row vector times matrix, with the translation in row 3. The height in the grid frame
            // is not needed for a polar window.
            const double gx = p.x * glbToGrid.m[0][0] + p.y * glbToGrid.m[1][0] + p.z * glbToGrid.m[2][0] + glbToGrid.m[3][0];
            const double gy = p.x * glbToGrid.m[0][1] + p.y * glbToGrid.m[1][1] + p.z * glbToGrid.m[2][1] + glbToGrid.m[3][1];
            const double distance = std::hypot(gx, gy);
            // atan2 stays within -pi to pi but the window may run past either end, so the angle is
            // also tried a turn lower and higher. An angle of -3.1 lies in a window from 3.0 to
            // 3.4 because it equals 3.183.
            double angle = std::atan2(gy, gx);
            bool inAngle = w.fullCircle;
            for (int turn = -1; turn <= 1 && !inAngle; ++turn)
                inAngle = angle + 2 * kPi * turn >= w.a0 - 1e-4 && angle + 2 * kPi * turn <= w.a1 + 1e-4;
            EXPECT_TRUE(inAngle) << "trial " << trial << " angle " << angle << " window " << w.a0 << ".." << w.a1;
            EXPECT_GE(distance, w.r0 * 0.999 - 0.01) << "trial " << trial;
            EXPECT_LE(distance, w.r1 * 1.001 + 0.01) << "trial " << trial;
            ++checked;
        }
    }
    // Of the 12000 rays many are skipped above, so this keeps the test from passing with hardly a
    // point compared.
    EXPECT_GT(checked, 2000);
}

TEST(SimWaveFieldGrid, LookingDownGivesTheFullCircleWithUniformRings) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    CSimWaveFieldGrid grid(&engine);
    grid.SetDetail(0);
    // The pitch stops a millionth of a radian short of vertical, which leaves the camera's up
    // vector a tiny positive part along the local vertical.
    TestCamera c = MakeCamera(0.5, 0.2, 50, 0.3, -kPi / 2 + 1e-6, 1000);
    grid.Step(c.camera.position);
    SWaveFieldWindow w{};
    // Unlike ComputeWindow, Prepare also fills the rings and vertices that are read below.
    grid.Prepare(c.camera, 0, 0, &w);
    ASSERT_TRUE(w.visible);
    EXPECT_TRUE(w.fullCircle);
    EXPECT_FLOAT_EQ(w.a0, float(-kPi));
    EXPECT_FLOAT_EQ(w.a1, float(kPi));
    EXPECT_EQ(w.r0, 0.0f);
    EXPECT_NEAR(w.cameraHeight, 50.0f, 1e-3f);
    // 40 rings span 39 equal steps from the centre, so ring 0 has radius 0 and ring 39 lies at r1.
    for (int32_t i = 0; i < grid.ringCount; ++i)
        EXPECT_NEAR(grid.rings[i].radius, i * w.r1 / 39, 1e-3f * w.r1);
    // no trains: a flat sea
    for (int32_t i = 0; i < grid.VertexCount(); ++i)
        ASSERT_EQ(grid.vertices[i].height, 0.0f);
}

TEST(SimWaveFieldGrid, FarDistanceAndHorizonLimitTheWindow) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    CSimWaveFieldGrid grid(&engine);
    // looking at the horizon from 10 m: the horizon distance sqrt(h (h + 2R)) R / (R + h) limits r1
    TestCamera c = MakeCamera(0.5, 0.2, 10, 0, 0, 1e6);
    grid.Step(c.camera.position);
    SWaveFieldWindow w{};
    grid.ComputeWindow(c.camera, 0, &w);
    // The height comes from the window itself, so the check concerns the horizon formula and not
    // how the height was measured. For 10 m the result is about 11288 m, far below the far
    // distance of 1e6. The factor r / (r + h) turns the tangent's length into the distance from
    // the vertical through the camera.
    const double h = w.cameraHeight, r = kSimWaveFieldSeaRadius;
    EXPECT_NEAR(w.r1, std::sqrt(h * (h + 2 * r)) * r / (r + h), 1.0);
    // a far distance shorter than the horizon is the limit
    c = MakeCamera(0.5, 0.2, 10, 0, -0.05, 800);
    grid.Step(c.camera.position);
    grid.ComputeWindow(c.camera, 0, &w);
    EXPECT_FLOAT_EQ(w.r1, 800.0f);
    // With r1 = 800 and the viewport factor of 1000 set by MakeCamera the skirt hangs 3.2 m down;
    // the sign is negative because depth points below the surface.
    EXPECT_NEAR(w.skirtDepth, -4 * 800.0f / 1000.0f, 1e-5f);
}

TEST(SimWaveFieldGrid, HeightsAreTheTrainsTimesTheRingWeights) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const SWaveSettings two = seatest::Manual({{1.0f, 12, 0.3f, true}, {0.4f, 5, 1.3f, true}});
    engine.SetConditions(geo, &two, calm, 25);
    for (int32_t j = 0; j < engine.GetTrainCount(); ++j) {
        // Both trains count in full without fading in, so the ring weight is the one factor left
        // between a train's own height and its share in the vertex.
        engine.GetTrain(j)->weight = 1;
        engine.GetTrain(j)->fadingIn = false;
    }
    CSimWaveFieldGrid grid(&engine);
    grid.SetDetail(2);
    // The upper edge of the view looks 0.15 rad above the horizontal and the lower one 0.75 rad
    // below it, so the water under the camera is out of view and the window is a sector.
    TestCamera c = MakeCamera(geo[0], geo[1], 6, 0.4, -0.3, 400);
    grid.Step(c.camera.position);
    SWaveFieldWindow w{};
    grid.Prepare(c.camera, 0, 0, &w);
    ASSERT_TRUE(w.visible);
    ASSERT_FALSE(w.fullCircle);
    // the first 7/8 of the rings step out from r0, the rest reach r1
    EXPECT_NEAR(grid.rings[0].radius, w.r0, 1e-3f);
    EXPECT_NEAR(grid.rings[grid.ringCount - 1].radius, w.r1, 1e-2f * w.r1);
    // each train alone in an engine of its own answers the point query at the sample
    CSimWaveEngineImpl alone[2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    for (int32_t j = 0; j < 2; ++j) {
        // The single train gets the same conditions and full weight as in the shared engine, so
        // its point query gives the unweighted height to be scaled by the expected ring weight.
        const SWaveSettings only = seatest::Manual({two.manual[j]});
        alone[j].SetConditions(geo, &only, calm, 25);
        alone[j].GetTrain(0)->weight = 1;
        alone[j].GetTrain(0)->fadingIn = false;
    }
    int fullWeight = 0, noWeight = 0, partial = 0;
    for (int32_t a = 0; a < grid.angles; ++a)
        for (int32_t r = 0; r < grid.ringCount; ++r) {
            const int32_t i = a * grid.ringCount + r;
            const SWaveFieldSample& s = grid.samples[i];
            const double rho = grid.rings[r].radius;
            double expected = 0;
            for (int32_t j = 0; j < 2; ++j) {
                const double l = engine.GetTrain(j)->length;
                // The weight is 1 out to 8 lengths and falls linearly to 0 at 16. For a length of
                // 10 m it is 1 up to 80 m, 0.5 at 120 m and 0 from 160 m on.
                const double weight = std::clamp(1 - (rho - 8 * l) / (8 * l), 0.0, 1.0);
                EXPECT_NEAR(s.trainWeight[j], weight, 1e-6);
                fullWeight += weight == 1;
                noWeight += weight == 0;
                partial += weight > 0 && weight < 1;
                // The point is given in grid coordinates at height 0, and gridToGlobal tells the
                // query where that frame lies.
                const SFloat3 point = {s.position.x, s.position.y, 0};
                expected += weight * alone[j].GetWaterHeightAt(nullptr, &grid.gridToGlobal, &point);
            }
            // the point query also lowers the point by the earth's curvature
            const double drop = rho * rho / (2 * kSimWaveFieldSeaRadius);
            // Each of the two queries can bring in the drop once, at weight 1 at most, hence twice
            // the drop plus a little slack. At 400 m the drop is about 1.3 cm.
            EXPECT_NEAR(grid.vertices[i].height, expected, 2e-4 + 2.1 * drop) << "angle " << a << " ring " << r;
            EXPECT_EQ(grid.vertices[i].x, s.position.x);
        }
    // The three counters prove that the window reached the flat part, the ramp and the cut-off of
    // the weight, so none of them goes unchecked.
    EXPECT_GT(fullWeight, 0);
    EXPECT_GT(noWeight, 0);
    EXPECT_GT(partial, 0);
    // the skirt copies each angle's outermost vertex
    for (int32_t a = 0; a < grid.angles; ++a)
        EXPECT_EQ(grid.vertices[grid.sampleCount + a].height, grid.vertices[(a + 1) * grid.ringCount - 1].height);
}

} // namespace

namespace {

TEST(SimWaveFieldLayers, FracKeepsTheSign) {
    struct Case {
        double x;
        float expected;
    };
    // The fraction is cut towards zero, so -1.25 gives -0.25 and not 0.75, and a whole number
    // gives 0.
    for (const Case c : {Case{-1.25, -0.25f}, Case{1.5, 0.5f}, Case{0.3, 0.3f}, Case{-0.75, -0.75f}, Case{2, 0}})
        EXPECT_FLOAT_EQ(WaveFieldFrac(c.x), c.expected) << c.x;
}

// The texture coordinate of a point fixed on the water, in tiles along the layer's flow direction.
double TileCoordinate(const CSimWaveFieldGrid& grid, const SWaveFieldLayer& layer, double direction, const SDouble3& p,
                      int axis) {
    const SDouble4x4& m = grid.globalToGrid;
    const double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const double c = std::cos(direction), s = std::sin(direction);
    const double along = axis == 0 ? x * c + y * s : -x * s + y * c;
    // Axis 0 runs along the flow and axis 1 a quarter turn from it. The texture repeats, so
    // coordinates that differ by a whole number show the same texel.
    return along / layer.tileSize + layer.offset[axis];
}

TEST(SimWaveFieldLayers, TexturesStayOnTheWaterWhileTheGridFollowsTheCamera) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    CSimWaveFieldGrid grid(&engine);
    // The wind has a speed of 5 m/s, and a tenth of it, (0.3, 0.4), is the drift whose angle is
    // checked below.
    grid.windOverWater[0] = 3;
    grid.windOverWater[1] = 4;
    SDouble3 camera = {0, 0, 0};
    const SDouble4x4 start = seatest::HorizontalFrame(0.7, 0.2, 12);
    camera = {start.m[3][0], start.m[3][1], start.m[3][2]};
    // The first call places the grid at the camera; with a time step of 0 nothing drifts, so the
    // coordinates stored next are a pure reference.
    grid.StepLayers(0, camera);
    // A fixed point on the water 15 m north and about 3 m west of the starting camera.
    const SDouble4x4 water = seatest::HorizontalFrame(0.7 + 15 / 6371007.181, 0.2 - 4 / 6371007.181, 0);
    const SDouble3 point = {water.m[3][0], water.m[3][1], water.m[3][2]};
    float directions[3];
    grid.FlowDirections(directions);
    EXPECT_FLOAT_EQ(directions[0], std::atan2(0.4f, 0.3f));
    double before[2];
    for (int axis = 0; axis < 2; ++axis)
        before[axis] = TileCoordinate(grid, grid.bump, directions[0], point, axis);
    for (int move = 1; move <= 5; ++move) {
        const SDouble4x4 next = seatest::HorizontalFrame(0.7 + 7.0 * move / 6371007.181, 0.2 + 3.0 * move / 6371007.181, 12);
        // The time step is again 0, so a change of the coordinate can come only from the moved
        // grid, which the offset must cancel.
        grid.StepLayers(0, {next.m[3][0], next.m[3][1], next.m[3][2]});
        for (int axis = 0; axis < 2; ++axis) {
            const double after = TileCoordinate(grid, grid.bump, directions[0], point, axis);
            const double turns = after - before[axis];
            // The offset is kept as a fraction and may jump by a whole tile, so the difference
            // need only be near an integer, not near 0.
            EXPECT_NEAR(turns, std::round(turns), 1e-4) << "move " << move << " axis " << axis;
            EXPECT_LT(std::fabs(grid.bump.offset[axis]), 1.0f);
        }
    }
    // standing still, the bump layer drifts with a tenth of the wind: 0.5 m/s over 2 s on 32 m tiles
    const float u = grid.bump.offset[0], phase = grid.bumpPhase;
    // Passing the grid's own origin as the camera keeps the grid in place, which leaves time as
    // the only cause of change.
    grid.StepLayers(2, {grid.gridToGlobal.m[3][0], grid.gridToGlobal.m[3][1], grid.gridToGlobal.m[3][2]});
    // The offset falls by 0.5 * 2 / 32 = 0.03125 of a tile: for the pattern to move along the
    // flow, the coordinate at a fixed place has to decrease.
    EXPECT_NEAR(grid.bump.offset[0], WaveFieldFrac(u - 0.5 * 2 / 32), 1e-5f);
    EXPECT_NEAR(grid.bumpPhase, WaveFieldFrac(phase + 0.05), 1e-6f);
}

} // namespace

namespace {

TEST(SimWaveFieldLayers, WaveParamsFollowTheWindOverWater) {
    CSimWaveFieldGrid grid(nullptr);
    struct Case {
        float speed, direction;
        // Entries 0 and 1 are the cosine and sine of the direction, entry 2 is speed / 40 up to
        // 0.5, and entry 7 is the foam factor. The other nine are the same in the three cases.
        float expected[13];
    };
    const float h = float(std::sqrt(0.5));
    const Case cases[] = {
        // 10 m/s towards x: bump along the wind, height factor 10/40, foam factor capped at 1
        {10, 0, {1, 0, 0.25f, 1.0f / 32, 1, 0, 1.0f / 32, 1, 1, 0, 1.0f / 16, 0.5f, 1.1f}},
        // 30 m/s diagonally: the height factor stops at 20/40
        {30, float(kPi / 4), {h, h, 0.5f, 1.0f / 32, 1, 0, 1.0f / 32, 1, 1, 0, 1.0f / 16, 0.5f, 1.1f}},
        // 4 m/s towards -y
        {4, float(-kPi / 2), {0, -1, 0.1f, 1.0f / 32, 1, 0, 1.0f / 32, 0.5f, 1, 0, 1.0f / 16, 0.5f, 1.1f}},
    };
    for (const Case& c : cases) {
        // The array starts uninitialised, so SetWaveParams has to write all 13 values.
        float values[13];
        grid.SetWaveParams(c.speed, c.direction, values);
        for (int i = 0; i < 13; ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-6f) << c.speed << " value " << i;
    }
}

} // namespace
