// The cloth builder: front triangles and outline, measuring, labels cut out, telltale ribbons, the
// index list and the shape values of every vertex.
#include "SimObj/Sails/SailCloth.h"

#include "korvanel/foundation/Geometry.h"

#include "foundation/maths/Geometry.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the levels of a sail mesh into one shared vertex list and index list, plus tables that
// answer outline and depth questions by height. SailClothBuild drives it: level 0's front
// triangles give the edges, border and outline, optional steps may turn or measure the cloth, and
// the lookup tables are filled before the telltales are placed. Labels are then cut out of each
// level and the sizes added up before the big lists are allocated and written. The values per
// vertex come last, because they read the measure, the border grid and the depth table.
constexpr float kSailClothMinExtent = 0.001f;
// Start value for minimum and maximum searches. A search that finds nothing leaves its minimum
// above its maximum, which is how callers recognise an empty result.
constexpr float kSailClothFar = 1e32f;
constexpr int32_t kSailGridBinsMax = 1024;

// A float turned into an index in [lo, hi]; NaN gives lo. Keeps the integer conversions defined.
float SailClothClampF(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// Clamping as a float first keeps the rounding within what an int32_t holds; the second clamp
// applies the caller's range. NaN ends up at lo, provided lo is not below -1e6.
int32_t SailClothRoundIndex(float v, int32_t lo, int32_t hi) {
    return std::clamp(RoundF(SailClothClampF(v, -1e6f, 1e6f)), lo, hi);
}

// Keeps a position on the cloth's side of the axes: x not above 0, y and z not below 0. For
// example (0.2, -0.1, 3) becomes (0, 0, 3).
SFloat3 SailClothClampPos(const SFloat3& p) { return {std::min(p.x, 0.0f), std::max(p.y, 0.0f), std::max(p.z, 0.0f)}; }

// What one level is cut into: the cloth left over and one piece per selected label, where
// pieces[j] belongs to labels[j].
struct SSailClothLevelCut {
    SSailClothPiece rest;
    SSailClothPiece pieces[kSailClothLabelsMax];
};

// Level 0's triangles whose mean normal (or, asked for, face normal) points to +y, naming only
// vertices the level has.
// One rule for every sail, the one hosts are told: the winding of a cloth's triangles says nothing.
bool SailClothIsFront(const SSailMeshLevel& level, const uint32_t* tri) {
    // The indices must be checked before the normals are read, because this also runs on levels
    // that SailClothBuild has not validated.
    if (tri[0] >= uint32_t(level.vertexCount) || tri[1] >= uint32_t(level.vertexCount) ||
        tri[2] >= uint32_t(level.vertexCount))
        return false;
    // A sum of exactly 0 or NaN does not count as front, so a triangle seen edge-on is left out.
    const float ny =
        level.vertices[tri[0]].normal.y + level.vertices[tri[1]].normal.y + level.vertices[tri[2]].normal.y;
    return ny / 3 > 0;
}

// Replaces out with the vertex indices of the front triangles, three per triangle and in mesh
// order. An incomplete triangle at the end of the index list is ignored.
void SailClothFrontTriangles(const SSailMeshLevel& level, CItemArray<int32_t>& out) {
    out.SetCount(0);
    for (int32_t t = 0; t + 2 < level.indexCount; t += 3)
        if (SailClothIsFront(level, level.indices + t))
            for (int k = 0; k < 3; ++k)
                out.Add(int32_t(level.indices[t + k]));
}

// Finds the corners by extremes over the outline: the clew has the smallest x, the head the
// largest z, and luffTop the largest z among points within 0.01 of x = 0 or in front of it. The
// comparisons are strict, so the first of equal points wins. All three start at the origin, so an
// empty outline gives length and height 0, which SailClothBuild rejects.
void SailClothMeasure(const CItemArray<SFloat3>& outline, SSailClothMeasure& m) {
    m.clew = m.head = m.luffTop = {0, 0, 0};
    for (int32_t i = 0; i < outline.count; ++i) {
        const SFloat3& p = outline[i];
        if (p.x < m.clew.x)
            m.clew = p;
        if (p.z > m.head.z)
            m.head = p;
        if (p.x > -0.01f && p.z > m.luffTop.z)
            m.luffTop = p;
    }
    m.footLength = -m.clew.x;
    m.height = m.head.z;
    m.leechAngle = std::atan2(m.head.x + m.clew.x, m.head.z - m.clew.z);
}

// Walks the input from its end, so the last label given becomes labels[0], and when there are too
// many it is the earliest ones that are dropped. Labels whose type is outside 0 to 2, or has no
// source available, do not use up a place.
void SailClothSelectLabels(const SSailClothInput& in, CItemArray<SSailLabel>& out) {
    out.SetCount(0);
    if (!in.labels)
        return;
    for (int32_t i = in.labels->count - 1; i >= 0 && out.count < kSailClothLabelsMax; --i) {
        const SSailLabel& l = (*in.labels)[i];
        if (l.Type >= 0 && l.Type <= 2 && in.labelSource.available[l.Type])
            out.Add(l);
    }
}

// Sorts the border edges into equal height bins, so that a lookup tests one bin instead of the
// whole border. An edge is listed in each bin it passes through. A binHeight of 0 means there is
// no grid and makes SailClothOutlineAtHeight fall back to testing every edge, so it is set first
// and every early return leaves it at 0.
void SailClothBuildGrid(SSailCloth& c) {
    SSailBorderGrid& g = c.grid;
    g.binHeight = 0;
    g.binStart.SetCount(0);
    g.edgeOf.SetCount(0);
    float lo = kSailClothFar, hi = -kSailClothFar;
    for (int32_t e = 0; e < c.borderEdges.count; ++e)
        for (int32_t v : {c.borderEdges[e].from, c.borderEdges[e].to}) {
            const float z = c.templatePositions[v].z;
            if (!std::isfinite(z))
                return; // the brute-force pass answers such a cloth
            lo = std::min(lo, z), hi = std::max(hi, z);
        }
    // One bin per border edge, up to the limit: 40 edges over a height of 10 give bins 0.25 high.
    const int32_t bins = std::clamp(c.borderEdges.count, 1, kSailGridBinsMax);
    if (!(hi > lo))
        return;
    g.zMin = lo;
    g.binHeight = (hi - lo) / float(bins);
    // The division can underflow to 0 and the difference of two huge heights can overflow to
    // infinity; both cases go back to the state without a grid.
    if (!(g.binHeight > 0) || !std::isfinite(g.binHeight)) {
        g.binHeight = 0;
        return;
    }
    // The topmost point divides to exactly bins, one past the end, and the clamp puts it in the
    // last bin. SailClothOutlineAtHeight must use the same formula, or a height could land in a
    // bin that lacks an edge crossing it.
    auto binOf = [&](float z) { return std::clamp(int32_t(SailClothClampF((z - lo) / g.binHeight, 0, float(bins - 1))), 0, bins - 1); };
    CItemArray<int32_t> counts;
    counts.SetCount(bins + 1);
    for (int32_t e = 0; e < c.borderEdges.count; ++e) {
        const float za = c.templatePositions[c.borderEdges[e].from].z, zb = c.templatePositions[c.borderEdges[e].to].z;
        // Counts go one slot up, so that the running sum below turns counts[b] into the start of
        // bin b. With two bins, one edge in both and another only in bin 1, the counts are 0, 1, 2
        // and the sums 0, 1, 3: bin 0 owns entry 0 and bin 1 entries 1 and 2.
        for (int32_t b = binOf(std::min(za, zb)); b <= binOf(std::max(za, zb)); ++b)
            ++counts[b + 1];
    }
    for (int32_t b = 0; b < bins; ++b)
        counts[b + 1] += counts[b];
    // The starts must be copied before the fill below, which advances counts[b] as its write
    // position.
    g.binStart.Assign(counts);
    g.edgeOf.SetCount(counts[bins]);
    for (int32_t e = 0; e < c.borderEdges.count; ++e) {
        const float za = c.templatePositions[c.borderEdges[e].from].z, zb = c.templatePositions[c.borderEdges[e].to].z;
        for (int32_t b = binOf(std::min(za, zb)); b <= binOf(std::max(za, zb)); ++b)
            g.edgeOf[counts[b]++] = e;
    }
}

// One border edge's part in the outline at height h.
void SailClothOutlineEdge(const SFloat3& a, const SFloat3& b, float h, SFloat3& aft, SFloat3& fore) {
    // Ends are inclusive, so a height exactly at a shared vertex is answered by both edges. A NaN
    // height fails the test and changes nothing.
    if (!(std::min(a.z, b.z) <= h && h <= std::max(a.z, b.z)))
        return;
    // The edge is cut in the x-z plane, so the second component of these points, and of the
    // crossing, is a z.
    const SFloat2 p0 = {a.x, a.z}, p1 = {b.x, b.z}, q0 = {0, h}, q1 = {1, h};
    SFloat2 x;
    if (IntersectLinesF(&p0, &p1, &q0, &q1, &x)) {
        const float dx = b.x - a.x, dz = b.z - a.z, ex = x.x - a.x, ez = x.y - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // The share of the edge up to the crossing, used to interpolate y. From (0, 0, 0) to (-3,
        // 0.4, 4) at height 2 the crossing is (-1.5, 2), 2.5 along a length of 5, so f is 0.5 and
        // y is 0.2.
        const float f = length > 0 ? std::sqrt(ex * ex + ez * ez) / length : 0.0f;
        const float y = a.y + (b.y - a.y) * f;
        if (x.x < aft.x)
            aft.x = x.x, aft.y = y;
        if (x.x > fore.x)
            fore.x = x.x, fore.y = y;
        return;
    }
    // Without a single crossing, as for a level edge lying at h, both ends are candidates.
    for (const SFloat3* end : {&a, &b}) {
        if (end->x < aft.x)
            aft.x = end->x, aft.y = end->y;
        if (end->x > fore.x)
            fore.x = end->x, fore.y = end->y;
    }
}

// For evenly spaced heights, stores the x and y of the deepest point found on the edges, inner
// edges included. Entries start at depth 0 and are replaced only by something deeper, so a band no
// edge reaches keeps (0, 0). The measured height must already have been checked, since the band
// spacing divides.
void SailClothDepthTable(SSailCloth& c) {
    const float b = c.measure.height / float(kSailDepthBands - 1);
    for (SFloat2& e : c.depthTable)
        e = {0, 0};
    auto offer = [&](int32_t i, float x, float y) {
        if (i >= 0 && i < kSailDepthBands && y > c.depthTable[i].y)
            c.depthTable[i] = {x, y};
    };
    for (int32_t k = 0; k < c.edges.count; ++k) {
        SFloat3 a = c.templatePositions[c.edges[k].from], e = c.templatePositions[c.edges[k].to];
        const float z0 = c.measure.zBase;
        int32_t ia = SailClothRoundIndex((a.z - z0) / b, -1000000, 1000000),
                ie = SailClothRoundIndex((e.z - z0) / b, -1000000, 1000000);
        // With the lower end first, ie - ia is positive in the loop below; equal bands are handled
        // separately because they would divide by 0.
        if (ia > ie)
            std::swap(a, e), std::swap(ia, ie);
        if (ia == ie) {
            const SFloat3& deeper = e.y > a.y ? e : a;
            offer(ia, deeper.x, deeper.y);
            continue;
        }
        // Only bands inside the table are visited, but t still counts from the edge's real ends,
        // so clipping does not change the slope. An edge from band 2 to band 5 offers a third of
        // the way at band 3.
        for (int32_t i = std::max(ia, 0); i <= std::min(ie, kSailDepthBands - 1); ++i) {
            const float t = float(i - ia) / float(ie - ia);
            offer(i, a.x + (e.x - a.x) * t, a.y + (e.y - a.y) * t);
        }
    }
}

// Places each telltale on the cloth. A y of 0 in the input marks a leech telltale, which is moved
// to the aft edge at its height; any other y gives the side, and the depth comes from the triangle
// under the point. The grid must be built first, because the leech case looks up the outline. As
// with labels, the input is read from its end, so the earliest entries are dropped beyond the
// limit.
void SailClothBuildTelltales(const SSailClothInput& in, const SSailMeshLevel& level0,
                             const CItemArray<int32_t>& front, SSailCloth& c) {
    c.telltales.SetCount(0);
    if (!in.telltales)
        return;
    for (int32_t i = in.telltales->count - 1; i >= 0 && c.telltales.count < kSailClothTelltalesMax; --i) {
        const SFloat3 p = (*in.telltales)[i];
        SSailTelltale t{};
        t.Pos = p;
        t.Normal = {0, 1, 0};
        t.Direction = {-1, 0, 0};
        if (p.y == 0) {
            SFloat3 aft, fore;
            SailClothOutlineAtHeight(c, p.z, aft, fore);
            // Where the height has no outline, aft stays above fore; the telltale then keeps its
            // given position and is not marked as leech.
            if (aft.x < fore.x)
                t.Pos = aft, t.Leech = true;
        } else {
            const SFloat2 q = {p.x, p.z};
            // The indices were taken from the mesh before any turning. They still fit level0 here,
            // because the turned copies keep the order of the vertices.
            for (int32_t k = front.count - 3; k >= 0; k -= 3) {
                const SMeshVertex &a = level0.vertices[front[k]], &b = level0.vertices[front[k + 1]],
                                  &d = level0.vertices[front[k + 2]];
                const float area2 = (b.position.x - a.position.x) * (d.position.z - a.position.z) -
                                    (d.position.x - a.position.x) * (b.position.z - a.position.z);
                SFloat3 w;
                // Triangles with no area in the x-z plane, or with an area that is not finite, are
                // skipped before weights are asked for.
                if (!(area2 != 0) || !std::isfinite(area2) ||
                    !PointInTriangle_f2(q, {a.position.x, a.position.z}, {b.position.x, b.position.z},
                                        {d.position.x, d.position.z}, w))
                    continue;
                // w = (weight of b, weight of d, weight of a)
                t.Side = p.y;
                t.Pos.y = a.position.y * w.z + b.position.y * w.x + d.position.y * w.y;
                t.TexCoord = {a.u * w.z + b.u * w.x + d.u * w.y, a.v * w.z + b.v * w.x + d.v * w.y};
                SFloat3 n = {a.normal.x * w.z + b.normal.x * w.x + d.normal.x * w.y,
                             a.normal.y * w.z + b.normal.y * w.x + d.normal.y * w.y,
                             a.normal.z * w.z + b.normal.z * w.x + d.normal.z * w.y};
                // A weighted mean of unit normals is shorter than 1 where they differ, so it is
                // brought back to length 1; a zero mean is left as it is.
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (length > 0)
                    n = {n.x / length, n.y / length, n.z / length};
                t.Normal = n;
                break;
            }
        }
        c.telltales.Add(t);
    }
}

// Item is -1 for plain cloth and the label's index for label pieces. With clampYOnly, x and z keep
// their values and only y is held at 0 or above.
SSailClothVertex SailClothMeshVertex(const SMeshVertex& m, float item, bool clampYOnly) {
    SSailClothVertex v{};
    v.Pos = clampYOnly ? SFloat3{m.position.x, std::max(m.position.y, 0.0f), m.position.z}
                       : SailClothClampPos(m.position);
    v.Normal = m.normal;
    v.TexCoord = {m.u, m.v};
    v.Item = item;
    return v;
}

// Maps a cloth position to texture coordinates in the label's rectangle. The label's Pos holds x
// and z, and the position is turned into the label's own axes, u along the text and v up its
// height. lo and hi bound the text along u.
SFloat2 SailClothTexLabel(const SSailLabel& l, const SSailLabelSource& source, const SFloat3& pos) {
    const float aspect = source.aspect[l.Type];
    const SFloat4& r = source.rect[l.Type];
    const float w = l.Height * aspect;
    float lo, hi;
    if (l.Align == kSailLabelAlignCentre)
        lo = -w / 2, hi = w / 2;
    else if ((l.Align == kSailLabelAlignStart) == (l.Side > 0))
        lo = 0, hi = w;
    else
        lo = -w, hi = 0;
    const float theta = l.R * l.Side, c = std::cos(theta), s = std::sin(theta);
    const float dx = pos.x - l.Pos.x, dz = pos.z - l.Pos.y;
    const float u = dx * c - dz * s, v = dx * s + dz * c;
    const float t = (u - lo) / (hi - lo);
    // A side that is not positive reads the rectangle backwards so the text is not mirrored. With
    // r.x = 0.2, r.z = 0.6 and t = 0.25, the result is 0.3 on the positive side and 0.5 on the
    // other. v runs from r.w at the lower edge to r.y at the upper.
    return {l.Side > 0 ? r.x + (r.z - r.x) * t : r.x + (r.z - r.x) * (1 - t),
            r.w + (r.y - r.w) * (v + l.Height / 2) / l.Height};
}

// Writes 4 * (n + 1) vertices per telltale: two strips, n + 1 steps along each, two edges per
// step. SailClothBuild reserves exactly this number and derives its indices from this order, so
// the three must change together. n must be above 0.
void SailClothTelltaleVertices(const SSailClothInput& in, const SSailCloth& c, int32_t n, SSailClothVertex* out) {
    const float* rect = in.telltaleTexRect;
    for (int32_t i = c.telltales.count - 1; i >= 0; --i) {
        const SSailTelltale& t = c.telltales[i];
        const SFloat2 size = t.Leech ? in.telltaleSizeLeech : in.telltaleSize;
        SFloat3 normal = t.Normal;
        if (!t.Leech && t.Side < 0)
            normal = {-normal.x, -normal.y, -normal.z};
        for (int strip = 0; strip < 2; ++strip) {
            // Both strips lie in the same place and differ only in their normals, which point
            // opposite ways.
            const SFloat3 nrm = strip == 0 ? normal : SFloat3{-normal.x, -normal.y, -normal.z};
            for (int32_t j = 0; j <= n; ++j)
                for (int edge = 0; edge < 2; ++edge) {
                    SSailClothVertex v{};
                    v.Pos = t.Pos;
                    // All vertices of a ribbon share the anchor as Pos; the ribbon's extent exists
                    // only in Offset.
                    v.Offset = {float(j) * size.x / float(n), edge == 0 ? size.y / 2 : -size.y / 2, t.Side};
                    v.Normal = nrm;
                    v.TexCoord = {rect[0] + (rect[2] - rect[0]) * float(j) / float(n), edge == 0 ? rect[1] : rect[3]};
                    v.Item = float(i);
                    *out++ = v;
                }
        }
    }
}

// Fills the values that depend on where the vertex lies in the sail. It needs the final, clamped
// Pos, the grid and the depth table, and divides by height and footLength, which SailClothBuild
// has checked.
void SailClothShapeValues(SSailCloth& c, SSailClothVertex& v) {
    const SSailClothMeasure& m = c.measure;
    const float z = v.Pos.z, x = v.Pos.x;
    SFloat3 aft, fore;
    SailClothOutlineAtHeight(c, z, aft, fore);
    // Above the template's height a vertex takes the top band's entry.
    const SFloat2& e = c.depthTable[SailClothRoundIndex(z / (m.height / float(kSailDepthBands - 1)), 0,
                                                        kSailDepthBands - 1)];
    const float chord = fore.x - aft.x;
    float t;
    // Near the tip the chord gets too short to divide by, and at a height without an outline it is
    // hugely negative; both take the branch with zeros.
    if (chord >= kSailClothMinExtent) {
        t = (fore.x - x) / chord;
        v.DraftPos = (fore.x - e.x) / chord;
        v.LuffX = z <= m.luffTop.z ? std::max(fore.x, 0.0f) : fore.x;
        v.Chord = chord;
    } else {
        t = 0, v.DraftPos = 0, v.LuffX = x, v.Chord = 0;
    }
    v.DraftDepth = e.y;
    float f = -x / m.footLength;
    // Above the clew the foot no longer describes the width, so the position along the local chord
    // counts for half. With footLength 4, x = -1 and a chord from 0 to -2, the result is (0.25 +
    // 0.5) / 2 = 0.375.
    if (z > m.clew.z)
        f = (f + t) / 2;
    v.ChordPos = SailClothClampF(f, 0, 1);
    const float hb = m.height / 5.0f;
    v.Band = std::clamp(TruncF(SailClothClampF(z / hb, -1, 6)), 0, 4);
    // Measures height from band centre to band centre, so a vertex blends the two nearest bands.
    // With height 10, hb is 2; z = 4 gives s = 2.5, so bands 2 and 1 get weight 0.5 each. Below
    // the lowest centre both are band 0. The weights add up to 1.
    const float s = SailClothClampF((z + hb / 2) / hb, 0, 6);
    const int32_t k = TruncF(s);
    v.BandHigh = std::min(k, 4);
    v.BandLow = std::clamp(k - 1, 0, 4); // above the head both bands are the top one
    v.WeightHigh = s - float(k);
    v.WeightLow = 1 - (s - float(k));
}

} // namespace

void SSailCloth::Clear() {
    templatePositions.Clear();
    edges.Clear();
    borderEdges.Clear();
    outline.Clear();
    labels.Clear();
    telltales.Clear();
    levels.Clear();
    vertices.Clear();
    indices.Clear();
    grid.binStart.Clear();
    grid.edgeOf.Clear();
    // Must go with the emptied grid lists: a binHeight left above 0 would make the next outline
    // lookup read binStart.
    grid.binHeight = 0;
    measure = {};
    for (SFloat2& e : depthTable)
        e = {0, 0};
}

// Moves a built cloth over without copying its lists. This cloth is emptied first and the buffers
// are then swapped, so each one keeps a single owner. The other cloth ends up empty and must be a
// different object, since taking from itself would clear the cloth.
void SSailCloth::Take(SSailCloth& other) {
    Clear();
    auto move = [](auto& to, auto& from) {
        std::swap(to.data, from.data), std::swap(to.count, from.count), std::swap(to.capacity, from.capacity);
    };
    move(templatePositions, other.templatePositions);
    move(edges, other.edges);
    move(borderEdges, other.borderEdges);
    move(outline, other.outline);
    move(labels, other.labels);
    move(telltales, other.telltales);
    move(levels, other.levels);
    move(vertices, other.vertices);
    move(indices, other.indices);
    move(grid.binStart, other.grid.binStart);
    move(grid.edgeOf, other.grid.edgeOf);
    grid.zMin = other.grid.zMin, grid.binHeight = other.grid.binHeight;
    measure = other.measure;
    std::memcpy(depthTable, other.depthTable, sizeof depthTable);
    other.Clear();
}

// Tests every border edge. aft gets the smallest x and fore the largest; if no edge reaches h,
// aft.x stays above fore.x.
void SailClothOutlineAtHeightAll(const SSailCloth& c, float h, SFloat3& aft, SFloat3& fore) {
    aft = {kSailClothFar, 0, h}, fore = {-kSailClothFar, 0, h};
    for (int32_t e = 0; e < c.borderEdges.count; ++e)
        SailClothOutlineEdge(c.templatePositions[c.borderEdges[e].from], c.templatePositions[c.borderEdges[e].to], h,
                             aft, fore);
}

void SailClothOutlineAtHeight(const SSailCloth& c, float h, SFloat3& aft, SFloat3& fore) {
    const SSailBorderGrid& g = c.grid;
    if (!(g.binHeight > 0)) {
        SailClothOutlineAtHeightAll(c, h, aft, fore);
        return;
    }
    aft = {kSailClothFar, 0, h}, fore = {-kSailClothFar, 0, h};
    const int32_t bins = g.binStart.count - 1;
    const float at = (h - g.zMin) / g.binHeight;
    // One bin of slack on each side leaves heights at the very rim to the exact test per edge. A
    // NaN height also returns here, with the empty result.
    if (!(at >= -1) || !(at <= float(bins) + 1))
        return; // no edge reaches that height
    const int32_t b = std::clamp(int32_t(SailClothClampF(at, 0, float(bins - 1))), 0, bins - 1);
    for (int32_t i = g.binStart[b]; i < g.binStart[b + 1]; ++i) {
        const SMeshEdge& e = c.borderEdges[g.edgeOf[i]];
        SailClothOutlineEdge(c.templatePositions[e.from], c.templatePositions[e.to], h, aft, fore);
    }
}

// Gives the greatest depth at exactly h by testing every edge, without the rounding to bands of
// the depth table. The result is at least 0, also where no edge reaches h.
float SailClothDepthAtHeight(const SSailCloth& c, float h) {
    float best = 0;
    for (int32_t k = 0; k < c.edges.count; ++k) {
        SFloat3 a = c.templatePositions[c.edges[k].from], b = c.templatePositions[c.edges[k].to];
        if (a.z > b.z)
            std::swap(a, b);
        if (!(a.z <= h && h <= b.z))
            continue;
        // An edge less than 0.001 high counts as level and gives its deeper end, which avoids
        // dividing by almost nothing.
        const float y = b.z - a.z >= 0.001f ? a.y + (b.y - a.y) * (h - a.z) / (b.z - a.z) : std::max(a.y, b.y);
        best = std::max(best, y);
    }
    return best;
}

// Tries the last level first and returns the first whose scaled size still exceeds the size on
// screen. If levels 1 and 2 have sizes 200 and 100 and hoist is 1, then 50 pixels give level 2,
// 150 give level 1 and 300 give level 0, the fallback.
int32_t SailClothSelectLOD(const SSailCloth& c, float sizeInPixels, float hoist) {
    for (int32_t k = c.levels.count - 1; k >= 1; --k)
        if (float(c.levels[k].SizeInPixels) * hoist > sizeInPixels)
            return k;
    return 0;
}

// Returns 0 or an error code. After an error the cloth has no levels, though the template and
// outline may already be filled, so callers must go by the return value.
int32_t SailClothBuild(const SSailClothInput& in, SSailCloth& c) {
    // The outline is cut by lines thousands of times per build; they run inside this one section
    // instead of each masking and restoring the traps.
    FPUMaskedSection masked;
    c.Clear();
    if (in.levelCount < 1 || !in.levels)
        return kErrorSailClothShape;
    for (int32_t k = 0; k < in.levelCount; ++k) {
        const SSailMeshLevel& l = in.levels[k];
        if (l.vertexCount < 0 || l.indexCount < 0 || (l.vertexCount > 0 && !l.vertices) || (l.indexCount > 0 && !l.indices))
            return kErrorSailClothShape;
    }
    const SSailClothSteps steps = in.steps ? *in.steps : SSailClothSteps{};
    const SSailMeshLevel* levels = in.levels;
    const SSailMeshLevel& level0 = levels[0];

    CItemArray<int32_t> front;
    SailClothFrontTriangles(level0, front);
    // Keeps all vertices of level 0, not just those of front triangles, so the indices in edges
    // and borderEdges can be used on it directly.
    c.templatePositions.SetCount(level0.vertexCount);
    for (int32_t i = 0; i < level0.vertexCount; ++i)
        c.templatePositions[i] = level0.vertices[i].position;
    MeshBuildEdgeList(front.data, front.count, c.edges);
    MeshGetBorderEdges(c.edges, c.borderEdges);
    int32_t open = 0;
    MeshBuildOutline(level0.vertices, c.borderEdges, c.outline, open);
    if (open)
        return kErrorSailClothShape;
    // Repeating the first point lets code that walks neighbouring pairs see the closing edge too.
    if (c.outline.count > 0)
        c.outline.Add(c.outline[0]);

    // A visual that turns its template works on copies of every level.
    CItemArray<SMeshVertex> turned;
    CItemArray<SSailMeshLevel> turnedLevels;
    if (steps.upright) {
        // Summed in 64 bits, because several valid int32_t counts together could overflow before
        // the check.
        int64_t total = 0;
        for (int32_t k = 0; k < in.levelCount; ++k)
            total += in.levels[k].vertexCount;
        if (total > INT32_MAX)
            return kErrorSailClothTooManyVertices;
        turned.SetCount(int32_t(total));
        turnedLevels.SetCount(in.levelCount);
        for (int32_t k = 0; k < in.levelCount; ++k)
            turnedLevels[k] = in.levels[k];
        // The copies of all levels lie one after another in a single buffer. at must advance
        // before k does, since it adds the count of the level just copied.
        for (int32_t k = 0, at = 0; k < in.levelCount; at += in.levels[k].vertexCount, ++k) {
            if (in.levels[k].vertexCount > 0)
                std::memcpy(turned.data + at, in.levels[k].vertices, size_t(in.levels[k].vertexCount) * sizeof(SMeshVertex));
            turnedLevels[k].vertices = turned.data + at;
        }
        steps.upright(steps.context, c, turned.data, turned.count);
        levels = turnedLevels.data;
    }
    const SSailMeshLevel& upright0 = levels[0];

    // The depth bins and the chord positions divide by both.
    if (steps.measure)
        steps.measure(steps.context, c);
    else
        SailClothMeasure(c.outline, c.measure);
    // Written as negated comparisons so that NaN is rejected as well; a step supplied by the
    // caller may have produced these values.
    if (!(c.measure.height > kSailClothMinExtent) || !(c.measure.footLength > kSailClothMinExtent) ||
        !std::isfinite(c.measure.height) || !std::isfinite(c.measure.footLength))
        return kErrorSailClothShape;

    // Labels and telltales are selected before any sizes are counted, because their numbers decide
    // how much each level needs.
    SailClothSelectLabels(in, c.labels);
    SailClothBuildGrid(c);
    SailClothDepthTable(c);
    SailClothBuildTelltales(in, upright0, front, c);

    // Count first: nothing large is made for a cloth that cannot be drawn.
    const SSailLabelAspects aspects = {{in.labelSource.aspect[0], in.labelSource.aspect[1], in.labelSource.aspect[2]}};
    CItemArray<SSailClothLevelCut*> cuts;
    // Deletes the cuts on every way out of the function, including the return for too many
    // vertices.
    struct SCutsOwner {
        CItemArray<SSailClothLevelCut*>& list;
        ~SCutsOwner() {
            for (int32_t i = 0; i < list.count; ++i)
                delete list[i];
        }
    } owner{cuts};
    int64_t vertexTotal = 0, indexTotal = 0;
    int32_t segments = kSailClothTelltaleSegments;
    const int32_t telltaleCount = c.telltales.count;
    // The ribbons get half as many segments at each further level; starting from 8 this would be
    // 8, 4, 2, 1 and then 0, where they disappear.
    for (int32_t k = 0; k < in.levelCount; ++k, segments /= 2) {
        const SSailMeshLevel& level = levels[k];
        auto* cut = new SSailClothLevelCut;
        cuts.Add(cut);
        SailCutLabelsLevel(level.vertices, level.vertexCount, level.indices, level.indexCount, c.labels, aspects,
                           cut->rest, cut->pieces);
        SSailClothLevel l{};
        l.ClothVertexCount = cut->rest.vertices.count;
        l.ClothIndexCount = cut->rest.indices.count;
        for (int32_t j = 0; j < c.labels.count; ++j)
            l.LabelVertexCount += cut->pieces[j].vertices.count, l.LabelIndexCount += cut->pieces[j].indices.count;
        l.TelltaleSegments = segments;
        // Zero segments needs its own case, since the formula would still count 4 vertices per
        // telltale although none are written. Three telltales with 4 segments take 60 vertices
        // and, at 2 strips of 2 triangles per segment, 144 indices.
        l.TelltaleVertexCount = segments < 1 ? 0 : (segments + 1) * telltaleCount * 4;
        l.TelltaleIndexCount = telltaleCount * segments * 12;
        l.VertexCount = l.ClothVertexCount + l.LabelVertexCount + l.TelltaleVertexCount;
        l.IndexCount = l.ClothIndexCount + l.LabelIndexCount + l.TelltaleIndexCount;
        l.VertexStart = int32_t(std::min<int64_t>(vertexTotal, INT32_MAX));
        l.IndexStart = int32_t(std::min<int64_t>(indexTotal, INT32_MAX));
        l.SizeInPixels = level.sizeInPixels;
        vertexTotal += l.VertexCount;
        indexTotal += l.IndexCount;
        // Checked after each level, so no further level is cut once the limit is passed.
        if (vertexTotal > kSailClothVerticesMax) {
            c.Clear();
            return kErrorSailClothTooManyVertices;
        }
        c.levels.Add(l);
    }

    c.vertices.SetCount(int32_t(vertexTotal));
    c.indices.SetCount(int32_t(indexTotal));
    for (int32_t k = 0; k < c.levels.count; ++k) {
        const SSailClothLevel& l = c.levels[k];
        const SSailClothLevelCut& cut = *cuts[k];
        // Cloth, labels and telltales must be written in this order, because the telltale indices
        // below start after the first two counts.
        SSailClothVertex* v = c.vertices.data + l.VertexStart;
        for (int32_t i = 0; i < cut.rest.vertices.count; ++i)
            *v++ = SailClothMeshVertex(cut.rest.vertices[i], -1, steps.clampYOnly);
        for (int32_t j = 0; j < c.labels.count; ++j)
            for (int32_t i = 0; i < cut.pieces[j].vertices.count; ++i) {
                *v = SailClothMeshVertex(cut.pieces[j].vertices[i], float(j), steps.clampYOnly);
                v->TexLabel = SailClothTexLabel(c.labels[j], in.labelSource, v->Pos);
                ++v;
            }
        if (l.TelltaleSegments > 0)
            SailClothTelltaleVertices(in, c, l.TelltaleSegments, v);

        uint16_t* index = c.indices.data + l.IndexStart;
        for (int32_t i = 0; i < cut.rest.indices.count; ++i)
            *index++ = uint16_t(cut.rest.indices[i]);
        int32_t before = 0;
        for (int32_t j = 0; j < c.labels.count; ++j) {
            for (int32_t i = 0; i < cut.pieces[j].indices.count; ++i)
                *index++ = uint16_t(cut.pieces[j].indices[i] + before);
            before += cut.pieces[j].vertices.count;
        }
        const int32_t n = l.TelltaleSegments;
        // b is the telltale's first vertex counted from the start of the level, not of the whole
        // list. It moves on by one ribbon's 4 * (n + 1) vertices.
        if (n > 0)
            for (int32_t t = 0, b = l.ClothVertexCount + l.LabelVertexCount; t < telltaleCount; ++t, b += 4 * (n + 1))
                for (int strip = 0; strip < 2; ++strip)
                    for (int32_t j = 0; j < n; ++j) {
                        // First vertex of segment j. With n = 4, the second strip and j = 1 it is
                        // b + 12; 12 and 13 are the two edges at this step, 14 and 15 those at the
                        // next, giving triangles 12, 15, 13 and 12, 14, 15.
                        const int32_t s = b + strip * 2 * (n + 1) + 2 * j;
                        for (int32_t i : {s, s + 3, s + 1, s, s + 2, s + 3})
                            *index++ = uint16_t(i);
                    }
    }
    for (int32_t i = 0; i < c.vertices.count; ++i)
        SailClothShapeValues(c, c.vertices[i]);
    return 0;
}

// Accepts a level with null arrays and gives 0 for it, so it can be asked about a level that
// SailClothBuild refused.
int32_t SailClothFrontTriangleCount(const SSailMeshLevel& level) {
    int32_t count = 0;
    for (int32_t t = 0; level.indices && level.vertices && t + 2 < level.indexCount; t += 3)
        count += SailClothIsFront(level, level.indices + t) ? 1 : 0;
    return count;
}

// Explains a shape error after the fact. It only separates having no front triangle from all other
// causes and always returns a text, so it must not be used to test whether a cloth is good.
StrW SailClothShapeProblem(const SSailMeshLevel& level0) {
    if (SailClothFrontTriangleCount(level0) == 0)
        return StrW(u"no triangle's vertex normals point to +y, the side the cloth must face (a cloth "
                    u"mirrored, or with its normals turned)");
    return StrW(u"the triangles whose vertex normals point to +y do not make one sheet with one closed "
                u"border and a height and foot of more than 1 mm");
}
