// Geographic and global coordinates on the engine's sphere, the horizontal frame, global frames and
// centre-of-gravity frames; great circles through a global frame against GeographicLib's GeodSolve.
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"

#include "support/RunTool.h"
#include "Sim/support/SimDoubles.h"

#include <cstring>
#include <random>
#include <sstream>

namespace {

constexpr double kSimGlobalFramePi = 3.14159265358979323846;
constexpr double R = kSimEarthRadius;
// A few units in the last place of the earth's radius (about 1e-9 m each).
constexpr double kMetreTolerance = 1e-8;

class SimGlobalFrameTest : public StartedLibrary {};

TEST_F(SimGlobalFrameTest, GeographicToGlobalAtTheAxes) {
    struct Case {
        SDouble3 geo, global;
    };
    const Case cases[] = {
        {{0, 0, 0}, {R, 0, 0}},
        {{0, kSimGlobalFramePi / 2, 0}, {0, -R, 0}}, // east longitudes have negative y
        {{kSimGlobalFramePi / 2, 0, 0}, {0, 0, R}},
        {{0, 0, 100}, {R + 100, 0, 0}},
        {{0, -kSimGlobalFramePi / 2, -50}, {0, R - 50, 0}},
    };
    for (const Case& c : cases) {
        SDouble3 out;
        SimGeoToGlobal3(&out, &c.geo);
        ExpectNear3(out, c.global, kMetreTolerance, "SimGeoToGlobal3");
        SimGeoToGlobal2(&out, &c.geo.x);
        EXPECT_NEAR(VecLength_d3(out), R, kMetreTolerance);
    }
}

TEST_F(SimGlobalFrameTest, GlobalToGeographicUndoesTheConversion) {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> lat(-1.5, 1.5), lon(-kSimGlobalFramePi + 1e-9, kSimGlobalFramePi),
        height(-11000, 90000);
    for (int i = 0; i < 1000; ++i) {
        const SDouble3 geo = {lat(random), lon(random), height(random)};
        SDouble3 p, back;
        SimGeoToGlobal3(&p, &geo);
        SimGlobalToGeo(&back, &p);
        EXPECT_NEAR(back.x, geo.x, 1e-14);
        EXPECT_NEAR(back.y, geo.y, 1e-14);
        EXPECT_NEAR(back.z, geo.z, kMetreTolerance);
    }
}

TEST_F(SimGlobalFrameTest, HorizontalFrameAxes) {
    SDouble4x4 m;
    const SDouble3 pole = {0, 0, R};
    SimMatrixCreateHorToGlb(&m, &pole);
    ExpectNear3({m.m[0][0], m.m[0][1], m.m[0][2]}, {-1, 0, 0}, 0, "north");
    ExpectNear3({m.m[1][0], m.m[1][1], m.m[1][2]}, {0, -1, 0}, 0, "east");
    ExpectNear3({m.m[2][0], m.m[2][1], m.m[2][2]}, {0, 0, 1}, 0, "up");

    // At latitude 0, longitude 0 it is a new global frame's matrix, and the global-to-horizontal
    // matrix its inverse.
    const SDouble3 origin = {R, 0, 0};
    SimMatrixCreateHorToGlb(&m, &origin);
    CSimGlobalFrame frame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    const SDouble4x4 expected = {{{0, 0, 1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {R, 0, 0, 1}}};
    ExpectNearMatrix(m, expected, 0);
    ExpectNearMatrix(*frame.GetHorToGlbMatrix(), expected, 0);
    const SDouble4x4 inverse = {{{0, 0, 1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, -R, 1}}};
    ExpectNearMatrix(*frame.GetGlbToHorMatrix(), inverse, 0);
}

// Where a point in a frame's axes lies on the ground, seen from the frame's origin: metres north,
// east and up, from the latitude, longitude and height of both.
SDouble3 NorthEastUp(const SDouble4x4& toGlobal, const SDouble3& local) {
    SDouble3 origin, point, geo0, geo;
    VecTransform_d3_d4x4({0, 0, 0}, toGlobal, origin);
    VecTransform_d3_d4x4(local, toGlobal, point);
    SimGlobalToGeo(&geo0, &origin);
    SimGlobalToGeo(&geo, &point);
    return {(geo.x - geo0.x) * R, (geo.y - geo0.y) * R * std::cos(geo0.x), geo.z - geo0.z};
}

// The horizontal frame's x, y and z are north, east and up wherever it stands: a metre along y
// raises the longitude in both hemispheres and on both sides of the date line.
TEST_F(SimGlobalFrameTest, HorizontalFramesXIsNorthYEastAndZUp) {
    const double deg = kSimGlobalFramePi / 180;
    const SDouble3 places[] = {{52.5 * deg, 4.25 * deg, 0},
                               {-33.9 * deg, 151.2 * deg, 0},
                               {40.7 * deg, -74.0 * deg, 0},
                               {-54.8 * deg, -68.3 * deg, 0},
                               {0, 0, 0}};
    const struct {
        SDouble3 local, northEastUp;
    } axes[] = {{{1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}}};
    for (const SDouble3& geo : places) {
        SDouble3 at;
        SimGeoToGlobal3(&at, &geo);
        SDouble4x4 horToGlb;
        SimMatrixCreateHorToGlb(&horToGlb, &at);
        for (const auto& axis : axes)
            ExpectNear3(NorthEastUp(horToGlb, axis.local), axis.northEastUp, 1e-6, "a metre along the axis");
    }
}

// A boat's frame turns by roll about x, then pitch about y, then heading about z, in its horizontal
// frame. At heading 0 its x points north and its y east: on the right hand looking ahead, so +y is
// starboard. A positive heading turns the bow from north towards east (to starboard); a positive roll
// lifts the starboard side and puts the port side down; a positive pitch puts the bow down.
TEST_F(SimGlobalFrameTest, ABoatHeadingNorthHasStarboardEastAndPositiveRollPutsPortDown) {
    const double s = std::sin(0.2), c = std::cos(0.2);
    const struct {
        const char* what;
        SFloat3 angles; // roll, pitch, heading
        SDouble3 local, northEastUp;
    } cases[] = {
        {"heading 0: the bow north", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {"heading 0: starboard (+y) east", {0, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"heading 0: port (-y) west", {0, 0, 0}, {0, -1, 0}, {0, -1, 0}},
        {"heading 90 degrees: the bow east", {0, 0, float(kSimGlobalFramePi / 2)}, {1, 0, 0}, {0, 1, 0}},
        {"heading 90 degrees: starboard south", {0, 0, float(kSimGlobalFramePi / 2)}, {0, 1, 0}, {-1, 0, 0}},
        {"roll +0.2: starboard up", {0.2f, 0, 0}, {0, 1, 0}, {0, c, s}},
        {"roll +0.2: port down", {0.2f, 0, 0}, {0, -1, 0}, {0, -c, -s}},
        {"roll -0.2: starboard down", {-0.2f, 0, 0}, {0, 1, 0}, {0, c, -s}},
        {"pitch +0.2: the bow down", {0, 0.2f, 0}, {1, 0, 0}, {c, 0, -s}},
        {"roll then heading: port down on an east heading", {0.2f, 0, float(kSimGlobalFramePi / 2)}, {0, -1, 0},
         {c, 0, -s}},
    };
    const double deg = kSimGlobalFramePi / 180;
    const SDouble3 geo = {52.5 * deg, 4.25 * deg, 0};
    for (const auto& k : cases) {
        CSimCGFrame boat(TestGuid(1), TestGuid(2), nullptr);
        boat.SetGeoPosition(&geo);
        boat.SetAngles(&k.angles);
        // Float angles: sines to about 1e-8.
        ExpectNear3(NorthEastUp(*boat.GetGlobalMatrix(), k.local), k.northEastUp, 1e-6, k.what);
    }
}

TEST_F(SimGlobalFrameTest, CurvatureDropOfAKilometre) {
    const float offset[2] = {1000, 0};
    // Exactly -(1000^2) / (2R) to first order.
    EXPECT_NEAR(SimEarthCurvatureDrop(&R, offset), -0.0785, 5e-5);
    const float zero[2] = {0, 0};
    EXPECT_EQ(SimEarthCurvatureDrop(&R, zero), 0.0);
}

TEST_F(SimGlobalFrameTest, GeoPositionReadsBackAsSetAndAnEqualOneChangesNothing) {
    CSimGlobalFrame frame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    const SDouble3 geo = {0.7, -2.1, 12.5};
    frame.SetGeoPosition(&geo);
    EXPECT_EQ(frame.GetGeoPosition()->x, 0.7);
    EXPECT_EQ(frame.GetGeoPosition()->y, -2.1);
    EXPECT_EQ(frame.GetGeoPosition()->z, 12.5);
    frame.GetGlobalMatrix();
    frame.SetChanged(false);
    frame.SetGeoPosition(&geo);
    EXPECT_FALSE(frame.IsChanged());
    EXPECT_EQ(frame.flags & kFrameGlobalStale, 0u);
    SDouble3 origin;
    SimGeoToGlobal3(&origin, &geo);
    ExpectNear3(*frame.GetGlobalPosition(), origin, kMetreTolerance);
}

TEST_F(SimGlobalFrameTest, OpacityIsClamped) {
    CSimGlobalFrame frame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    const std::pair<float, float> cases[] = {{1.5f, 1}, {-0.2f, 0}, {0.3f, 0.3f}, {NAN, 0}, {1, 1}};
    for (auto [in, out] : cases) {
        frame.SetOpacity(in);
        EXPECT_EQ(frame.GetOpacity(), out) << in;
    }
}

TEST_F(SimGlobalFrameTest, CentreOfGravityFrameTurnsAboutItsCentre) {
    CSimCGFrame frame(TestGuid(1), TestGuid(2), nullptr);
    const SFloat3 angles = {4.0f, 0, 0};
    frame.SetAngles(&angles);
    EXPECT_FLOAT_EQ(frame.angles[0], 4.0f - 2 * float(kSimGlobalFramePi));

    // Half a turn about z with the centre at (1, 0, 0): the centre stays where the set matrix puts
    // the frame, and the frame's origin swings to the other side.
    const SFloat3 turn = {0, 0, float(kSimGlobalFramePi)}, cg = {1, 0, 0};
    frame.SetAngles(&turn);
    frame.SetCenterOfGravity(&cg);
    const SDouble3 position = {10, 0, 0};
    frame.SetPosition(&position);
    SDouble3 centre, origin;
    VecTransform_d3_d4x4({1, 0, 0}, *frame.GetEffectiveMatrix(), centre);
    VecTransform_d3_d4x4({0, 0, 0}, *frame.GetEffectiveMatrix(), origin);
    ExpectNear3(centre, {10, 0, 0}, 1e-6);
    ExpectNear3(origin, {11, 0, 0}, 1e-6);
}

TEST_F(SimGlobalFrameTest, KeptSinesAndCosinesFollowTheAngles) {
    CSimCGFrame frame(TestGuid(1), TestGuid(2), nullptr);
    const auto expectPairs = [&](const char* when) {
        // Bit for bit, so that a NaN angle's values compare too.
        for (int axis = 0; axis < 3; ++axis) {
            double kept[2], direct[2];
            frame.AngleSinCos(axis, kept[0], kept[1]);
            SinCosD(frame.angles[axis], direct[0], direct[1]);
            EXPECT_EQ(std::memcmp(kept, direct, sizeof kept), 0) << when << " " << axis;
            float keptF[2], directF[2];
            frame.AngleSinCosF(axis, keptF[0], keptF[1]);
            SinCosF(frame.angles[axis], directF[0], directF[1]);
            EXPECT_EQ(std::memcmp(keptF, directF, sizeof keptF), 0) << when << " " << axis;
        }
    };
    expectPairs("at creation");
    const SFloat3 angles = {0.3f, -1.2f, 2.5f};
    frame.SetAngles(&angles);
    expectPairs("set");
    const SDouble4x4 turned = *frame.GetEffectiveMatrix();
    // A second change, and angles written past SetAngles, are seen too.
    const SFloat3 other = {-0.7f, 0.1f, 2.5f};
    frame.SetAngles(&other);
    expectPairs("changed");
    frame.angles[1] = -0.0f;
    frame.angles[2] = NAN;
    expectPairs("written");
    frame.SetAngles(&angles);
    frame.MarkDirty();
    EXPECT_TRUE(MatrixIsEqual_d4x4(*frame.GetEffectiveMatrix(), turned)) << "the rotation from kept values";
}

TEST_F(SimGlobalFrameTest, SetGlobalPositionPutsTheEffectivePositionOnTheTarget) {
    CSimCGFrame frame(TestGuid(1), TestGuid(2), nullptr);
    const SDouble3 position = {3, -4, 2};
    frame.SetPosition(&position);
    const SDouble3 geo = {0.9, 0.3, 0};
    SDouble3 target;
    SimGeoToGlobal3(&target, &geo);
    frame.SetGlobalPosition(&target);
    // The rotation at the target and at the shifted origin differ by a few metres over the earth's
    // radius, which moves the position by far less than a millimetre.
    ExpectNear3(*frame.GetGlobalPosition(), target, 1e-5);
}

// GeodSolve on a sphere of the engine's radius (flattening 0) gives the reference great circles.
// Its results are exact to well below a micrometre; ours pass through the horizontal frame and the
// matrix chain in double precision (about 1e-9 m per operation on the earth's radius).
constexpr double kDegreeTolerance = 1e-9; // about 0.1 mm on the earth
constexpr double kDistanceTolerance = 1e-4;

TEST(GeodesicOracle, GreatCirclesThroughAGlobalFrameAgreeWithGeodSolve) {
    LibStart();
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> lat(-80, 80), lon(-180, 180), azimuth(-180, 180), distance(1, 1.5e7);
    struct Trip {
        double lat1, lon1, azi, s;
        double lat2, lon2, chordDistance;
    };
    std::vector<Trip> trips;
    std::ostringstream direct, inverse;
    direct.precision(17);
    inverse.precision(17);
    for (int i = 0; i < 300; ++i) {
        Trip t = {lat(random), lon(random), azimuth(random), distance(random), 0, 0, 0};
        const double d2r = kSimGlobalFramePi / 180;
        // Out along the great circle in the horizontal frame of the start, through a global frame
        // and a child frame standing at the end point.
        CSimGlobalFrame root(TestGuid(1), TestGuid(2), nullptr, 0, 0);
        CSimFrame end(TestGuid(3), nullptr, 0);
        root.AddChild(&end);
        const SDouble3 start = {t.lat1 * d2r, t.lon1 * d2r, 0};
        root.SetGeoPosition(&start);
        const double angle = t.s / R;
        const SDouble3 local = {R * std::sin(angle) * std::cos(t.azi * d2r), R * std::sin(angle) * std::sin(t.azi * d2r),
                                R * std::cos(angle) - R};
        end.SetPosition(&local);
        SDouble3 geo2;
        SimGlobalToGeo(&geo2, end.GetGlobalPosition());
        t.lat2 = geo2.x / d2r;
        t.lon2 = geo2.y / d2r;
        // Back: the arc between the two global points.
        SDouble3 p1;
        SimGeoToGlobal3(&p1, &start);
        const SDouble3& p2 = *end.GetGlobalPosition();
        const SDouble3 cross = {p1.y * p2.z - p1.z * p2.y, p1.z * p2.x - p1.x * p2.z, p1.x * p2.y - p1.y * p2.x};
        t.chordDistance = R * std::atan2(VecLength_d3(cross), p1.x * p2.x + p1.y * p2.y + p1.z * p2.z);
        root.RemoveChild(&end);
        trips.push_back(t);
        direct << t.lat1 << ' ' << t.lon1 << ' ' << t.azi << ' ' << t.s << '\n';
        inverse << t.lat1 << ' ' << t.lon1 << ' ' << t.lat2 << ' ' << t.lon2 << '\n';
    }
    std::string out;
    ASSERT_EQ(RunTool("GeodSolve -e 6371007.181 0 -p 12", direct.str(), out), 0) << "GeodSolve missing or failed";
    std::istringstream directOut(out);
    ASSERT_EQ(RunTool("GeodSolve -i -e 6371007.181 0 -p 12", inverse.str(), out), 0);
    std::istringstream inverseOut(out);
    for (const Trip& t : trips) {
        double lat2, lon2, azi2, azi1, azi2b, s12;
        ASSERT_TRUE(directOut >> lat2 >> lon2 >> azi2);
        ASSERT_TRUE(inverseOut >> azi1 >> azi2b >> s12);
        const double dLon = std::remainder(t.lon2 - lon2, 360.0);
        EXPECT_NEAR(t.lat2, lat2, kDegreeTolerance) << t.lat1 << ' ' << t.lon1 << ' ' << t.azi << ' ' << t.s;
        EXPECT_NEAR(dLon, 0, kDegreeTolerance) << t.lat1 << ' ' << t.lon1 << ' ' << t.azi << ' ' << t.s;
        EXPECT_NEAR(s12, t.s, kDistanceTolerance);
        EXPECT_NEAR(t.chordDistance, t.s, kDistanceTolerance);
    }
    LibEnd();
}

} // namespace
