/* Plane and space geometry: distance to a segment, intersections of lines and of a line and a plane. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Vectors.h"

/* Axis-aligned rectangle; non-empty when x0 < x1 and y0 < y1. Bitmaps use pixel-centre coordinates:
 * a bitmap's whole area is {-0.5, -0.5, width - 0.5, height - 0.5}. */
typedef struct SRectD {
    double x0, y0, x1, y1;
} SRectD;

/* One vertex of a closed polygon and the edge from it to the next vertex (the last one's edge runs to
 * the first). Only x and y are the vertex; the library fills the rest. */
typedef struct SPolygonEdgeD {
    double x, y;
    double xMin, yMin; /* lower corner of the edge's bounding box */
    double xMax, yMax; /* upper corner */
    double dxPerDy;    /* (next.x - x) / (next.y - y); 0 for a horizontal edge */
    bool horizontal;   /* next.y == y */
    bool vertical;     /* next.x == x */
} SPolygonEdgeD;

KORVANEL_BEGIN_DECLS

/* Distance of p to the segment a-b; *t receives the parameter (0 to 1) of the nearest point. A
 * segment of zero length gives the distance to a and t = 0. */
KORVANEL_API float DistToLineSegment_f(const SFloat2* a, const SFloat2* b, const SFloat2* p, float* t);
KORVANEL_API double DistToLineSegment_d(const SDouble2* a, const SDouble2* b, const SDouble2* p, double* t);
/* Crossing of the line through p0, p1 with the line through q0, q1. False for parallel or
 * degenerate lines (the point is then not finite); *out is written either way. */
KORVANEL_API bool IntersectLinesF(const SFloat2* p0, const SFloat2* p1, const SFloat2* q0, const SFloat2* q1,
                                  SFloat2* out);
KORVANEL_API bool IntersectLinesD(const SDouble2* p0, const SDouble2* p1, const SDouble2* q0,
                                  const SDouble2* q1, SDouble2* out);
/* Crossing of the line from l0 through l1 with the plane through c, a and b. False when the line is
 * parallel to the plane or lies in it; *out is written either way. */
KORVANEL_API bool IntersectLineAndPlaneF(const SFloat3* l1, const SFloat3* l0, const SFloat3* a,
                                         const SFloat3* b, const SFloat3* c, SFloat3* out);
KORVANEL_API bool IntersectLineAndPlaneD(const SDouble3* l1, const SDouble3* l0, const SDouble3* a,
                                         const SDouble3* b, const SDouble3* c, SDouble3* out);

KORVANEL_END_DECLS
