// Band area and centre, camber arcs and the point mappings of the sails.
#include "SimObj/Sails/SailGeometry.h"

#include "korvanel/foundation/Angles.h"
#include "korvanel/foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Measures sail bands, converts between the depth and the length of a camber arc, and maps points
// for rolled, folded and gathered sails. Rolling and folding only fill in a parameter set and
// share one cut, which flattens everything beyond a line onto that line. The mappings take their
// extents from the outline and then move a separate run of points by the same rule. Gathering can
// also be asked for the extent alone, and a last function clips an outline to a height band.
void SailPolygonAreaAndCentre(const CItemArray<SFloat3>& points, const CItemArray<SSailTriangle>& triangles,
                              float& area, SFloat3& centre) {
    const float third = 1.0f / 3.0f;
    float sum = 0, sx = 0, sz = 0;
    for (int32_t i = 0; i < triangles.count; ++i) {
        const SSailTriangle& t = triangles[i];
        const SFloat3& a = points[t.index[0]];
        const SFloat3& b = points[t.index[1]];
        const SFloat3& c = points[t.index[2]];
        // Area in the x-z plane; the absolute value makes the winding irrelevant. Each triangle's
        // centroid is weighted with it, so large triangles pull the centre more.
        float A = std::fabs((b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x)) * 0.5f;
        sum += A;
        sx += (a.x + b.x + c.x) * third * A;
        sz += (a.z + b.z + c.z) * third * A;
    }
    area = sum;
    // Without any area there is nothing to divide by, and the centre falls back to the origin.
    centre = sum > 1e-12f ? SFloat3{sx / sum, 0, sz / sum} : SFloat3{0, 0, 0};
}

// The arc runs through the chord's ends (+-h, 0) and the apex (0, d); its centre lies on the symmetry
// axis and on the perpendicular bisector of apex and end. Double precision keeps the small angle of a
// shallow arc accurate.
float ArcLengthFromDepth(float chord, float depth) {
    const double h = chord * 0.5, d = depth;
    // Deeper than a half circle, the shape is a half circle with two straight sides. Chord 2 and
    // depth 3 give pi + 2 * 2, about 7.14.
    if (d > h)
        return float((h * 2 * std::numbers::pi + (d - h) * 4) * 0.5);
    const SDouble2 apex = {0, d}, end = {h, 0};
    const SDouble2 axis0 = {0, 0}, axis1 = {0, 1};
    const SDouble2 mid = {h * 0.5, d * 0.5};
    // (d, h) is perpendicular to the line from apex to end, (h, -d), so this is a second point of
    // the bisector.
    const SDouble2 midOut = {mid.x + d, mid.y + h};
    SDouble2 centre;
    // At depth 0 the bisector is parallel to the axis and there is no centre; the arc is then the
    // chord itself.
    if (!IntersectLinesD(&axis0, &axis1, &mid, &midOut, &centre) || !std::isfinite(centre.y))
        return chord;
    const SDouble2 toApex = {apex.x - centre.x, apex.y - centre.y};
    const SDouble2 toEnd = {end.x - centre.x, end.y - centre.y};
    // The angle covers half the arc, hence the factor 2 below. Chord 2 and depth 1 give angle pi /
    // 2 and radius 1, so a length of pi.
    const double theta = std::fabs(Angle_d2_d2(&toApex, &toEnd));
    const double radius = std::hypot(toApex.x, toApex.y);
    return float(2 * theta * radius);
}

// The inverse of ArcLengthFromDepth. With phi as half the arc's angle, chord and length satisfy r
// * sin(phi) = phi for r = L / c, which has no closed solution and is searched for. An arc no
// longer than its chord has depth 0.
float DepthFromArcLength(float chord, float arcLength) {
    const double c = chord, L = arcLength;
    // Also stops the bisection's 0 / 0 at L = c.
    if (!(L > c) || !(c > 0))
        return 0;
    const double halfPi = std::numbers::pi * 0.5;
    // Longer than a half circle, what exceeds it is split over two straight sides: chord 2 and
    // length 7.14 give 2 + 1 = 3.
    if (L > c * halfPi)
        return float((L - c * halfPi) * 0.5 + c * 0.5);
    const double r = L / c;
    // The difference is positive below the solution and negative above it, and at pi / 2 it cannot
    // be positive because of the check before.
    double lo = 0, gLo = 0, hi = halfPi, gHi = r - halfPi;
    for (int i = 0; i < 10; ++i) {
        const double mid = (lo + hi) * 0.5, g = r * std::sin(mid) - mid;
        if (g > 0)
            lo = mid, gLo = g;
        else
            hi = mid, gHi = g;
    }
    const double denominator = gLo - gHi;
    // Ten halvings leave an interval of about 0.0015, and a straight line between its ends refines
    // the result. If lo never moved, gLo is 0 and phi comes out as 0, which the next check turns
    // into depth 0 before the division by phi.
    const double phi = denominator != 0 ? lo + (hi - lo) * gLo / denominator : lo;
    if (!(phi > 0))
        return 0;
    return float((1 - std::cos(phi)) * L / (2 * phi));
}

namespace {

// The parts in which rolling and folding differ.
struct SSailCutMapping {
    float shiftX, shiftZ;  // added to every point before the cut
    float angle;           // of the cut line
    float vc;              // the cut line's offset across itself
    float camberA;         // camber factor f = 1 - 15 a / b
    bool camberFromBox;    // b from the kept box (roll) instead of camberB (fold)
    float camberB;
    SFloat3 direction;     // roll: the shift direction that skews collapsed points and sets b
    bool skewCollapsed;
    float outputOffset;    // subtracted from the output z
};

// The stride is in bytes, so the points may sit inside larger vertex records.
const SFloat3& SailRunPoint(const void* base, int32_t stride, int32_t i) {
    return *reinterpret_cast<const SFloat3*>(static_cast<const char*>(base) + ptrdiff_t(i) * stride);
}
SFloat3& SailRunPointOut(void* base, int32_t stride, int32_t i) {
    return *reinterpret_cast<SFloat3*>(static_cast<char*>(base) + ptrdiff_t(i) * stride);
}

// Starts inside out, so an empty box has a negative size, which users clamp to 0.
struct SSailBox {
    float x0 = 1e32f, x1 = -1e32f, z0 = 1e32f, z1 = -1e32f;
    void Add(float x, float z) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
};

// Works in axes turned with the cut line, u along it and v across it. Points with v >= vc keep
// their place; the others are put onto the line. The outline must repeat its first point at the
// end, since only neighbouring pairs are examined.
void SailCutPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& run, const SSailCutMapping& m,
                   SSailMappedExtent& extent) {
    const float s = std::sin(m.angle), c = std::cos(m.angle);
    const float vc = m.vc;
    // Two points of the cut line v = vc in the shifted x-z plane.
    const SFloat2 line0 = {vc * s, vc * c}, line1 = {c + vc * s, vc * c - s};
    SSailBox box;
    float uMin = 1e32f, uMax = -1e32f;
    for (int32_t i = outline.count - 1; i >= 1; --i) {
        const SFloat2 p = {outline[i].x + m.shiftX, outline[i].z + m.shiftZ};
        const SFloat2 q = {outline[i - 1].x + m.shiftX, outline[i - 1].z + m.shiftZ};
        const bool keepP = p.x * s + p.y * c >= vc, keepQ = q.x * s + q.y * c >= vc;
        if (keepP && keepQ) {
            box.Add(p.x, p.y);
        } else if (keepP != keepQ) {
            SFloat2 x;
            if (IntersectLinesF(&p, &q, &line0, &line1, &x) && std::isfinite(x.x) && std::isfinite(x.y)) {
                box.Add(x.x, x.y);
                const float u = x.x * c - x.y * s;
                uMin = std::min(uMin, u), uMax = std::max(uMax, u);
            }
        }
    }
    const float width = std::max(box.x1 - box.x0, 0.0f), height = std::max(box.z1 - box.z0, 0.0f);
    extent.width = width, extent.height = height;
    // With nothing left the centre is not written, so the caller's value stays.
    if (width > 0 && height > 0)
        extent.centre = {(box.x0 + box.x1) * 0.5f, 0, (box.z0 + box.z1) * 0.5f - m.outputOffset};

    const float b = m.camberFromBox ? std::max(-m.direction.z * height, -m.direction.x * width) : m.camberB;
    // f shrinks the depth at the cut as more cloth is taken away. With b = 3, an amount of 0.1
    // gives 0.5, and 0.2 or more gives 0. A tiny b also gives 0.
    float f = 0;
    if (b > 0.001f) {
        const float value = 1 - 15 * m.camberA / b;
        if (value <= 1)
            f = std::max(value, 0.0f);
    }
    const float skew =
        m.skewCollapsed ? std::tan(ReduceAngleF(std::atan2(m.direction.x, -m.direction.z) - m.angle)) : 0.0f;
    // Without a crossing nothing of the band stays: collapsed points keep their place along the line.
    const bool clampU = uMin <= uMax;
    for (int32_t i = 0; i < run.count; ++i) {
        const SFloat3& p = SailRunPoint(run.in, run.inStride, i);
        const float qx = p.x + m.shiftX, qz = p.z + m.shiftZ;
        float u = qx * c - qz * s, v = qx * s + qz * c, y = p.y;
        if (v >= vc) {
            // Eases the depth near the cut. On the line t is 0 and the depth is scaled by f, just
            // like the collapsed points, so there is no step between them. With f = 0, y = 0.5 and
            // a distance of 0.2 the depth becomes 0.2. The condition also ensures that y is above
            // 0 for the division.
            if (v - vc < y) {
                const float t = (1 - f) * (v - vc) / y;
                y = ((1 - t) * f + t) * y;
            }
        } else {
            // With a skew of 0, as in folding, a point drops straight onto the line.
            u -= skew * (v - vc);
            if (clampU)
                u = u < uMin ? uMin : (u > uMax ? uMax : u);
            v = vc;
            y *= f;
        }
        SFloat3& o = SailRunPointOut(run.out, run.outStride, i);
        // Turns u and v back to x and z. The shift is not undone, so results stay in the shifted
        // frame. The input point has been fully read by now, so input and output may be the same
        // run.
        o = {u * c + v * s, y, v * c - u * s - m.outputOffset};
    }
}

} // namespace

void SailRollPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, const SFloat3& shiftDirection,
                    float shiftLength, float cutAngle, float cutOffset, SSailMappedExtent& extent) {
    SSailCutMapping m{};
    m.shiftX = shiftLength * shiftDirection.x;
    m.shiftZ = shiftLength * shiftDirection.z;
    m.angle = cutAngle;
    m.vc = cutOffset;
    m.camberA = shiftLength;
    m.camberFromBox = true;
    m.direction = shiftDirection;
    m.skewCollapsed = true;
    SailCutPoints(outline, points, m, extent);
}

// Leaves vc at 0, so the cut passes through the origin of the shifted frame. With bandCentre 5,
// reefedHeight 2 and angle 0, the points from z = -3 upwards are kept.
void SailFoldPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, float visibleHeight,
                    float reefedHeight, float foldAngle, float bandCentre, float frameHeight,
                    SSailMappedExtent& extent) {
    SSailCutMapping m{};
    m.shiftZ = bandCentre - reefedHeight;
    m.angle = foldAngle;
    m.camberA = reefedHeight;
    m.camberB = visibleHeight;
    m.outputOffset = frameHeight;
    SailCutPoints(outline, points, m, extent);
}

namespace {

SFloat3 SailGatherPoint(const SFloat3& p, float distance, const SFloat3& target, float zShift) {
    const SFloat3 q = {p.x, p.y, p.z + zShift};
    const SFloat3 d = {target.x - q.x, target.y - q.y, target.z - q.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Also catches a point already at the target, where the division below would be by 0.
    // Otherwise the point covers part of the way: distance 2 with the target 5 away moves it by
    // 0.4 of the difference.
    if (length <= distance)
        return target;
    const float k = distance / length;
    return {q.x + d.x * k, q.y + d.y * k, q.z + d.z * k};
}

} // namespace

SFloat3 SailGatherTowards(const SFloat3& p, float distance, const SFloat3& target) {
    return SailGatherPoint(p, distance, target, 0);
}

// The extent comes from the gathered outline, and with write false nothing else is touched. zShift
// is added before the move towards the target, while zOffset is taken off afterwards, from the
// points and the centre alike.
void SailGatherPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, bool write,
                      float gatherDistance, const SFloat3& target, float zShift, float zOffset,
                      SSailMappedExtent& extent) {
    SSailBox box;
    float y0 = 1e32f, y1 = -1e32f;
    for (int32_t i = 0; i < outline.count; ++i) {
        const SFloat3 q = SailGatherPoint(outline[i], gatherDistance, target, zShift);
        box.Add(q.x, q.z);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    extent.width = std::max(box.x1 - box.x0, 0.0f);
    extent.height = std::max(box.z1 - box.z0, 0.0f);
    if (extent.width > 0 && extent.height > 0)
        extent.centre = {(box.x0 + box.x1) * 0.5f, (y0 + y1) * 0.5f, (box.z0 + box.z1) * 0.5f - zOffset};
    if (!write)
        return;
    for (int32_t i = 0; i < points.count; ++i) {
        SFloat3 q = SailGatherPoint(SailRunPoint(points.in, points.inStride, i), gatherDistance, target, zShift);
        q.z -= zOffset;
        SailRunPointOut(points.out, points.outStride, i) = q;
    }
}

// Keeps the part of the outline with z above zLow and up to and including zHigh, adding points
// where it crosses a limit. out must be a different list, as it is emptied first. A closed outline
// stays closed when its first point is in the band; otherwise the added points start and end at
// crossings.
void SailClipOutlineToBand(const CItemArray<SFloat3>& outline, float zLow, float zHigh, CItemArray<SFloat3>& out) {
    out.SetCount(0);
    auto classOf = [&](const SFloat3& p) { return p.z <= zLow ? -1 : (p.z <= zHigh ? 0 : 1); };
    auto crossing = [](const SFloat3& p, const SFloat3& q, float zb) {
        // Only called for points on different sides of a limit, so their heights differ and the
        // division is defined.
        const float t = (zb - p.z) / (q.z - p.z);
        return SFloat3{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
    };
    if (outline.count == 0)
        return;
    if (classOf(outline[0]) == 0)
        out.Add(outline[0]);
    for (int32_t i = 1; i < outline.count; ++i) {
        const SFloat3 &p = outline[i], &q = outline[i - 1];
        const int cp = classOf(p), cq = classOf(q);
        if (cp == cq) {
            if (cp == 0)
                out.Add(p);
        } else if (cp == 0) {
            out.Add(crossing(p, q, cq < 0 ? zLow : zHigh));
            out.Add(p);
        } else if (cq == 0) {
            out.Add(crossing(p, q, cp < 0 ? zLow : zHigh));
        } else if (cq < 0) {
            // A step across the whole band adds both crossings in walking order, from q to p. For
            // a band from 1 to 3, going from z = 0 to 4 adds z = 1 and then 3; the branch below
            // does the reverse.
            out.Add(crossing(p, q, zLow));
            out.Add(crossing(p, q, zHigh));
        } else {
            out.Add(crossing(p, q, zHigh));
            out.Add(crossing(p, q, zLow));
        }
    }
}
