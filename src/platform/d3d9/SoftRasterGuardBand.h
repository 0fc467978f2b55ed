// Cutting a triangle's polygon to the guard band: the square around the viewport within which
// screen positions stay where the fixed-point edge functions are exact.
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <vector>

namespace d3d9 {

// The program output a fraction f of the way from p to q.
VertexOutput Between(const VertexOutput& p, const VertexOutput& q, float f);

// A corner of a polygon cut to the guard band.
struct GuardCorner {
    // The program's output; at a corner made by a cut, interpolated along the edge it was cut from.
    VertexOutput v;
    // Where a cut put it (normalized device x and y): in double precision, since the corner may lie on an edge
    // between two corners far outside. False at the polygon's own corners, whose positions are v's.
    bool cut = false;
    double x = 0, y = 0;
    // Internal: x, y and w in the homogeneous plane (at a cut, scaled to v's w), and the line
    // a x + b y + c w = 0 of the edge that leaves the corner.
    double h[3] = {};
    double edge[3] = {};
};

// Cuts a convex polygon whose corners all have w > 0 to |x| <= guard w and |y| <= guard w, into
// `out`. The cut corners are found where two lines meet, each line known to double precision
// from two of the polygon's corners (or a side of the band), not by interpolating between the
// corners: an edge between corners at 1e12 crosses the viewport where it should.
void ClipToGuardBand(const std::vector<VertexOutput>& polygon, float guard, std::vector<GuardCorner>& out,
                     std::vector<GuardCorner>& scratch);

} // namespace d3d9
