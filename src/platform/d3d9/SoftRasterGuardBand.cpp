#include "platform/d3d9/SoftRasterGuardBand.h"

#include <cmath>

namespace d3d9 {

VertexOutput Between(const VertexOutput& p, const VertexOutput& q, float f) {
    VertexOutput m;
    for (int i = 0; i < 4; ++i)
        m.position[i] = p.position[i] + (q.position[i] - p.position[i]) * f;
    for (int k = 0; k < kVaryingCount; ++k)
        for (int i = 0; i < 4; ++i)
            m.varyings[k][i] = p.varyings[k][i] + (q.varyings[k][i] - p.varyings[k][i]) * f;
    return m;
}

namespace {

// The line through two points of the homogeneous plane. With corners from float positions each
// product is exact in double, so every coefficient is rounded once, however far out the corners lie.
void LineThrough(const double p[3], const double q[3], double line[3]) {
    line[0] = p[1] * q[2] - p[2] * q[1];
    line[1] = p[2] * q[0] - p[0] * q[2];
    line[2] = p[0] * q[1] - p[1] * q[0];
}

double Side(const double line[3], const double h[3]) { return line[0] * h[0] + line[1] * h[1] + line[2] * h[2]; }

// The corner where the edge from `from` to `to` (its line from's edge) crosses a side.
GuardCorner Cut(const GuardCorner& from, const GuardCorner& to, const double side[3], double dFrom, double dTo) {
    GuardCorner m;
    // Varyings and depth go by the edge's parameter: interpolated from the inside corner.
    const bool fromInside = dFrom >= 0;
    const GuardCorner& inner = fromInside ? from : to;
    const GuardCorner& outer = fromInside ? to : from;
    const double dInner = fromInside ? dFrom : dTo, dOuter = fromInside ? dTo : dFrom;
    m.v = Between(inner.v, outer.v, float(dInner / (dInner - dOuter)));
    const double* e = from.edge;
    const double p[3] = {e[1] * side[2] - e[2] * side[1], e[2] * side[0] - e[0] * side[2],
                         e[0] * side[1] - e[1] * side[0]};
    const double x = p[0] / p[2], y = p[1] / p[2];
    m.cut = true;
    if (std::isfinite(x) && std::isfinite(y)) {
        m.x = x;
        m.y = y;
    } else { // the lines nearly parallel: the interpolated position serves
        m.x = double(m.v.position[0]) / m.v.position[3];
        m.y = double(m.v.position[1]) / m.v.position[3];
    }
    const double w = m.v.position[3];
    m.h[0] = m.x * w;
    m.h[1] = m.y * w;
    m.h[2] = w;
    return m;
}

} // namespace

void ClipToGuardBand(const std::vector<VertexOutput>& polygon, float guard, std::vector<GuardCorner>& out,
                     std::vector<GuardCorner>& scratch) {
    out.clear();
    for (const VertexOutput& v : polygon) {
        GuardCorner& c = out.emplace_back();
        c.v = v;
        c.h[0] = v.position[0];
        c.h[1] = v.position[1];
        c.h[2] = v.position[3];
    }
    for (size_t i = 0; i < out.size(); ++i)
        LineThrough(out[i].h, out[(i + 1) % out.size()].h, out[i].edge);
    const double g = guard;
    const double sides[4][3] = {{1, 0, g}, {-1, 0, g}, {0, 1, g}, {0, -1, g}}; // inside: positive
    for (const auto& side : sides) {
        if (out.size() < 3)
            break;
        scratch.clear();
        for (size_t i = 0; i < out.size(); ++i) {
            const GuardCorner& p = out[i];
            const GuardCorner& q = out[(i + 1) % out.size()];
            const double dp = Side(side, p.h), dq = Side(side, q.h);
            if (dp >= 0)
                scratch.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                GuardCorner& m = scratch.emplace_back(Cut(p, q, side, dp, dq));
                // Leaving the band, the edge runs along the side to where it comes back in.
                for (int k = 0; k < 3; ++k)
                    m.edge[k] = dp >= 0 ? side[k] : p.edge[k];
            }
        }
        out.swap(scratch);
    }
}

} // namespace d3d9
