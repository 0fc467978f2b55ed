// Plane and space geometry: triangles and planes, intersections, sides of lines, polygons and
// rectangles, and the small linear solvers with the curve fits built on them. The exported
// functions are declared in the public header and defined once, with C linkage, in Geometry.cpp.
#pragma once

#include "korvanel/foundation/Geometry.h"

#include "platform/gdi/GdiTypes.h"

#include <cstdint>

// (b - c) x (a - c), not normalised.
void TriangleNormal_f3(const SFloat3& a, const SFloat3& b, const SFloat3& c, SFloat3& out);
float TriangleArea_f3(const SFloat3& a, const SFloat3& b, const SFloat3& c);
// The plane through the origin, a and b: normal = unit vector of b x a, d = 0.
void PlaneThroughOrigin_f3(const SFloat3& a, const SFloat3& b, SFloat4& out);
// p = a + u (b - a) + v (c - a): true with (u, v, w = 1 - u - v) when p is inside or on the
// boundary; weights untouched otherwise. The triangle must not be degenerate.
bool PointInTriangle_f2(const SFloat2& p, const SFloat2& a, const SFloat2& b, const SFloat2& c,
                        SFloat3& weights);
bool PointInTriangle_d2(const SDouble2& p, const SDouble2& a, const SDouble2& b, const SDouble2& c,
                        SDouble3& weights);

// True with the crossing point when the segments cross, end points included. Collinear
// overlapping segments do not count (their parameters are not finite).
bool IntersectSegmentsF(const SFloat2& p0, const SFloat2& p1, const SFloat2& q0, const SFloat2& q1,
                        SFloat2& out);
bool IntersectSegmentsD(const SDouble2& p0, const SDouble2& p1, const SDouble2& q0, const SDouble2& q1,
                        SDouble2& out);
// False (outputs untouched) when the line misses; a tangent gives two equal points.
bool IntersectLineAndSphereD(const SDouble3& l0, const SDouble3& l1, const SDouble3& centre, double radius,
                             SDouble3& nearPoint, SDouble3& farPoint);
// With y up: -1 left of the directed line a-b, +1 right, 0 within the tolerance, which is measured
// along the axis of the line's larger extent. a and b must differ.
int32_t PointSideOfLine_f2(const SFloat2& p, const SFloat2& a, const SFloat2& b, float tolerance);
// Both horizontal with equal x ends, or both vertical with equal y ends.
bool SegmentsMatchAxisAligned_d2(const SDouble2& a0, const SDouble2& a1, const SDouble2& b0,
                                 const SDouble2& b1);
// The overlap; false with an all-zero rectangle when it is empty (rectangles sharing only an edge).
bool RectIntersect(const RECT& a, const RECT& b, RECT& out);
bool RectIntersect_d(const SRectD& a, const SRectD& b, SRectD& out);

void PolygonBuildEdges_d2(SPolygonEdgeD* edges, int32_t count);
// Crossing count along the ray towards -X: a point on a horizontal edge or on an edge to its
// right is inside, one on an edge to its left is not.
bool PolygonContainsPoint_d2(const SPolygonEdgeD* edges, int32_t count, const SDouble2& p);

enum PolygonRelation : int32_t {
    kPolygonsApart = 0,
    kPolygonFirstInside = 1,  // A inside B; for a rectangle: the rectangle inside the polygon
    kPolygonSecondInside = 2, // B inside A; for a rectangle: the polygon inside the rectangle
    kPolygonsCross = 3,
};
PolygonRelation PolygonRelation_d2(const SPolygonEdgeD* a, int32_t countA, const SPolygonEdgeD* b,
                                   int32_t countB);
// A vertex is inside the rectangle when x0 <= x < x1 and y0 <= y < y1.
PolygonRelation PolygonRectRelation_d2(const SRectD& rect, int32_t count, const SPolygonEdgeD* edges);

// u a + v b = r. False with out untouched when the determinant is exactly 0.
bool Solve2x2F(const SFloat2& a, const SFloat2& b, const SFloat2& r, SFloat2& out);
// u c1 + v c2 + w c3 = r by Cramer's rule. False with out untouched when the determinant is 0.
bool Solve3x3F(const SFloat3& c1, const SFloat3& c2, const SFloat3& c3, const SFloat3& r, SFloat3& out);
// y = m x + q through two points; false with the outputs untouched when x0 = x1.
bool LineThroughPointsF(float x0, float y0, float x1, float y1, float& m, float& q);
// y = a x^2 + b x + c through three points; false with the outputs untouched when two x are equal.
bool ParabolaThroughPointsF(float x0, float y0, float x1, float y1, float x2, float y2, float& a, float& b,
                            float& c);
