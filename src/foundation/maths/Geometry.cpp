// Plane and space geometry. The intersections run with the floating-point traps masked: parallel
// or degenerate input gives infinities or NaNs, and the functions test their results for finiteness.
#include "foundation/maths/Geometry.h"

#include "foundation/core/NullArgs.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include "platform/FloatEnv.h"

#include <cmath>

namespace {

using Ext = long double;

// Masks the traps unless a caller already did for a whole loop of intersections: saving and
// restoring the environment costs more than the intersection itself.
class GeometryMaskedSection {
public:
    // Remembers whether any trap was enabled on entry. A section nested in an already masked one
    // does nothing at either end, so its destructor cannot unmask the traps under the outer
    // section.
    GeometryMaskedSection() : active(platform::FloatEnabledTraps() != 0) {
        if (active)
            FPUMaskExceptions();
    }
    ~GeometryMaskedSection() {
        if (active)
            FPUUnmaskExceptions();
    }
    // A copy would run the destructor twice and unmask the traps while the first section still
    // needs them masked.
    GeometryMaskedSection(const GeometryMaskedSection&) = delete;
    GeometryMaskedSection& operator=(const GeometryMaskedSection&) = delete;

private:
    bool active;
};

// A coordinate is finite when its exponent bits are not all ones.
inline bool Finite(double v) {
    return std::isfinite(v);
}

inline SFloat2 SubF(const SFloat2& a, const SFloat2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline SDouble2 SubD(const SDouble2& a, const SDouble2& b) {
    return {a.x - b.x, a.y - b.y};
}

template <typename T> inline T Abs(T v) {
    return v < 0 ? -v : v;
}

// The parameter along q0-q1 of the crossing with the line through p0 with direction d1, dividing
// by the larger component of d1. `Round` rounds each quotient to the form's type.
template <typename V, typename Round>
auto CrossingParameter(const V& p0, const V& d1, const V& q0, const V& d2, Round round) {
    // Dividing by the larger component keeps the slope m within -1 to 1. With p0 (0,0), d1 (2,1),
    // q0 (2,0) and d2 (0,4), m is 0.5 and the result -1 / -4 = 0.25, the point (2,1). A zero d1
    // gives 0/0, a NaN the callers must test for.
    if (Abs(d1.x) >= Abs(d1.y)) {
        auto m = round(d1.y / d1.x);
        return round(((p0.x - q0.x) * m + (q0.y - p0.y)) / (m * d2.x - d2.y));
    }
    auto m = round(d1.x / d1.y);
    return round(((p0.y - q0.y) * m + (q0.x - p0.x)) / (m * d2.y - d2.x));
}

// True when d1 x d2 is exactly 0. Float products are exact in double; a double product is the rounded
// product plus the error fma gives exactly, and that pair is unique, so equal pairs are equal products.
inline bool ExactlyParallel(const SFloat2& d1, const SFloat2& d2) {
    // A direction of zero length counts as parallel to any finite one, since both products are
    // then 0.
    return double(d1.x) * d2.y == double(d1.y) * d2.x;
}
inline bool ExactlyParallel(const SDouble2& d1, const SDouble2& d2) {
    double a = d1.x * d2.y, b = d1.y * d2.x;
    return a == b && std::fma(d1.x, d2.y, -a) == std::fma(d1.y, d2.x, -b);
}

// Rounding the slope can leave a tiny non-zero denominator for exactly parallel directions, which
// gave a far-away point and true; those are refused by the exact test.
template <typename V, typename Round>
bool IntersectLines(const V& p0, const V& p1, const V& q0, const V& q1, V& out, Round round) {
    GeometryMaskedSection masked;
    V d1 = {p1.x - p0.x, p1.y - p0.y}, d2 = {q1.x - q0.x, q1.y - q0.y};
    // Solves for the place on q unless p is the steep line and q the flat one; then the roles
    // swap, so that the slope is taken from q and the point is built from p0.
    if (Abs(d1.x) >= Abs(d1.y) || Abs(d2.x) < Abs(d2.y)) {
        auto s = CrossingParameter(p0, d1, q0, d2, round);
        out = {round(q0.x + s * d2.x), round(q0.y + s * d2.y)};
    } else {
        auto u = CrossingParameter(q0, d2, p0, d1, round);
        out = {round(p0.x + u * d1.x), round(p0.y + u * d1.y)};
    }
    // The point has been stored by now, so the caller's output changes even when the answer is
    // false. The segment form below leaves it alone instead.
    return Finite(out.x) && Finite(out.y) && !ExactlyParallel(d1, d2);
}

template <typename V, typename Round>
bool IntersectSegments(const V& p0, const V& p1, const V& q0, const V& q1, V& out, Round round) {
    GeometryMaskedSection masked;
    V d1 = {p1.x - p0.x, p1.y - p0.y}, d2 = {q1.x - q0.x, q1.y - q0.y};
    auto s = CrossingParameter(p0, d1, q0, d2, round);
    // Written as a negated range so that a NaN, for which each comparison is false, is refused
    // too. Two segments on one horizontal line give 0/0 here and so do not intersect, even when
    // they overlap. The ends 0 and 1 are included: touching at an endpoint counts.
    if (!(s >= 0 && s <= 1)) return false;
    // The same crossing measured along p0-p1. Both parameters must lie in 0 to 1, because s alone
    // only shows that the segment q meets the endless line through p.
    auto t = CrossingParameter(q0, d2, p0, d1, round);
    if (!(t >= 0 && t <= 1)) return false;
    V point = {round(q0.x + s * d2.x), round(q0.y + s * d2.y)};
    if (!Finite(point.x) || !Finite(point.y)) return false;
    out = point;
    return true;
}

// [u, v, w] = u . (v x w), in extended precision.
template <typename V> Ext Triple(const V& u, const V& v, const V& w) {
    return (Ext)u.x * ((Ext)v.y * w.z - (Ext)v.z * w.y) + (Ext)u.y * ((Ext)v.z * w.x - (Ext)v.x * w.z) +
           (Ext)u.z * ((Ext)v.x * w.y - (Ext)v.y * w.x);
}

template <typename V, typename Round>
bool IntersectLineAndPlane(const V& l1, const V& l0, const V& a, const V& b, const V& c, V& out,
                           Round round) {
    GeometryMaskedSection masked;
    // Each difference is rounded to the form's type before the extended products, so the float
    // form works on float vectors throughout.
    V d = {round(l1.x - l0.x), round(l1.y - l0.y), round(l1.z - l0.z)};
    V e1 = {round(a.x - c.x), round(a.y - c.y), round(a.z - c.z)};
    V e2 = {round(b.x - c.x), round(b.y - c.y), round(b.z - c.z)};
    V w = {round(c.x - l0.x), round(c.y - l0.y), round(c.z - l0.z)};
    // The plane's normal is e1 x e2, so t is the ratio of w to d measured along it. From l0 at
    // height 4 to l1 at height 2 and a plane at height 1, t is -3 / -2 = 1.5: the line is endless
    // and t may leave 0 to 1. A line parallel to the plane divides by 0, which the finiteness test
    // catches.
    auto t = round(round(Triple(w, e1, e2)) / round(Triple(d, e1, e2)));
    out = {round(l0.x + t * d.x), round(l0.y + t * d.y), round(l0.z + t * d.z)};
    return Finite(out.x) && Finite(out.y) && Finite(out.z);
}

// Passed as the `round` argument of the templates, these choose the precision to which
// intermediate results are cut.
const auto kRoundF = [](auto v) { return float(v); };
const auto kRoundD = [](auto v) { return double(v); };

// Inclusive on all sides: edges that merely touch have touching boxes and must still reach the
// exact segment test.
bool BoxesOverlap(const SPolygonEdgeD& a, const SPolygonEdgeD& b) {
    return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
}

// Edge i runs from vertex i to the next one, and the last edge closes the polygon back to vertex
// 0.
inline const SPolygonEdgeD& Next(const SPolygonEdgeD* edges, int32_t count, int32_t i) {
    return edges[i + 1 == count ? 0 : i + 1];
}

inline SDouble2 Vertex(const SPolygonEdgeD& e) {
    return {e.x, e.y};
}

// Repeated vertices make such edges. They have no direction, so the slope in CrossingParameter
// would be 0/0.
bool ZeroLength(const SPolygonEdgeD& e, const SPolygonEdgeD& next) {
    return e.x == next.x && e.y == next.y;
}

} // namespace

// Projects p on a-b and clamps to the ends; `t` receives the place along the segment, 0 at a and 1
// at b. With a (0,0), b (4,0) and p (1,3), dot is 4, len2 is 16, t is 0.25 and the distance to the
// foot (1,0) is 3. A null argument returns 0 and leaves `t` unset.
float DistToLineSegment_f(const SFloat2* a, const SFloat2* b, const SFloat2* p, float* t) {
    if (AnyNull(a, b, p, t))
        return 0;
    SFloat2 d = SubF(*b, *a), w = SubF(*p, *a);
    float dot = float(double(w.x) * d.x + double(w.y) * d.y);
    // Also takes the segment whose ends coincide: dot is 0 there, so the division by len2 is never
    // reached.
    if (dot <= 0) {
        *t = 0;
        return VecDistance_f2(*p, *a);
    }
    float len2 = float(double(d.x) * d.x + double(d.y) * d.y);
    if (len2 <= dot) {
        *t = 1;
        return VecDistance_f2(*p, *b);
    }
    *t = dot / len2;
    SFloat2 foot = {float(a->x + double(*t) * d.x), float(a->y + double(*t) * d.y)};
    return VecDistance_f2(*p, foot);
}

double DistToLineSegment_d(const SDouble2* a, const SDouble2* b, const SDouble2* p, double* t) {
    if (AnyNull(a, b, p, t))
        return 0;
    SDouble2 d = SubD(*b, *a), w = SubD(*p, *a);
    double dot = double((Ext)w.x * d.x + (Ext)w.y * d.y);
    if (dot <= 0) {
        *t = 0;
        return VecDistance_d2(*p, *a);
    }
    double len2 = double((Ext)d.x * d.x + (Ext)d.y * d.y);
    // Comparing before dividing settles everything beyond b with t exactly 1 and the distance
    // taken to b itself, free of the rounding in the foot point.
    if (len2 <= dot) {
        *t = 1;
        return VecDistance_d2(*p, *b);
    }
    *t = dot / len2;
    SDouble2 foot = {double(a->x + (Ext)*t * d.x), double(a->y + (Ext)*t * d.y)};
    return VecDistance_d2(*p, foot);
}

bool IntersectLinesF(const SFloat2* p0, const SFloat2* p1, const SFloat2* q0, const SFloat2* q1,
                     SFloat2* out) {
    // A null returns false with the output untouched, unlike a failed intersection, which has
    // already stored its non-finite or meaningless point.
    if (AnyNull(p0, p1, q0, q1, out))
        return false;
    return IntersectLines(*p0, *p1, *q0, *q1, *out, kRoundF);
}

bool IntersectLinesD(const SDouble2* p0, const SDouble2* p1, const SDouble2* q0, const SDouble2* q1,
                     SDouble2* out) {
    if (AnyNull(p0, p1, q0, q1, out))
        return false;
    return IntersectLines(*p0, *p1, *q0, *q1, *out, kRoundD);
}

bool IntersectLineAndPlaneF(const SFloat3* l1, const SFloat3* l0, const SFloat3* a, const SFloat3* b,
                            const SFloat3* c, SFloat3* out) {
    if (AnyNull(l1, l0, a, b, c, out))
        return false;
    return IntersectLineAndPlane(*l1, *l0, *a, *b, *c, *out, kRoundF);
}

bool IntersectLineAndPlaneD(const SDouble3* l1, const SDouble3* l0, const SDouble3* a, const SDouble3* b,
                            const SDouble3* c, SDouble3* out) {
    if (AnyNull(l1, l0, a, b, c, out))
        return false;
    return IntersectLineAndPlane(*l1, *l0, *a, *b, *c, *out, kRoundD);
}

// Not normalised: its length is twice the triangle's area, which TriangleArea_f3 halves.
// Exchanging a and b reverses the direction.
void TriangleNormal_f3(const SFloat3& a, const SFloat3& b, const SFloat3& c, SFloat3& out) {
    out = VecCross_f3({b.x - c.x, b.y - c.y, b.z - c.z}, {a.x - c.x, a.y - c.y, a.z - c.z});
}

float TriangleArea_f3(const SFloat3& a, const SFloat3& b, const SFloat3& c) {
    SFloat3 n;
    TriangleNormal_f3(a, b, c, n);
    return 0.5f * VecLength_f3(n);
}

void PlaneThroughOrigin_f3(const SFloat3& a, const SFloat3& b, SFloat4& out) {
    SFloat3 n = VecNormalize_f3(VecCross_f3(b, a));
    // The fourth component, the plane's offset, is 0 because the plane passes through the origin.
    out = {n.x, n.y, n.z, 0};
}

// The weights belong to b, c and a, in that order, and add up to 1 but for rounding. With a (0,0),
// b (4,0), c (0,4) and p (1,2), det is 16 and the weights are 0.25, 0.5 and 0.25. Points on an
// edge count as inside, and `weights` is written only on success.
bool PointInTriangle_f2(const SFloat2& p, const SFloat2& a, const SFloat2& b, const SFloat2& c,
                        SFloat3& weights) {
    SFloat2 e1 = SubF(b, a), e2 = SubF(c, a), q = SubF(p, a);
    float det = float(double(e1.x) * e2.y - double(e1.y) * e2.x);
    // Dividing by the signed det makes both windings work: reversing the triangle flips numerator
    // and det together.
    float u = float((double(q.x) * e2.y - double(q.y) * e2.x) / det);
    if (u < 0) return false;
    float v = float((double(e1.x) * q.y - double(e1.y) * q.x) / det);
    if (v < 0) return false;
    float w = 1 - u - v;
    if (w < 0) return false;
    weights = {u, v, w};
    return true;
}

bool PointInTriangle_d2(const SDouble2& p, const SDouble2& a, const SDouble2& b, const SDouble2& c,
                        SDouble3& weights) {
    SDouble2 e1 = SubD(b, a), e2 = SubD(c, a), q = SubD(p, a);
    // Unlike in the float form, det stays in extended precision, and rounding happens once for
    // each weight.
    Ext det = (Ext)e1.x * e2.y - (Ext)e1.y * e2.x;
    double u = double(((Ext)q.x * e2.y - (Ext)q.y * e2.x) / det);
    if (u < 0) return false;
    double v = double(((Ext)e1.x * q.y - (Ext)e1.y * q.x) / det);
    if (v < 0) return false;
    double w = double(1 - (Ext)u - v);
    if (w < 0) return false;
    weights = {u, v, w};
    return true;
}

bool IntersectSegmentsF(const SFloat2& p0, const SFloat2& p1, const SFloat2& q0, const SFloat2& q1,
                        SFloat2& out) {
    return IntersectSegments(p0, p1, q0, q1, out, kRoundF);
}

bool IntersectSegmentsD(const SDouble2& p0, const SDouble2& p1, const SDouble2& q0, const SDouble2& q1,
                        SDouble2& out) {
    return IntersectSegments(p0, p1, q0, q1, out, kRoundD);
}

bool IntersectLineAndSphereD(const SDouble3& l0, const SDouble3& l1, const SDouble3& centre, double radius,
                             SDouble3& nearPoint, SDouble3& farPoint) {
    SDouble3 u = VecNormalize_d3({l1.x - l0.x, l1.y - l0.y, l1.z - l0.z});
    SDouble3 m = {centre.x - l0.x, centre.y - l0.y, centre.z - l0.z};
    // How far along the unit direction the line comes closest to the centre; `disc` is then the
    // square of half the chord. From the origin along x, with centre (5,3,0) and radius 5, b is 5,
    // disc is 25 - (34 - 25) = 16, and the points lie at x = 1 and x = 9.
    Ext b = (Ext)m.x * u.x + (Ext)m.y * u.y + (Ext)m.z * u.z;
    Ext disc = b * b - ((Ext)m.x * m.x + (Ext)m.y * m.y + (Ext)m.z * m.z - (Ext)radius * radius);
    // The line misses the sphere and both outputs keep their values. At exactly 0 it is a tangent
    // and both points coincide.
    if (disc < 0) return false;
    Ext s = std::sqrt(disc);
    // "Near" means first in the direction from l0 to l1, so it may lie behind l0. `nearPoint` must
    // not be the same object as l0, which is read again for `farPoint`.
    nearPoint = {double(l0.x + (b - s) * u.x), double(l0.y + (b - s) * u.y), double(l0.z + (b - s) * u.z)};
    farPoint = {double(l0.x + (b + s) * u.x), double(l0.y + (b + s) * u.y), double(l0.z + (b + s) * u.z)};
    return true;
}

// With y upwards, 1 is the right side of the direction a to b and -1 the left; 0 is within the
// tolerance. For a (0,0), b (4,2) and p (2,0), the line is at height 1 above x = 2, so e is 1 and
// the result 1.
int32_t PointSideOfLine_f2(const SFloat2& p, const SFloat2& a, const SFloat2& b, float tolerance) {
    double dx = b.x - a.x, dy = b.y - a.y;
    // Divides by the larger difference. The tolerance is therefore measured along x for steep
    // lines and along y for flat ones, not at right angles to the line.
    if (std::fabs(dx) <= std::fabs(dy)) {
        double e = a.x + (double(p.y) - a.y) * dx / dy - p.x;
        if (std::fabs(e) <= tolerance) return 0;
        int32_t side = e >= 0 ? 1 : -1;
        // e tells only on which side of p the line lies along the axis; the sign of dy turns that
        // into a side relative to the travel from a to b.
        return dy > 0 ? -side : side;
    }
    double e = a.y + (double(p.x) - a.x) * dy / dx - p.y;
    if (std::fabs(e) <= tolerance) return 0;
    int32_t side = e >= 0 ? 1 : -1;
    return dx < 0 ? -side : side;
}

// Both horizontal with the same x ends, or both vertical with the same y ends. The distance
// between the two lines is not compared, and the ends must come in the same order.
bool SegmentsMatchAxisAligned_d2(const SDouble2& a0, const SDouble2& a1, const SDouble2& b0,
                                 const SDouble2& b1) {
    if (a0.y == a1.y && b0.y == b1.y && a0.x == b0.x && a1.x == b1.x) return true;
    return a0.x == a1.x && b0.x == b1.x && a0.y == b0.y && a1.y == b1.y;
}

bool RectIntersect(const RECT& a, const RECT& b, RECT& out) {
    // Built in a local first, so `out` may be one of the inputs. Rectangles that only share an
    // edge, such as 0 to 10 and 10 to 20, have no intersection and give the zero rectangle.
    RECT r = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
              a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.right > r.left && r.bottom > r.top) {
        out = r;
        return true;
    }
    out = {0, 0, 0, 0};
    return false;
}

bool RectIntersect_d(const SRectD& a, const SRectD& b, SRectD& out) {
    SRectD r = {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                a.y1 < b.y1 ? a.y1 : b.y1};
    if (r.x0 < r.x1 && r.y0 < r.y1) {
        out = r;
        return true;
    }
    out = {0, 0, 0, 0};
    return false;
}

// Needs x and y of all the vertices set beforehand; it derives the other fields from them. It must
// run again after a vertex moves, as the containment and relation tests read the stored values.
void PolygonBuildEdges_d2(SPolygonEdgeD* edges, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SPolygonEdgeD& e = edges[i];
        const SPolygonEdgeD& next = Next(edges, count, i);
        e.xMin = std::fmin(e.x, next.x);
        e.xMax = std::fmax(e.x, next.x);
        e.yMin = std::fmin(e.y, next.y);
        e.yMax = std::fmax(e.y, next.y);
        e.horizontal = next.y == e.y;
        // Horizontal edges get 0 instead of a division by zero.
        e.dxPerDy = e.horizontal ? 0 : (next.x - e.x) / (next.y - e.y);
        e.vertical = next.x == e.x;
    }
}

// Counts the edges to the left of p at its height; an odd count is inside. In a square from 0 to
// 4, the point (2,1) has only the edge x = 0 to its left, while (6,1) has two and is outside. An
// empty polygon contains nothing.
bool PolygonContainsPoint_d2(const SPolygonEdgeD* edges, int32_t count, const SDouble2& p) {
    int32_t crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const SPolygonEdgeD& e = edges[i];
        // Points on a horizontal edge are inside whatever the count would say.
        if (e.horizontal && e.y == p.y && e.xMin <= p.x && p.x <= e.xMax) return true;
        if (e.yMin <= p.y && e.yMax >= p.y) {
            double x = e.vertical ? e.x : e.x + (p.y - e.y) * e.dxPerDy;
            // The strict comparison leaves out an edge passing exactly through p.
            if (e.xMin <= x && x <= e.xMax && x < p.x) ++crossings;
        }
    }
    return crossings % 2 == 1;
}

PolygonRelation PolygonRelation_d2(const SPolygonEdgeD* a, int32_t countA, const SPolygonEdgeD* b,
                                   int32_t countB) {
    for (int32_t i = 0; i < countA; ++i) {
        const SPolygonEdgeD& ea = a[i];
        const SPolygonEdgeD& na = Next(a, countA, i);
        if (ZeroLength(ea, na)) continue;
        for (int32_t j = 0; j < countB; ++j) {
            const SPolygonEdgeD& eb = b[j];
            const SPolygonEdgeD& nb = Next(b, countB, j);
            // The cheap box test spares most pairs the divisions; it relies on the bounds from
            // PolygonBuildEdges_d2.
            if (ZeroLength(eb, nb) || !BoxesOverlap(ea, eb)) continue;
            SDouble2 crossing;
            if (IntersectSegmentsD(Vertex(ea), Vertex(na), Vertex(eb), Vertex(nb), crossing))
                return kPolygonsCross;
        }
    }
    // With no crossing found, a single vertex decides for its whole polygon. This must come after
    // the loops, since crossing polygons can also have a vertex inside each other.
    if (countA > 0 && PolygonContainsPoint_d2(b, countB, Vertex(a[0]))) return kPolygonFirstInside;
    if (countB > 0 && PolygonContainsPoint_d2(a, countA, Vertex(b[0]))) return kPolygonSecondInside;
    return kPolygonsApart;
}

PolygonRelation PolygonRectRelation_d2(const SRectD& rect, int32_t count, const SPolygonEdgeD* edges) {
    int32_t inside = 0;
    for (int32_t i = 0; i < count; ++i) {
        const SPolygonEdgeD& e = edges[i];
        // Half-open: the sides x0 and y0 belong to the rectangle, x1 and y1 do not.
        if (rect.x0 <= e.x && e.x < rect.x1 && rect.y0 <= e.y && e.y < rect.y1) ++inside;
    }
    // The rectangle is convex, so holding each vertex means holding the whole polygon. The
    // rectangle counts as the first shape in the result, the polygon as the second.
    if (count > 0 && inside == count) return kPolygonSecondInside;
    if (inside > 0) return kPolygonsCross;
    const SDouble2 corners[4] = {
        {rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
    int32_t cornersInside = 0;
    for (const SDouble2& corner : corners)
        cornersInside += PolygonContainsPoint_d2(edges, count, corner) ? 1 : 0;
    if (cornersInside > 0 && cornersInside < 4) return kPolygonsCross;
    // Neither vertices nor corners settle it yet: a thin strip can run across the rectangle with
    // no vertex in it and cover no corner, and a notch can cut in between four covered corners.
    for (int32_t i = 0; i < count; ++i) {
        SDouble2 from = Vertex(edges[i]), to = Vertex(Next(edges, count, i));
        for (int32_t k = 0; k < 4; ++k) {
            SDouble2 crossing;
            // The corners are listed around the rectangle, so k and k + 1, wrapping at 4, are the
            // ends of one side.
            if (IntersectSegmentsD(from, to, corners[k], corners[(k + 1) % 4], crossing))
                return kPolygonsCross;
        }
    }
    return cornersInside == 4 ? kPolygonFirstInside : kPolygonsApart;
}

// Cramer's rule for a * out.x + b * out.y = r, with a and b as the columns. `out` is untouched
// when there is no single solution.
bool Solve2x2F(const SFloat2& a, const SFloat2& b, const SFloat2& r, SFloat2& out) {
    double det = double(a.x) * b.y - double(a.y) * b.x;
    // Float products are exact in double, so det is 0 only for truly dependent columns; nearly
    // dependent ones are still solved.
    if (det == 0) return false;
    out = {float((double(r.x) * b.y - double(b.x) * r.y) / det),
           float((double(a.x) * r.y - double(r.x) * a.y) / det)};
    return true;
}

bool Solve3x3F(const SFloat3& c1, const SFloat3& c2, const SFloat3& c3, const SFloat3& r, SFloat3& out) {
    // The columns' triple product is the determinant; each unknown replaces its own column by r.
    Ext det = Triple(c1, c2, c3);
    if (det == 0) return false;
    out = {float(Triple(r, c2, c3) / det), float(Triple(c1, r, c3) / det), float(Triple(c1, c2, r) / det)};
    return true;
}

bool LineThroughPointsF(float x0, float y0, float x1, float y1, float& m, float& q) {
    SFloat2 solution;
    // The unknowns are m and q in m * x + q = y. Points (1,3) and (3,7) give det -2, m = 2 and q =
    // 1. Equal x values make det 0 and return false.
    if (!Solve2x2F({x0, x1}, {1, 1}, {y0, y1}, solution)) return false;
    m = solution.x;
    q = solution.y;
    return true;
}

bool ParabolaThroughPointsF(float x0, float y0, float x1, float y1, float x2, float y2, float& a, float& b,
                            float& c) {
    SFloat3 solution;
    // One row a * x * x + b * x + c = y for each point. Two points with the same x make two equal
    // rows, so the determinant is 0 and the outputs stay as they were.
    if (!Solve3x3F({x0 * x0, x1 * x1, x2 * x2}, {x0, x1, x2}, {1, 1, 1}, {y0, y1, y2}, solution))
        return false;
    a = solution.x;
    b = solution.y;
    c = solution.z;
    return true;
}
