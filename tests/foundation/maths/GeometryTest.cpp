// Plane and space geometry: segments, intersections, sides, polygons, rectangles and the solvers.
#include "foundation/maths/Geometry.h"
#include "foundation/maths/Numeric.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds an edge list from bare vertices. Edge i runs from vertex i to the next one: in the unit
// square below, edge 0 is (0, 0) to (1, 0) and tests as horizontal, edge 1 is (1, 0) to (1, 1) and
// tests as vertical.
std::vector<SPolygonEdgeD> Polygon(std::initializer_list<SDouble2> vertices) {
    std::vector<SPolygonEdgeD> edges;
    for (const SDouble2& v : vertices) {
        SPolygonEdgeD e{};
        e.x = v.x;
        e.y = v.y;
        edges.push_back(e);
    }
    // Runs after the loop because an edge's slope and flags depend on the following vertex too, so
    // the whole list has to be in place.
    PolygonBuildEdges_d2(edges.data(), int32_t(edges.size()));
    return edges;
}

// t is the position of the nearest point along a to b, held within 0 to 1. For a (0, 0), b (4, 0),
// p (1, 2) the dot product is 4 and the squared length 16, so t is 0.25 and the distance 2. For p
// (5, 4) and b (2, 0) the dot product 10 exceeds 4, so t stops at 1 and the distance is measured
// from b: 3, 4, 5.
TEST(DistanceToSegment, EndsAndInterior) {
    struct Case {
        SDouble2 a, b, p;
        double distance, t;
    } cases[] = {
        {{1, 1}, {1, 1}, {4, 5}, 5, 0},   // zero-length segment: distance to a
        {{0, 0}, {2, 0}, {5, 4}, 5, 1},   // beyond b
        {{0, 0}, {2, 0}, {2, 3}, 3, 1},   // exactly at b's projection: dot equals len2
        {{0, 0}, {2, 0}, {-3, -4}, 5, 0}, // before a
        {{0, 0}, {4, 0}, {1, 2}, 2, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p (" << c.p.x << ", " << c.p.y << ")");
        // -1 lies outside the range of t, so a function that forgets to write it fails the
        // comparison.
        double t = -1;
        EXPECT_DOUBLE_EQ(DistToLineSegment_d(&c.a, &c.b, &c.p, &t), c.distance);
        EXPECT_EQ(t, c.t);
        // The inputs are small integers, which float holds exactly, so both precisions can share
        // one table.
        SFloat2 af = {float(c.a.x), float(c.a.y)}, bf = {float(c.b.x), float(c.b.y)},
                pf = {float(c.p.x), float(c.p.y)};
        float tf = -1;
        EXPECT_FLOAT_EQ(DistToLineSegment_f(&af, &bf, &pf, &tf), float(c.distance));
        EXPECT_EQ(tf, float(c.t));
    }
}

TEST(Intersections, LinesCrossOrReportParallel) {
    // The points only define infinite lines, so a crossing may lie outside the spans between them,
    // as the case with u0 and u1 below shows.
    SDouble2 p0 = {0, 0}, p1 = {1, 0}, q0 = {0, -1}, q1 = {0, 1}, out;
    EXPECT_TRUE(IntersectLinesD(&p0, &p1, &q0, &q1, &out));
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.0);
    SDouble2 r0 = {0, 1}, r1 = {5, 1};
    EXPECT_FALSE(IntersectLinesD(&p0, &p1, &r0, &r1, &out)) << "parallel";
    // Both steep: the third branch.
    SDouble2 s0 = {0, 0}, s1 = {1, 4}, t0 = {3, 0}, t1 = {2, 4};
    // The lines are y = 4x and y = -4(x - 3), which meet at x = 1.5, y = 6.
    EXPECT_TRUE(IntersectLinesD(&s0, &s1, &t0, &t1, &out));
    EXPECT_NEAR(out.x, 1.5, 1e-15);
    EXPECT_NEAR(out.y, 6, 1e-14);
    // Steep first line, flat second: the second branch.
    SDouble2 u0 = {2, -1}, u1 = {3, 1};
    // The lines are y = 4x and y = 2x - 5, so 2x = -5 and the crossing is (-2.5, -10), beyond the
    // given points of both lines.
    EXPECT_TRUE(IntersectLinesD(&s0, &s1, &u0, &u1, &out));
    EXPECT_NEAR(out.x, -2.5, 1e-15);
    EXPECT_NEAR(out.y, -10, 1e-14);
    SFloat2 a0 = {0, 0}, a1 = {2, 2}, b0 = {0, 2}, b1 = {2, 0}, outF;
    EXPECT_TRUE(IntersectLinesF(&a0, &a1, &b0, &b1, &outF));
    EXPECT_EQ(outF.x, 1.0f);
    EXPECT_EQ(outF.y, 1.0f);
    // Coincident lines have no single crossing point and are reported in the same way as parallel
    // ones.
    EXPECT_FALSE(IntersectLinesF(&a0, &a1, &a0, &a1, &outF)) << "the same line";
    EXPECT_FALSE(IntersectLinesF(&a0, &a0, &b0, &b1, &outF)) << "a degenerate line";
}

// p0 (10,-12), p1 (-3,11), q0 (20,12), q1 (7,35) gave true with a point near 1e17: the rounded slope
// left a tiny non-zero denominator. Lines with exactly the same direction never cross.
TEST(Intersections, ExactlyParallelLinesNeverCross) {
    // Both directions are exactly (-13, 23).
    SDouble2 p0 = {10, -12}, p1 = {-3, 11}, q0 = {20, 12}, q1 = {7, 35}, out;
    EXPECT_FALSE(IntersectLinesD(&p0, &p1, &q0, &q1, &out));
    std::mt19937 rng(9);
    // Integer coordinates keep the construction exact. With k between -6 and 6 the largest
    // possible coordinate is 7000, which even a float holds without rounding, so the lines built
    // below are truly parallel in both precisions.
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    for (int i = 0; i < 20000; ++i) {
        SDouble2 a = {double(coordinate(rng)), double(coordinate(rng))};
        SDouble2 d = {double(coordinate(rng)), double(coordinate(rng))};
        SDouble2 c = {double(coordinate(rng)), double(coordinate(rng))};
        // The remainder keeps the sign of the dividend, so k runs from -6 to 6. Negative values
        // give opposite directions, and 0 makes the second line a single point, which must be
        // refused as well.
        int k = coordinate(rng) % 7; // q1 - q0 is k times p1 - p0
        SDouble2 b = {a.x + d.x, a.y + d.y}, e = {c.x + k * d.x, c.y + k * d.y};
        ASSERT_FALSE(IntersectLinesD(&a, &b, &c, &e, &out)) << i;
        SFloat2 af = {float(a.x), float(a.y)}, bf = {float(b.x), float(b.y)};
        SFloat2 cf = {float(c.x), float(c.y)}, ef = {float(e.x), float(e.y)}, outF;
        ASSERT_FALSE(IntersectLinesF(&af, &bf, &cf, &ef, &outF)) << i;
    }
    // A direction one unit in the last place off still crosses.
    SDouble2 r1 = {7, std::nextafter(35.0, 40.0)};
    EXPECT_TRUE(IntersectLinesD(&p0, &p1, &q0, &r1, &out));
}

TEST(Intersections, MaskedSectionsLeaveTheTrapsAsTheyWere) {
    int before = fegetexcept();
    SDouble2 p0 = {0, 0}, p1 = {1, 0}, r0 = {0, 1}, r1 = {5, 1}, out;
    // The lines are parallel on purpose, since that is the input that divides by zero. The result
    // is ignored because only the trap mask matters here.
    IntersectLinesD(&p0, &p1, &r0, &r1, &out);
    EXPECT_EQ(fegetexcept(), before);
}

// A caller that masks the traps once around many intersections keeps them masked to its end, and
// gets its own traps back after it.
TEST(Intersections, InsideACallersMaskedSectionTheTrapsStayMasked) {
    // feenableexcept only adds traps, so the mask has to be remembered here to be restored exactly
    // at the end.
    const int before = fegetexcept();
    // A flag an earlier test left raised would trap as soon as its trap is on.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO);
    // Read back instead of assumed, because traps that were already on before the test are part of
    // the mask to expect later.
    const int enabled = fegetexcept();
    {
        // The section lasts until the closing brace of this block, where its destructor gives the
        // caller's traps back.
        FPUMaskedSection masked;
        const SFloat2 p0 = {0, 0}, p1 = {1, 0}, r0 = {0, 1}, r1 = {5, 1};
        SFloat2 out;
        // Two rounds are needed: if the first call switched the traps on again when it finished,
        // the second would divide by zero with them active.
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(IntersectLinesF(&p0, &p1, &r0, &r1, &out)) << "parallel: a division by zero";
            EXPECT_EQ(fegetexcept(), 0) << i;
        }
    }
    EXPECT_EQ(fegetexcept(), enabled);
    // The parallel lines may leave the division flag raised, so it is cleared before the old traps
    // return. All traps are then disabled first, because enabling the saved mask alone would leave
    // FE_DIVBYZERO on.
    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(before);
}

TEST(Intersections, SegmentsTouchingAtAnEndCountCollinearOnesDoNot) {
    SDouble2 out;
    // The segments share only the end (1, 0), so the end points belong to the segments.
    EXPECT_TRUE(IntersectSegmentsD({0, 0}, {1, 0}, {1, 0}, {1, 1}, out));
    EXPECT_EQ(out.x, 1.0);
    EXPECT_EQ(out.y, 0.0);
    EXPECT_FALSE(IntersectSegmentsD({0, 0}, {2, 0}, {1, 0}, {3, 0}, out)) << "collinear overlap";
    // The lines meet at (2, 0), but the first segment stops at x = 1. In the next case they meet
    // at (1, 0), while the second segment starts at y = 0.5.
    EXPECT_FALSE(IntersectSegmentsD({0, 0}, {1, 0}, {2, -1}, {2, 1}, out)) << "the lines cross beyond p1";
    EXPECT_FALSE(IntersectSegmentsD({0, 0}, {2, 0}, {1, 0.5}, {1, 2}, out)) << "the lines cross beyond q0";
    SFloat2 outF;
    EXPECT_TRUE(IntersectSegmentsF({0, 0}, {2, 2}, {0, 2}, {2, 0}, outF));
    EXPECT_EQ(outF.x, 1.0f);
}

TEST(Intersections, LineAndPlane) {
    // The line runs along z through 5 and 4, and the plane is z = 0. The hit lies outside the two
    // points, so the line counts as infinite here too.
    SFloat3 l0 = {0, 0, 5}, l1 = {0, 0, 4}, a = {1, 0, 0}, b = {0, 1, 0}, c = {0, 0, 0}, out;
    EXPECT_TRUE(IntersectLineAndPlaneF(&l1, &l0, &a, &b, &c, &out));
    EXPECT_EQ(out.z, 0.0f);
    SFloat3 in0 = {0, 0, 0}, in1 = {1, 1, 0};
    EXPECT_FALSE(IntersectLineAndPlaneF(&in1, &in0, &a, &b, &c, &out)) << "a line lying in the plane";
    // The plane is z = 1 and both points of the line have z = 3.
    SDouble3 d0 = {1, 2, 3}, d1 = {2, 3, 3}, da = {0, 0, 1}, db = {1, 0, 1}, dc = {0, 1, 1}, outD;
    EXPECT_FALSE(IntersectLineAndPlaneD(&d1, &d0, &da, &db, &dc, &outD)) << "parallel above the plane";
    // Replacing the second point turns the line straight down from (1, 2, 3), so it meets the
    // plane z = 1 at (1, 2, 1).
    SDouble3 e1 = {1, 2, 2};
    EXPECT_TRUE(IntersectLineAndPlaneD(&e1, &d0, &da, &db, &dc, &outD));
    EXPECT_NEAR(outD.x, 1, 1e-15);
    EXPECT_NEAR(outD.y, 2, 1e-15);
    EXPECT_NEAR(outD.z, 1, 1e-15);
}

TEST(Intersections, LineAndSphere) {
    SDouble3 nearPoint = {9, 9, 9}, farPoint = {9, 9, 9};
    // The line passes through the centre (3, 1, 2), so the hits are 3 - 2 = 1 and 3 + 2 = 5 along
    // x. Both lie past the second given point at x = 0, so this is a line test and not a segment
    // test.
    EXPECT_TRUE(IntersectLineAndSphereD({-10, 1, 2}, {0, 1, 2}, {3, 1, 2}, 2, nearPoint, farPoint));
    EXPECT_NEAR(nearPoint.x, 1, 1e-14);
    EXPECT_NEAR(farPoint.x, 5, 1e-14);
    EXPECT_EQ(nearPoint.y, 1.0);
    // The line runs at distance 2 from the centre, equal to the radius, so both solutions coincide
    // and it still counts as a hit.
    EXPECT_TRUE(IntersectLineAndSphereD({0, 2, 0}, {1, 2, 0}, {0, 0, 0}, 2, nearPoint, farPoint));
    EXPECT_EQ(nearPoint.x, farPoint.x) << "a tangent gives two equal points";
    SDouble3 keep = {7, 7, 7};
    // A miss must leave both outputs alone. The line at y = 3 passes outside the radius 2, and the
    // 7s have to survive the call.
    nearPoint = farPoint = keep;
    EXPECT_FALSE(IntersectLineAndSphereD({0, 3, 0}, {1, 3, 0}, {0, 0, 0}, 2, nearPoint, farPoint));
    EXPECT_EQ(nearPoint.x, 7.0);
    EXPECT_EQ(farPoint.z, 7.0);
}

// The result has the opposite sign of the cross product (b - a) x (p - a). For a (0, 0), b (1, 0),
// p (0.5, 1) the product is 1 and the side is -1; swapping a and b flips it. A point within the
// tolerance of the line gives 0, such as height 0.001 with tolerance 0.01.
TEST(Sides, PointSideOfLine) {
    struct Case {
        SFloat2 p, a, b;
        float tolerance;
        int32_t side;
    } cases[] = {
        {{0.5f, 1}, {0, 0}, {1, 0}, 0, -1},         {{0.5f, -1}, {0, 0}, {1, 0}, 0, 1},
        {{0.5f, 0.001f}, {0, 0}, {1, 0}, 0.01f, 0}, {{0.5f, 1}, {1, 0}, {0, 0}, 0, 1},
        {{-1, 0.5f}, {0, 0}, {0, 1}, 0, -1},        {{1, 0.5f}, {0, 0}, {0, 1}, 0, 1},
        {{1, 0.5f}, {0, 1}, {0, 0}, 0, -1},         {{3, 3}, {0, 0}, {1, 1}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointSideOfLine_f2(c.p, c.a, c.b, c.tolerance), c.side)
            << "p (" << c.p.x << ", " << c.p.y << ") line (" << c.a.x << ", " << c.a.y << ") to (" << c.b.x
            << ", " << c.b.y << ")";
}

TEST(Triangles, PointInTriangleAndNormals) {
    SFloat3 weights = {9, 9, 9};
    // The weights rebuild the point from the vertices: 0.25 * (1, 0) + 0.25 * (0, 1) + 0.5 * (0,
    // 0). The weight of the first vertex is therefore in z, not in x.
    EXPECT_TRUE(PointInTriangle_f2({0.25f, 0.25f}, {0, 0}, {1, 0}, {0, 1}, weights));
    EXPECT_FLOAT_EQ(weights.x, 0.25f);
    EXPECT_FLOAT_EQ(weights.y, 0.25f);
    EXPECT_FLOAT_EQ(weights.z, 0.5f);
    EXPECT_TRUE(PointInTriangle_f2({1, 0}, {0, 0}, {1, 0}, {0, 1}, weights)) << "a vertex is inside";
    // The coordinates add up to 1.2, which leaves -0.2 for the first vertex, and a negative weight
    // means outside.
    EXPECT_FALSE(PointInTriangle_f2({0.6f, 0.6f}, {0, 0}, {1, 0}, {0, 1}, weights));
    SDouble3 wd;
    EXPECT_TRUE(PointInTriangle_d2({0.5, 0}, {0, 0}, {1, 0}, {0, 1}, wd)) << "an edge is inside";
    EXPECT_FALSE(PointInTriangle_d2({-0.1, 0.5}, {0, 0}, {1, 0}, {0, 1}, wd));
    SFloat3 n;
    TriangleNormal_f3({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, n);
    EXPECT_EQ(n.z, -1.0f) << "(b - c) x (a - c)";
    EXPECT_EQ(TriangleArea_f3({1, 0, 0}, {0, 1, 0}, {0, 0, 0}), 0.5f);
    SFloat4 plane;
    // The raw cross product of these vectors has length 3, so the -1 shows that the normal is
    // brought to unit length. w is 0 because the plane contains the origin.
    PlaneThroughOrigin_f3({1, 0, 0}, {0, 3, 0}, plane);
    EXPECT_EQ(plane.z, -1.0f);
    EXPECT_EQ(plane.w, 0.0f);
}

TEST(Polygons, UnitSquareEdgeCases) {
    std::vector<SPolygonEdgeD> square = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_TRUE(square[0].horizontal);
    EXPECT_TRUE(square[1].vertical);
    // A horizontal edge has no change in y to divide by, so its slope stays 0 and the flag has to
    // be consulted before the slope is used.
    EXPECT_EQ(square[0].dxPerDy, 0.0);
    struct Case {
        SDouble2 p;
        bool inside;
    } cases[] = {
        {{0.5, 0.5}, true},  {{1, 0.5}, true}, // right edge: only the left edge is crossed
        {{0, 0.5}, false},                     // left edge
        {{0.5, 0}, true},                      // on the bottom, horizontal edge
        {{0.5, 1}, true},                      // on the top, horizontal edge
        {{1.5, 0.5}, false}, {{-0.5, 0.5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolygonContainsPoint_d2(square.data(), 4, c.p), c.inside)
            << "(" << c.p.x << ", " << c.p.y << ")";
    // Edge 0 goes from (0, -1) to (1, 0), so x grows by 1 for each unit of y. A point is inside
    // when |x| + |y| is below 1: 0.3 for the first point below and 1.3 for the second.
    std::vector<SPolygonEdgeD> diamond = Polygon({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
    EXPECT_EQ(diamond[0].dxPerDy, 1.0);
    EXPECT_TRUE(PolygonContainsPoint_d2(diamond.data(), 4, {0.2, 0.1}));
    EXPECT_FALSE(PolygonContainsPoint_d2(diamond.data(), 4, {0.8, 0.5}));
}

TEST(Polygons, RelationOfTwoPolygons) {
    std::vector<SPolygonEdgeD> big = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::vector<SPolygonEdgeD> small = Polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    std::vector<SPolygonEdgeD> apart = Polygon({{20, 20}, {30, 20}, {25, 30}});
    // The corner (5, 5) lies inside the big square and (15, 15) outside it, so neither polygon
    // contains the other.
    std::vector<SPolygonEdgeD> crossing = Polygon({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    // A repeated vertex makes an edge of zero length, which is skipped.
    std::vector<SPolygonEdgeD> repeated = Polygon({{2, 2}, {4, 2}, {4, 2}, {4, 4}});
    // The result is relative to the argument order, so the same pair swapped turns first inside
    // into second inside.
    EXPECT_EQ(PolygonRelation_d2(small.data(), 4, big.data(), 4), kPolygonFirstInside);
    EXPECT_EQ(PolygonRelation_d2(big.data(), 4, small.data(), 4), kPolygonSecondInside);
    EXPECT_EQ(PolygonRelation_d2(big.data(), 4, apart.data(), 3), kPolygonsApart);
    EXPECT_EQ(PolygonRelation_d2(big.data(), 4, crossing.data(), 4), kPolygonsCross);
    EXPECT_EQ(PolygonRelation_d2(repeated.data(), 4, big.data(), 4), kPolygonFirstInside);
}

TEST(Polygons, RelationOfARectangleAndAPolygon) {
    // The rectangle takes the role of the first polygon, so a polygon lying within it gives
    // kPolygonSecondInside.
    const SRectD rect = {0, 0, 10, 10};
    struct Case {
        const char* what;
        std::vector<SPolygonEdgeD> polygon;
        PolygonRelation relation;
    } cases[] = {
        {"polygon inside", Polygon({{2, 2}, {4, 2}, {3, 4}}), kPolygonSecondInside},
        {"some vertices inside", Polygon({{5, 5}, {15, 5}, {15, 15}}), kPolygonsCross},
        {"rectangle inside", Polygon({{-5, -5}, {20, -5}, {20, 20}, {-5, 20}}), kPolygonFirstInside},
        {"apart", Polygon({{20, 20}, {30, 20}, {25, 30}}), kPolygonsApart},
        {"edges cross, no vertex inside", Polygon({{-5, 4}, {15, 4}, {15, 6}, {-5, 6}}), kPolygonsCross},
        {"vertex on x1 counts as outside; the edges then touch", Polygon({{10, 5}, {20, 0}, {20, 10}}),
         kPolygonsCross},
        {"touching at x1 beside the rectangle", Polygon({{10, 20}, {20, 15}, {20, 25}}), kPolygonsApart},
        {"some corners inside", Polygon({{5, -5}, {20, -5}, {20, 5}, {5, 5}}), kPolygonsCross},
    };
    // Vertex tests alone cannot settle every row. The band from (-5, 4) to (15, 6) has no vertex
    // in the rectangle and contains none of its corners, yet the two overlap, so the edges have to
    // be compared as well.
    for (const Case& c : cases)
        EXPECT_EQ(PolygonRectRelation_d2(rect, int32_t(c.polygon.size()), c.polygon.data()), c.relation)
            << c.what;
}

TEST(Rectangles, IntersectionAndSharedEdges) {
    RECT out = {9, 9, 9, 9};
    // The overlap takes the larger left and top and the smaller right and bottom: 5, 0, 10, 5.
    EXPECT_TRUE(RectIntersect({0, 0, 10, 10}, {5, -5, 20, 5}, out));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 5);
    EXPECT_FALSE(RectIntersect({0, 0, 10, 10}, {10, 0, 20, 10}, out)) << "sharing an edge";
    // An empty overlap resets the output to zero, unlike the solvers below, which leave theirs
    // untouched on failure.
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.right, 0);
    SRectD outD = {9, 9, 9, 9};
    EXPECT_TRUE(RectIntersect_d({0, 0, 1, 1}, {0.5, 0.5, 2, 2}, outD));
    EXPECT_EQ(outD.x0, 0.5);
    EXPECT_EQ(outD.y1, 1.0);
    EXPECT_FALSE(RectIntersect_d({0, 0, 1, 1}, {0, 1, 1, 2}, outD));
    EXPECT_EQ(outD.x1, 0.0);
    // Two segments match when they run along the same axis and cover the same range on it: both
    // span x 0 to 5 here, and y 0 to 4 in the vertical pair. The distance between them does not
    // matter, but an end at 6 instead of 5 does.
    EXPECT_TRUE(SegmentsMatchAxisAligned_d2({0, 1}, {5, 1}, {0, 3}, {5, 3}));
    EXPECT_TRUE(SegmentsMatchAxisAligned_d2({2, 0}, {2, 4}, {7, 0}, {7, 4}));
    EXPECT_FALSE(SegmentsMatchAxisAligned_d2({0, 1}, {5, 1}, {0, 3}, {6, 3}));
}

TEST(Solvers, LinearSystemsAndFits) {
    SFloat2 out2 = {9, 9};
    EXPECT_TRUE(Solve2x2F({1, 0}, {0, 1}, {3, 4}, out2));
    EXPECT_EQ(out2.x, 3.0f);
    EXPECT_EQ(out2.y, 4.0f);
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no unique solution.
    EXPECT_FALSE(Solve2x2F({1, 2}, {2, 4}, {3, 4}, out2));
    EXPECT_EQ(out2.x, 3.0f) << "out untouched";
    SFloat3 out3;
    EXPECT_TRUE(Solve3x3F({1, 0, 0}, {0, 2, 0}, {0, 0, 4}, {1, 1, 1}, out3));
    EXPECT_EQ(out3.z, 0.25f);
    float m = 7, q = 7;
    // The arguments are x and y of the first point, then of the second. From (1, 3) to (3, 7) the
    // slope is 4 / 2 = 2 and the offset 3 - 2 * 1 = 1.
    EXPECT_TRUE(LineThroughPointsF(1, 3, 3, 7, m, q));
    EXPECT_FLOAT_EQ(m, 2);
    EXPECT_FLOAT_EQ(q, 1);
    // A vertical line has no y = m x + q: the outputs stay as they were.
    m = q = 7;
    EXPECT_FALSE(LineThroughPointsF(2, 3, 2, 7, m, q));
    EXPECT_EQ(m, 7.0f);
    EXPECT_EQ(q, 7.0f);
    float a = 5, b = 5, c = 5;
    EXPECT_TRUE(ParabolaThroughPointsF(0, 1, 1, 2, 2, 5, a, b, c));
    EXPECT_FLOAT_EQ(a, 1);
    // The points lie on y = x^2 + 1, so b is 0. An absolute tolerance is used because a comparison
    // in units in the last place allows almost no rounding error around zero.
    EXPECT_NEAR(b, 0, 1e-6);
    EXPECT_FLOAT_EQ(c, 1);
    a = b = c = 5;
    // Two points share x = 1 with different y, which no parabola in x can pass through, so the
    // call fails and keeps the old coefficients.
    EXPECT_FALSE(ParabolaThroughPointsF(0, 1, 1, 2, 1, 5, a, b, c));
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(c, 5.0f);
}

} // namespace
