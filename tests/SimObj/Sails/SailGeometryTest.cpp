// Band area and centre, camber arcs and the fold, roll and gather mappings.
#include "SimObj/Sails/SailGeometry.h"

#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Emptying the list first lets a test refill one it has already used. The points are taken as
// given, so a closed ring needs its first point repeated at the end.
void SailGeomFill(CItemArray<SFloat3>& a, std::initializer_list<SFloat3> points) {
    a.SetCount(0);
    for (const SFloat3& p : points)
        a.Add(p);
}

// A 2 x 1 band from the tack (0, 0) aft to x = -2, closed.
void SailGeomRectangle(CItemArray<SFloat3>& outline, float z0, float z1) {
    // The width is fixed at 2 and the height is z1 - z0, which is where the extents expected by
    // the fold and roll tests come from. The fifth point repeats the first.
    SailGeomFill(outline, {{0, 0, z0}, {-2, 0, z0}, {-2, 0, z1}, {0, 0, z1}, {0, 0, z0}});
}

// Output is sized before its address is taken, because the run holds bare pointers into both
// vectors. Neither vector may be resized or destroyed while the run is in use. Both strides are in
// bytes.
SSailPointRun SailGeomRun(std::vector<SFloat3>& in, std::vector<SFloat3>& out) {
    out.resize(in.size());
    return {in.data(), int32_t(sizeof(SFloat3)), out.data(), int32_t(sizeof(SFloat3)), int32_t(in.size())};
}

} // namespace

// Two triangles of area 1 make up the 2 x 1 rectangle. Their centres (-4/3, 1/3) and (-2/3, 2/3)
// average to (-1, 0.5) in x and z, while the scattered y values must have no effect.
TEST(SailGeometry, RectangleAreaAndCentre) {
    CItemArray<SFloat3> points;
    SailGeomFill(points, {{0, 5, 0}, {-2, 7, 0}, {-2, 1, 1}, {0, 0, 1}});
    CItemArray<SSailTriangle> triangles;
    triangles.Add({{0, 1, 2}});
    triangles.Add({{0, 2, 3}});
    float area = 0;
    // Starting from 9 shows that each component is written, y included, which must come out as 0.
    SFloat3 centre = {9, 9, 9};
    SailPolygonAreaAndCentre(points, triangles, area, centre);
    EXPECT_FLOAT_EQ(area, 2); // y never enters
    EXPECT_FLOAT_EQ(centre.x, -1);
    EXPECT_EQ(centre.y, 0);
    EXPECT_FLOAT_EQ(centre.z, 0.5f);

    // A degenerate list gives a zero centre, not a division by zero.
    triangles.SetCount(0);
    // Naming point 0 twice gives a triangle without area in a list that is not empty. Area and
    // centre still hold 2 and (-1, 0, 0.5) from the first call, so the zeros below must be written
    // by this one.
    triangles.Add({{0, 0, 1}});
    SailPolygonAreaAndCentre(points, triangles, area, centre);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.z, 0);
}

// Up to a depth of half the chord the shape is a circular arc; beyond it, a half circle on two
// straight sides. Chord 2 with depth 2 gives pi for the half circle and 1 for each side, pi + 2. A
// length no longer than the chord has depth 0. Rows with tolerance 0 demand the exact value.
TEST(SailGeometry, ArcLengthAndDepthExamples) {
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        bool toLength; // ArcLengthFromDepth, else DepthFromArcLength
        float chord, argument;
        double expected, tolerance;
    } cases[] = {
        {"half circle", true, 2, 1, pi, 1e-6},
        {"deeper than a half circle", true, 2, 2, pi + 2, 1e-6},
        {"flat", true, 2, 0, 2, 0},
        {"quarter depth", true, 4, 1, 4 * 2 * std::atan(0.5) * 1.25, 1e-6}, // R = 2.5, half angle 2 atan(1/2)
        {"half circle boundary", false, 2, float(pi), 1, 1e-5},
        {"straight sides", false, 2, float(pi + 2), 2, 1e-6},
        {"length of the chord", false, 2, 2, 0, 0},   // used to end the bisection at 0 / 0
        {"shorter than the chord", false, 2, 1.5f, 0, 0},
        {"zero chord", false, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const double got =
            c.toLength ? ArcLengthFromDepth(c.chord, c.argument) : DepthFromArcLength(c.chord, c.argument);
        EXPECT_NEAR(got, c.expected, c.tolerance) << c.name;
    }
}

// The circular arc over chord c with depth d <= c / 2 has radius (h^2 + d^2) / 2d and half angle
// 2 atan(d / h). Float results carry about 1e-7 relative; the grid starts at d = c / 50, where the
// inverse loses about 3e-5 relative to the rounding of L.
TEST(SailGeometryOracle, ArcLengthMatchesNumpyAndDepthInvertsIt) {
    // Six chords with 25 depths each, from 2 % of the chord up to half of it, where the arc
    // becomes a half circle.
    std::ostringstream input;
    std::vector<std::pair<float, float>> grid;
    for (float c : {0.1f, 0.5f, 1.0f, 2.5f, 7.0f, 20.0f})
        for (int k = 1; k <= 25; ++k)
            grid.push_back({c, c * 0.02f * float(k)});
    // Nine significant digits bring a float back unchanged, so Python computes from the same
    // chords and depths as the code under test.
    input.precision(9);
    for (auto [c, d] : grid)
        input << c << ' ' << d << '\n';
    TempFolder folder;
    const std::string script = folder.Path("arc.py");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before RunTool starts Python. A named stream would have to be closed first.
    std::ofstream(script) << R"(
import sys
import numpy as np
rows = np.loadtxt(sys.stdin, ndmin=2)
c, d = rows[:, 0], rows[:, 1]
h = c / 2
print('\n'.join('%.17g' % v for v in 2 * (h * h + d * d) / (2 * d) * 2 * np.arctan(d / h)))
)";
    std::string output;
    // A failed run ends the test here, before the loop below would try to read results that were
    // never printed.
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    // The script prints one length per input row in the same order, so results are matched to the
    // grid by position alone. Output that stops early fails the read.
    for (auto [c, d] : grid) {
        double expected = 0;
        ASSERT_TRUE(lines >> expected);
        EXPECT_NEAR(ArcLengthFromDepth(c, d), expected, 1e-5 * expected) << "c " << c << " d " << d;
        // The inverse gets numpy's length, not the one from ArcLengthFromDepth, so that matching
        // errors in the two functions cannot cancel out.
        EXPECT_NEAR(DepthFromArcLength(c, float(expected)), d, 1e-4 * d) << "c " << c << " d " << d;
    }
}

// With nothing reefed, the only change is the last offset, 0.25, taken off z. Two of the points
// lie on the border of the outline, at z = 0 and at the corner (-2, 1), and must pass through like
// the inner one.
TEST(SailGeometry, FoldWithoutReefKeepsEveryPointAndItsCamber) {
    CItemArray<SFloat3> outline;
    SailGeomRectangle(outline, 0, 1);
    std::vector<SFloat3> in = {{-1, 0.1f, 0.5f}, {-0.5f, 0.3f, 0.0f}, {-2, 0.05f, 1}}, out;
    SSailMappedExtent extent = {0, 0, {7, 7, 7}};
    SailFoldPoints(outline, SailGeomRun(in, out), 1, 0, 0, 0, 0.25f, extent);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i].x, in[i].x) << i;
        EXPECT_FLOAT_EQ(out[i].y, in[i].y) << i;
        EXPECT_FLOAT_EQ(out[i].z, in[i].z - 0.25f) << i;
    }
    // The offset moves the centre along with the points but leaves the size alone. The centre
    // starts at 7 to show that it is replaced.
    EXPECT_FLOAT_EQ(extent.width, 2);
    EXPECT_FLOAT_EQ(extent.height, 1);
    EXPECT_FLOAT_EQ(extent.centre.x, -1);
    EXPECT_FLOAT_EQ(extent.centre.z, 0.5f - 0.25f);
}

// A band from z = 0 to 1 reefed by 0.4: everything below the fold line moves onto it, flat, within the
// crossing range of the outline.
TEST(SailGeometry, FoldCollapsesTheReefedClothOntoTheLine) {
    CItemArray<SFloat3> outline;
    SailGeomRectangle(outline, 0, 1);
    struct Case {
        // expectedF is the share of its camber that a collapsed point keeps: none at a visible
        // size of 1 or 6, half at 12, where y goes from 0.2 to 0.1.
        float visible, reefed, expectedF;
    } cases[] = {{1.0f, 0.4f, 0}, {6.0f, 0.4f, 0}, {12.0f, 0.4f, 0.5f}};
    for (const Case& c : cases) {
        // The reef of 0.4 becomes the new z = 0. The first two points lie below it and land on the
        // line; the second also starts aft of the outline and is pulled from x = -3 to -2. The
        // third moves from 0.9 to 0.5. The remaining height is 1 - 0.4 = 0.6, with its centre at
        // 0.3.
        std::vector<SFloat3> in = {{-1, 0.2f, 0.1f}, {-3, 0.2f, 0.2f}, {-1, 0.2f, 0.9f}}, out;
        SSailMappedExtent extent = {0, 0, {0, 0, 0}};
        SailFoldPoints(outline, SailGeomRun(in, out), c.visible, c.reefed, 0, 0, 0, extent);
        EXPECT_FLOAT_EQ(out[0].z, 0) << "the line, in the shifted band";
        EXPECT_NEAR(out[0].y, c.expectedF * 0.2f, 1e-6) << c.visible;
        EXPECT_FLOAT_EQ(out[1].x, -2) << "clamped into the crossings";
        EXPECT_FLOAT_EQ(out[1].z, 0);
        EXPECT_FLOAT_EQ(out[2].z, 0.5f) << "kept";
        EXPECT_FLOAT_EQ(out[2].y, 0.2f) << "more than its camber above the line";
        EXPECT_FLOAT_EQ(extent.width, 2);
        EXPECT_FLOAT_EQ(extent.height, 0.6f);
        EXPECT_FLOAT_EQ(extent.centre.z, 0.3f);
    }
}

TEST(SailGeometry, FoldAlongATurnedBoomPutsCollapsedPointsOnItsLine) {
    CItemArray<SFloat3> outline;
    SailGeomRectangle(outline, 0, 2);
    const float angle = 0.3f, s = std::sin(angle), c = std::cos(angle);
    // Measured along the line's normal (s, c), the points lie at about 0.18, 0.13 and 0.61, each
    // short of the 0.7 reefed, so all three have to collapse.
    std::vector<SFloat3> in = {{-1, 0.2f, 0.5f}, {-1.5f, 0.2f, 0.6f}, {-0.2f, 0.0f, 0.7f}}, out;
    SSailMappedExtent extent = {0, 0, {0, 0, 0}};
    SailFoldPoints(outline, SailGeomRun(in, out), 2, 0.7f, angle, 0, 0, extent);
    for (const SFloat3& p : out)
        EXPECT_NEAR(p.x * s + p.z * c, 0, 1e-5) << "on the line through the tack";
    EXPECT_EQ(out[0].y, 0) << "flattened";
}

TEST(SailGeometry, RollCollapsesTheFurledClothOntoTheStay) {
    CItemArray<SFloat3> outline;
    SailGeomRectangle(outline, 0, 1);
    // With 0.5 furled, the first point, 0.2 aft of the luff at x = 0, goes onto the stay and loses
    // its camber. The others move forward by 0.5, from -1.0 to -0.5 and from -1.9 to -1.4, at
    // unchanged height. The width drops from 2 to 1.5.
    std::vector<SFloat3> in = {{-0.2f, 0.3f, 0.5f}, {-1.0f, 0.3f, 0.25f}, {-1.9f, 0.4f, 0.75f}}, out;
    SSailMappedExtent extent = {0, 0, {0, 0, 0}};
    SailRollPoints(outline, SailGeomRun(in, out), {1, 0, 0}, 0.5f, -float(std::numbers::pi) / 2, 0, extent);
    EXPECT_NEAR(out[0].x, 0, 1e-6);
    EXPECT_NEAR(out[0].z, 0.5f, 1e-6);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_NEAR(out[1].x, -0.5f, 1e-6) << "kept cloth moves forward by the furled length";
    EXPECT_NEAR(out[1].z, 0.25f, 1e-6);
    EXPECT_NEAR(out[2].x, -1.4f, 1e-6);
    EXPECT_NEAR(out[2].y, 0.4f, 1e-6);
    EXPECT_NEAR(extent.width, 1.5f, 1e-6);
    EXPECT_NEAR(extent.height, 1, 1e-6);
}

TEST(SailGeometry, NothingLeftAboveTheFoldKeepsPointsFinite) {
    CItemArray<SFloat3> outline;
    SailGeomRectangle(outline, 0, 1);
    std::vector<SFloat3> in = {{-1, 0.2f, 0.5f}}, out;
    // Reefing 2 from a band 1 high leaves nothing. Width and height must be reset from 3 to 0, but
    // the centre keeps its old value, so it means nothing when the extent is 0.
    SSailMappedExtent extent = {3, 3, {5, 5, 5}};
    SailFoldPoints(outline, SailGeomRun(in, out), 1, 2, 0, 0, 0, extent);
    EXPECT_EQ(extent.width, 0);
    EXPECT_EQ(extent.height, 0);
    EXPECT_EQ(extent.centre.x, 5) << "centre untouched";
    EXPECT_FLOAT_EQ(out[0].x, -1);
    EXPECT_EQ(out[0].z, 0);
}

TEST(SailGeometry, GatherMovesTowardsTheTargetAndStopsOnIt) {
    CItemArray<SFloat3> outline;
    SailGeomFill(outline, {{0, 0, 0}, {-4, 0, 0}, {0, 0, 3}, {0, 0, 0}});
    // The first point is sqrt(17), about 4.12, from the target and moves 1 of that. The second is
    // only 0.5 away, so a full step would overshoot and it stops at z = 1. The offset of 0.5 then
    // brings it back to its starting value.
    std::vector<SFloat3> in = {{-4, 0, 0}, {0, 0, 0.5f}}, out;
    SSailMappedExtent extent = {0, 0, {0, 0, 0}};
    SailGatherPoints(outline, SailGeomRun(in, out), true, 1, {0, 0, 1}, 0, 0.5f, extent);
    EXPECT_NEAR(out[0].x, -4 + 4 / std::sqrt(17.0), 1e-6); // one metre along (4, 0, 1)
    EXPECT_NEAR(out[0].z, 1 / std::sqrt(17.0) - 0.5, 1e-6);
    EXPECT_EQ(out[1].x, 0);
    EXPECT_FLOAT_EQ(out[1].z, 0.5f) << "onto the target, less the offset";
    // With the flag false the destination is not written, so the 9s must survive.
    std::vector<SFloat3> untouched = {{9, 9, 9}, {9, 9, 9}};
    SSailPointRun run = {in.data(), 12, untouched.data(), 12, 2};
    SailGatherPoints(outline, run, false, 1, {0, 0, 1}, 0, 0.5f, extent);
    EXPECT_EQ(untouched[0].x, 9);
}

// 200 random star-shaped outlines (simple polygons) cut into five bands of 1 m: shapely's intersection of
// each outline with each strip must have the band polygon's area and centroid. Float crossings carry
// about 1e-7 relative, so 1e-5 of the outline's area and of its 5 m size is a wide margin; the five
// band areas add up to the outline's.
TEST(SailGeometryOracle, BandsMatchShapelysStripIntersections) {
    std::mt19937 random(5102);
    std::uniform_real_distribution<float> unit(0, 1);
    std::ostringstream input;
    input.precision(9);
    CItemArray<SFloat3> outline, band;
    for (int n = 0; n < 200; ++n) {
        outline.SetCount(0);
        const int corners = 5 + int(unit(random) * 25);
        // Radii stay below 2.5 around z = 2.5, which keeps the outline between z = 0 and 5, the
        // range the five bands cover.
        const float cx = -1.5f - unit(random), cz = 2.5f;
        for (int k = 0; k < corners; ++k) {
            // The jitter of at most 0.8 of a step keeps the angles rising, so the edges cannot
            // cross. Even with five corners, neighbours are at most 1.8 x 72 = 129.6 degrees
            // apart, so the centre stays inside.
            const float a = 2 * float(M_PI) * (float(k) + 0.8f * unit(random)) / float(corners);
            const float r = 0.4f + 2.1f * unit(random);
            outline.Add({cx + r * std::cos(a), 0, cz + r * std::sin(a)});
        }
        outline.Add(outline[0]);
        input << "outline";
        for (int32_t k = 0; k < outline.count; ++k)
            input << ' ' << outline[k].x << ' ' << outline[k].z;
        input << '\n';
        for (int i = 0; i < 5; ++i) {
            // Neighbouring bands share their cutting height, so together they cover the outline
            // without gap or overlap. An empty band still gets its line and counts as area 0.
            SailClipOutlineToBand(outline, float(i), float(i + 1), band);
            input << "band " << i;
            for (int32_t k = 0; k < band.count; ++k)
                input << ' ' << band[k].x << ' ' << band[k].z;
            input << '\n';
        }
    }
    outline.Clear();
    band.Clear();
    TempFolder folder;
    const std::string script = folder.Path("bands.py");
    // The script sums cross products around each ring; the repeated last point of a closed ring
    // adds nothing. Bands must follow their outline in order from 0 to 4, because the total starts
    // again at each outline and is checked at band 4.
    std::ofstream(script) << R"(
import sys
from shapely.geometry import Polygon, box
outline, fails, count = None, 0, 0
def ring_area_centroid(xy):
    a = cx = cz = 0.0
    for (x0, z0), (x1, z1) in zip(xy, xy[1:] + xy[:1]):
        c = x0 * z1 - x1 * z0
        a += c; cx += (x0 + x1) * c; cz += (z0 + z1) * c
    if abs(a) < 1e-12: return 0.0, (0.0, 0.0)
    return abs(a) / 2, (cx / (3 * a), cz / (3 * a))
for line in sys.stdin:
    w = line.split()
    v = list(map(float, w[2 if w[0] == 'band' else 1:]))
    xy = list(zip(v[0::2], v[1::2]))
    if w[0] == 'outline':
        outline = Polygon(xy); total = 0.0
        continue
    i = int(w[1])
    want = outline.intersection(box(-100, i, 100, i + 1))
    area, (cx, cz) = ring_area_centroid(xy) if len(xy) >= 3 else (0.0, (0.0, 0.0))
    total += area
    count += 1
    tol = 1e-5 * outline.area
    if abs(area - want.area) > tol:
        fails += 1; print('FAIL area', want.area, area)
    elif want.area > 1e-3 and (abs(cx - want.centroid.x) > 5e-5 or abs(cz - want.centroid.y) > 5e-5):
        fails += 1; print('FAIL centroid', want.centroid, cx, cz)
    if i == 4 and abs(total - outline.intersection(box(-100, 0, 100, 5)).area) > tol:
        fails += 1; print('FAIL sum', total)
print('checked %d bands' % count)
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-shapely missing";
    // 200 outlines with five bands each. The script prints a line for each mismatch, so comparing
    // the whole output catches both a failure and a missing band.
    EXPECT_EQ(output, "checked 1000 bands\n");
}
