// The cut of a sail cloth into label pieces and the rest.
#include "SimObj/Sails/SailLabels.h"

#include "foundation/maths/Geometry.h"

#include <cmath>

namespace {

// One rectangle edge; the inside is on the non-negative side.
struct SSailCutLine {
    SFloat2 Start, End;
    // The scale by 1 / L^2 makes Side return the distance from the line divided by the edge
    // length: for an edge from (0, 0) to (2, 0) the normal is (0, 0.5), and a point at z = 1 gives
    // 0.5.
    double Normal[2]; // (-dz, dx) / L^2
    double LengthSq;
    double Side(const SFloat3& p) const {
        return (double(p.x) - Start.x) * Normal[0] + (double(p.z) - Start.y) * Normal[1];
    }
};

// In edge lengths, as Side returns them, so the band around a long edge is wider than around a
// short one.
constexpr double kSailCutSideTolerance = 1e-6;
constexpr float kSailCutMinArea = 1e-6f;
// Each of the four lines can at worst double the corners: 3, 6, 12, 24, 48, which still fits.
constexpr int32_t kSailCutMaxCorners = 64;

// The four edges counter-clockwise; false for a label without area.
bool SailLabelRectangle(const SSailLabel& label, const SSailLabelAspects& aspects, SSailCutLine lines[4]) {
    // A type outside the aspect table uses entry 0 instead of reading past it.
    const int32_t type = label.Type >= 0 && label.Type <= 2 ? label.Type : 0;
    const float w = label.Height * aspects.ofType[type];
    // The label's width runs from lo to hi about Pos. Side mirrors the alignment: a start label
    // spans 0 to w for a positive Side and -w to 0 otherwise, an end label the reverse. An align
    // value that is neither centre nor start counts as end.
    float lo, hi;
    if (label.Align == kSailLabelAlignCentre)
        lo = -w / 2, hi = w / 2;
    else if ((label.Align == kSailLabelAlignStart) == (label.Side > 0))
        lo = 0, hi = w;
    else
        lo = -w, hi = 0;
    const float h = label.Height / 2;
    // The negated comparisons also reject NaN, which would pass a plain "<= 0" test.
    if (!(hi - lo > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    const float angle = -label.R * label.Side, c = std::cos(angle), s = std::sin(angle);
    // This order, with x to the right and z up, puts the interior on the left of each edge, which
    // is what makes Side positive inside. The y of the SFloat2 corners holds z.
    const float local[4][2] = {{lo, -h}, {hi, -h}, {hi, h}, {lo, h}};
    SFloat2 corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = {label.Pos.x + local[i][0] * c - local[i][1] * s, label.Pos.y + local[i][0] * s + local[i][1] * c};
    for (int i = 0; i < 4; ++i) {
        SSailCutLine& l = lines[i];
        l.Start = corner[i], l.End = corner[(i + 1) & 3];
        const double dx = double(l.End.x) - l.Start.x, dz = double(l.End.y) - l.Start.y;
        l.LengthSq = dx * dx + dz * dz;
        // A tiny label far from the origin can have corners that round to the same float; the
        // normal below would then divide by zero.
        if (!(l.LengthSq > 0))
            return false;
        l.Normal[0] = -dz / l.LengthSq, l.Normal[1] = dx / l.LengthSq;
    }
    return true;
}

SMeshVertex SailCutBlend(const SMeshVertex& a, const SMeshVertex& b, const SMeshVertex& c, const SFloat3& w) {
    SMeshVertex v{};
    auto mix = [&](const SFloat3& p, const SFloat3& q, const SFloat3& r) {
        return SFloat3{p.x * w.x + q.x * w.y + r.x * w.z, p.y * w.x + q.y * w.y + r.y * w.z,
                       p.z * w.x + q.z * w.y + r.z * w.z};
    };
    v.position = mix(a.position, b.position, c.position);
    v.normal = mix(a.normal, b.normal, c.normal);
    v.u = a.u * w.x + b.u * w.y + c.u * w.z;
    v.v = a.v * w.x + b.v * w.y + c.v * w.z;
    return v;
}

// The working cloth: the rest of the previous label and the vertices the cut made.
struct SSailCutCloth {
    CItemArray<SMeshVertex> vertices;
    CItemArray<int32_t> indices;
};

// Makes a rectangle corner a vertex of the cloth by splitting the first triangle that holds it,
// seen in the x-z plane, into three. Without this a rectangle lying wholly within one triangle
// would meet none of its edges, and SailCutClassify would put that triangle outside. A corner off
// the cloth changes nothing.
void SailCutInsertCorner(SSailCutCloth& cloth, const SFloat2& p) {
    for (int32_t t = 0; t + 2 < cloth.indices.count; t += 3) {
        const int32_t i0 = cloth.indices[t], i1 = cloth.indices[t + 1], i2 = cloth.indices[t + 2];
        const SFloat3 &a = cloth.vertices[i0].position, &b = cloth.vertices[i1].position,
                      &c = cloth.vertices[i2].position;
        const float area2 = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (area2 == 0)
            continue; // no barycentric weights on a flat triangle
        SFloat3 uvw;
        if (!PointInTriangle_f2(p, {a.x, a.z}, {b.x, b.z}, {c.x, c.z}, uvw))
            continue;
        const SFloat3 weights = {uvw.z, uvw.x, uvw.y}; // of a, b and c
        // Blended in full before Add, which may move the vertices that a, b and c refer to.
        const SMeshVertex v = SailCutBlend(cloth.vertices[i0], cloth.vertices[i1], cloth.vertices[i2], weights);
        const int32_t n = cloth.vertices.count;
        cloth.vertices.Add(v);
        // Triangle t becomes (i0, i1, n) and the two appended ones are (i1, i2, n) and (i2, i0,
        // n), so all three keep the winding of the original.
        cloth.indices[t + 2] = n;
        const int32_t more[6] = {i1, i2, n, i2, i0, n};
        for (int32_t k : more)
            cloth.indices.Add(k);
        return;
    }
}

// Builds one output, copying each cloth vertex at most once.
struct SSailCutOutput {
    SSailClothPiece& piece;
    CItemArray<int32_t> map; // cloth vertex -> output vertex, -1 = not yet copied

    void Reset(int32_t vertexCount) {
        map.SetCount(0);
        map.SetCount(vertexCount);
        for (int32_t i = 0; i < vertexCount; ++i)
            map[i] = -1;
    }
    // Returns the output index of cloth vertex i and copies the vertex on its first use, so
    // triangles of one output share vertices. Vertices that the clip appended after Reset lie past
    // the end of map, which is extended with -1 for them.
    int32_t Vertex(const SSailCutCloth& cloth, int32_t i) {
        if (i >= map.count) {
            const int32_t old = map.count;
            // The clip appends a vertex at a time: grow by a quarter, not by one.
            if (cloth.vertices.count > map.capacity)
                map.SetCapacity(cloth.vertices.count + cloth.vertices.count / 4);
            map.SetCount(cloth.vertices.count);
            for (int32_t k = old; k < map.count; ++k)
                map[k] = -1;
        }
        if (map[i] < 0) {
            map[i] = piece.vertices.count;
            piece.vertices.Add(cloth.vertices[i]);
        }
        return map[i];
    }
    void Triangle(const SSailCutCloth& cloth, int32_t a, int32_t b, int32_t c) {
        const SFloat3 &pa = cloth.vertices[a].position, &pb = cloth.vertices[b].position,
                      &pc = cloth.vertices[c].position;
        const SFloat3 e1 = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, e2 = {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
        const SFloat3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // The area is taken in space, y included. The test comes before Vertex so that a dropped
        // triangle leaves no unused vertices in the output; a NaN area is dropped as well.
        if (!(0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) > kSailCutMinArea))
            return;
        const int32_t ia = Vertex(cloth, a), ib = Vertex(cloth, b), ic = Vertex(cloth, c);
        piece.indices.Add(ia);
        piece.indices.Add(ib);
        piece.indices.Add(ic);
    }
    // A fan from the first corner, which needs a convex polygon and keeps its winding. Fewer than
    // three corners give no triangle.
    void Polygon(const SSailCutCloth& cloth, const int32_t* corners, int32_t count) {
        for (int32_t k = 1; k + 1 < count; ++k)
            Triangle(cloth, corners[0], corners[k], corners[k + 1]);
    }
};

enum class SailCutClass { Inside, Outside, Crossing };

// Places a triangle against one rectangle edge. A triangle that straddles the infinite line but
// misses the edge itself counts as Outside; if it still overlaps the rectangle, another edge
// reports Crossing.
SailCutClass SailCutClassify(const SSailCutCloth& cloth, const int32_t tri[3], const SSailCutLine& line) {
    double s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = line.Side(cloth.vertices[tri[k]].position);
    // Tested before Inside, so a triangle lying within the tolerance of the line on all corners
    // goes to the outside.
    if (s[0] <= kSailCutSideTolerance && s[1] <= kSailCutSideTolerance && s[2] <= kSailCutSideTolerance)
        return SailCutClass::Outside;
    if (s[0] >= -kSailCutSideTolerance && s[1] >= -kSailCutSideTolerance && s[2] >= -kSailCutSideTolerance)
        return SailCutClass::Inside;
    for (int k = 0; k < 3; ++k) {
        const SFloat3 &p = cloth.vertices[tri[k]].position, &q = cloth.vertices[tri[(k + 1) % 3]].position;
        SFloat2 x;
        if (IntersectSegmentsF({p.x, p.z}, {q.x, q.z}, line.Start, line.End, x))
            return SailCutClass::Crossing;
    }
    return SailCutClass::Outside;
}

// The point where the edge a-b meets the line, interpolated by the side values.
int32_t SailCutSplitVertex(SSailCutCloth& cloth, int32_t a, int32_t b, double sa, double sb) {
    // With sa = 0.3 and sb = -0.1, t is 0.75, three quarters of the way from a to b. The caller
    // passes values of opposite sign, so the divisor is not zero.
    const float t = float(sa / (sa - sb));
    const SMeshVertex &va = cloth.vertices[a], &vb = cloth.vertices[b];
    SMeshVertex v{};
    auto lerp = [t](float x, float y) { return x + (y - x) * t; };
    v.position = {lerp(va.position.x, vb.position.x), lerp(va.position.y, vb.position.y),
                  lerp(va.position.z, vb.position.z)};
    SFloat3 n = {lerp(va.normal.x, vb.normal.x), lerp(va.normal.y, vb.normal.y), lerp(va.normal.z, vb.normal.z)};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Opposite normals can cancel to zero, which is then kept as it is.
    if (length > 0)
        n = {n.x / length, n.y / length, n.z / length};
    v.normal = n;
    v.u = lerp(va.u, vb.u);
    v.v = lerp(va.v, vb.v);
    const int32_t index = cloth.vertices.count;
    cloth.vertices.Add(v);
    return index;
}

// Clips a crossing triangle edge by edge: the outer part of each split goes to the rest, the part left
// inside all four lines to the piece.
void SailCutClip(SSailCutCloth& cloth, const int32_t tri[3], const SSailCutLine lines[4], SSailCutOutput& piece,
                 SSailCutOutput& rest) {
    // A convex part gains at most one corner per line; the room covers doubling from rounding too.
    int32_t poly[kSailCutMaxCorners] = {tri[0], tri[1], tri[2]}, count = 3;
    for (int e = 0; e < 4; ++e) {
        double s[kSailCutMaxCorners];
        bool anyIn = false, anyOut = false;
        for (int32_t k = 0; k < count; ++k) {
            s[k] = lines[e].Side(cloth.vertices[poly[k]].position);
            anyIn |= s[k] > kSailCutSideTolerance;
            anyOut |= s[k] < -kSailCutSideTolerance;
        }
        // Nothing reaches inside this line, so the whole remaining polygon is rest; the parts
        // split off by earlier lines are there already.
        if (!anyIn) {
            rest.Polygon(cloth, poly, count);
            return;
        }
        // Skipping the split here avoids slivers from corners that are outside by rounding alone.
        if (!anyOut)
            continue;
        int32_t inner[kSailCutMaxCorners], outer[kSailCutMaxCorners], nIn = 0, nOut = 0;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t j = (k + 1) % count;
            const double sk = s[k], sj = s[j];
            // A corner exactly on the line belongs to both parts and needs no split vertex, hence
            // the strict signs in the crossing test. Sides 1, -1, -1 give an inner triangle
            // (corner 0 and two split vertices) and an outer quadrilateral.
            if (sk >= 0)
                inner[nIn++] = poly[k];
            if (sk <= 0)
                outer[nOut++] = poly[k];
            if ((sk > 0 && sj < 0) || (sk < 0 && sj > 0)) {
                const int32_t v = SailCutSplitVertex(cloth, poly[k], poly[j], sk, sj);
                inner[nIn++] = v;
                outer[nOut++] = v;
            }
        }
        rest.Polygon(cloth, outer, nOut);
        for (int32_t k = 0; k < nIn; ++k)
            poly[k] = inner[k];
        count = nIn;
        if (count < 3)
            return;
    }
    piece.Polygon(cloth, poly, count);
}

void SailCutOneLabel(SSailCutCloth& cloth, const SSailCutLine lines[4], SSailClothPiece& pieceOut,
                     SSailClothPiece& restOut) {
    // The corners go in before Reset and before the triangle count is taken, so that both cover
    // the vertices and triangles they add.
    for (int e = 0; e < 4; ++e)
        SailCutInsertCorner(cloth, lines[e].Start);
    SSailCutOutput piece{pieceOut, {}}, rest{restOut, {}};
    piece.Reset(cloth.vertices.count);
    rest.Reset(cloth.vertices.count);
    const int32_t triangleIndices = cloth.indices.count;
    for (int32_t t = 0; t + 2 < triangleIndices; t += 3) {
        const int32_t tri[3] = {cloth.indices[t], cloth.indices[t + 1], cloth.indices[t + 2]};
        bool inside = true, outside = false, crossing = false;
        for (int e = 0; e < 4; ++e) {
            const SailCutClass c = SailCutClassify(cloth, tri, lines[e]);
            inside &= c == SailCutClass::Inside;
            outside |= c == SailCutClass::Outside;
            crossing |= c == SailCutClass::Crossing;
        }
        // The rectangle is convex, so a triangle is inside when it is inside all four edges, and
        // one Outside is enough to rule it out unless some edge crosses it. What remains has at
        // least one crossing and is clipped.
        if (inside)
            piece.Triangle(cloth, tri[0], tri[1], tri[2]);
        else if (outside && !crossing)
            rest.Triangle(cloth, tri[0], tri[1], tri[2]);
        else
            SailCutClip(cloth, tri, lines, piece, rest);
    }
}

// The rest becomes the cloth for the next label, so where two labels overlap the earlier one in
// the list gets the shared area.
void SailCutCopyTo(SSailCutCloth& cloth, const SSailClothPiece& from) {
    cloth.vertices.Assign(from.vertices);
    cloth.indices.Assign(from.indices);
}

} // namespace

// pieces must have room for labels.count entries. The area limit applies during a cut: if no label
// has a usable rectangle, rest receives the input cloth with its small triangles.
void SailCutLabelsLevel(const SMeshVertex* vertices, int32_t vertexCount, const uint32_t* indices, int32_t indexCount,
                        const CItemArray<SSailLabel>& labels, const SSailLabelAspects& aspects, SSailClothPiece& rest,
                        SSailClothPiece* pieces) {
    SSailCutCloth cloth;
    cloth.vertices.SetCapacity(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        cloth.vertices.Add(vertices[i]);
    cloth.indices.SetCapacity(indexCount);
    for (int32_t i = 0; i + 2 < indexCount; i += 3) {
        // A triangle naming a vertex the level lacks is not cloth.
        if (indices[i] >= uint32_t(vertexCount) || indices[i + 1] >= uint32_t(vertexCount) ||
            indices[i + 2] >= uint32_t(vertexCount))
            continue;
        for (int k = 0; k < 3; ++k)
            cloth.indices.Add(int32_t(indices[i + k]));
    }
    for (int32_t l = 0; l < labels.count; ++l) {
        SSailClothPiece& piece = pieces[l];
        // Emptied before the rectangle test, so a label without area leaves an empty piece and not
        // an earlier call's cloth.
        piece.vertices.SetCount(0);
        piece.indices.SetCount(0);
        SSailCutLine lines[4];
        if (!SailLabelRectangle(labels[l], aspects, lines))
            continue;
        // The rest is built apart from cloth because the cut reads cloth while it writes.
        SSailClothPiece next;
        SailCutOneLabel(cloth, lines, piece, next);
        SailCutCopyTo(cloth, next);
    }
    rest.vertices.Assign(cloth.vertices);
    rest.indices.Assign(cloth.indices);
}
