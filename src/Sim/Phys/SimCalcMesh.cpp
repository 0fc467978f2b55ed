// Building, cutting and integrating the calculation mesh.
#include "Sim/Phys/SimCalcMesh.h"

#include "Sim/Phys/SimMass.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

namespace {

// Cross products shorter than this give no triangle normal.
constexpr float kDegenerateLength = 1e-12f;
constexpr float kThird = 0.33333334f;
constexpr float kTwelfth = 0.083333336f;

// Gives the vector from b to a. The cross products below take their edges from it, so swapping the
// arguments would flip both edges and leave the normal alone, while swapping only one would
// reverse it.
SFloat3 Sub(const SFloat3& a, const SFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Reads the positions through t.index, so both must be filled in first. The cross product's length
// is twice the area, and the winding order decides which way the normal points. A triangle too
// thin for a normal gets a zero one, which CalcAreaRecord and CalcPressureForce then treat as no
// contribution to projections and force.
void SetNormalAndArea(SCalcTriangle& t, const SCalcVertex* v) {
    const SFloat3 n = VecCross_f3(Sub(v[t.index[1]].position, v[t.index[0]].position),
                                  Sub(v[t.index[2]].position, v[t.index[0]].position));
    const float length = VecLength_f3(n);
    t.area = 0.5f * length;
    t.normal = length < kDegenerateLength ? SFloat3{0, 0, 0} : SFloat3{n.x / length, n.y / length, n.z / length};
}

// Zero-filled memory for count elements, released with MemMgrHeapFree. A count of 0 or less still
// allocates one element, so an empty cut result owns real blocks. No constructors run, so T must
// be a type for which all-zero bytes are a usable value.
template <typename T> T* Block(int32_t count) {
    auto* block = static_cast<T*>(MemMgrHeapAllocOrThrow(size_t(count > 0 ? count : 1) * sizeof(T)));
    std::memset(static_cast<void*>(block), 0, size_t(count > 0 ? count : 1) * sizeof(T));
    return block;
}

// This is a distance in length units only if (x, y, z) of the plane has unit length; otherwise it
// is scaled by that length. The crossing parameters in CutByPlane are ratios and don't depend on
// the scale, but the pressure in CalcPressureForce does.
float PlaneDistance(const SFloat4& p, const SFloat3& v) { return p.x * v.x + p.y * v.y + p.z * v.z + p.w; }

// Compares with exactly 0, without a tolerance: a vertex on the plane counts as neither positive
// nor negative.
int Sign(float d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// The work arrays of a cut.
struct CutWork {
    SCalcVertex* vertices;
    int32_t vertexCount;
    CItemArray<SCalcTriangle> triangles;

    // A crossing on the edge from a to b at t, appended; returns its index.
    int32_t AddCrossing(int32_t a, int32_t b, float t) {
        const SCalcVertex& va = vertices[a];
        const SCalcVertex& vb = vertices[b];
        SCalcVertex x;
        x.position = {va.position.x + (vb.position.x - va.position.x) * t,
                      va.position.y + (vb.position.y - va.position.y) * t,
                      va.position.z + (vb.position.z - va.position.z) * t};
        const SFloat3 n = {va.normal.x + (vb.normal.x - va.normal.x) * t, va.normal.y + (vb.normal.y - va.normal.y) * t,
                           va.normal.z + (vb.normal.z - va.normal.z) * t};
        // Opposite end normals can cancel in the interpolation, for instance halfway between (0,
        // 0, 1) and (0, 0, -1); the normal of a then stands in.
        if (!VecNormalizeTry_f3(n, x.normal))
            x.normal = va.normal;
        vertices[vertexCount] = x;
        return vertexCount++;
    }
    // A piece lies in the plane of the triangle it was cut from, so it takes over that normal and
    // only its area is computed anew. This way even a sliver with almost no area keeps a usable
    // direction. The indices must follow the parent's winding.
    void Emit(const SFloat3& normal, int32_t i0, int32_t i1, int32_t i2) {
        SCalcTriangle t = {normal, 0, {i0, i1, i2}};
        const SFloat3 n = VecCross_f3(Sub(vertices[i1].position, vertices[i0].position),
                                      Sub(vertices[i2].position, vertices[i0].position));
        t.area = 0.5f * VecLength_f3(n);
        triangles.Add(t);
    }
};

} // namespace

// Copies the input, so the caller keeps its arrays. Each index must lie in 0 to count - 1. Vertex
// normals are built as the sum of the unit normals of the triangles around a vertex, so a small
// triangle weighs as much as a large one, and are normalised at the end.
CSimCalcMesh::CSimCalcMesh(int32_t indexCount, const SFloat3* positions, int32_t count, const int32_t* indices) {
    if (indexCount < 3)
        return;
    // Integer division drops an incomplete last triangle: 7 indices give 2 triangles.
    triangleCount = indexCount / 3;
    vertexCount = count;
    triangles = Block<SCalcTriangle>(triangleCount);
    vertices = Block<SCalcVertex>(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        vertices[i].position = positions[i];
    for (int32_t t = 0; t < triangleCount; ++t) {
        SCalcTriangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k)
            tri.index[k] = indices[3 * t + k];
        // Needs the positions copied above; the vertex normals are still zero from Block and act
        // as the running sums.
        SetNormalAndArea(tri, vertices);
        for (int k = 0; k < 3; ++k) {
            SFloat3& n = vertices[tri.index[k]].normal;
            n = {n.x + tri.normal.x, n.y + tri.normal.y, n.z + tri.normal.z};
        }
    }
    for (int32_t i = 0; i < vertexCount; ++i)
        VecNormalizeTry_f3(vertices[i].normal, vertices[i].normal);
}

CSimCalcMesh::~CSimCalcMesh() {
    MemMgrHeapFree(triangles);
    MemMgrHeapFree(vertices);
}

// The buffer must hold GetIndexCount() entries; triangle t fills entries 3t to 3t + 2.
void CSimCalcMesh::GetIndices(int32_t* out) {
    for (int32_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            out[3 * t + k] = triangles[t].index[k];
}

void CSimCalcMesh::GetVertices(SFloat3* out) {
    for (int32_t i = 0; i < vertexCount; ++i)
        out[i] = vertices[i].position;
}

// Classifies each triangle by the signs of its corners' plane distances, keeps, drops or splits it
// into work arrays, then copies only the vertices still in use to the result. The source mesh is
// left as it was. The cut is not closed with a lid: the result is an open surface whose rim is
// described by the segments.
CSimCalcMesh* CSimCalcMesh::CutByPlane(const SFloat4& cutPlane, CItemArray<SCalcSegment>* segments) {
    CSimCalcMesh* result = new CSimCalcMesh();
    result->cut = true;
    // Recorded even for an empty result, because CalcPressureForce measures depth from this plane.
    result->plane = cutPlane;
    if (triangleCount == 0)
        return result;

    CutWork work;
    // Every crossed triangle adds at most two vertices.
    work.vertices = Block<SCalcVertex>(vertexCount + 2 * triangleCount);
    std::memcpy(static_cast<void*>(work.vertices), vertices, size_t(vertexCount) * sizeof(SCalcVertex));
    work.vertexCount = vertexCount;
    // tri refers to the source mesh, so it stays valid while the work list grows.
    for (int32_t t = 0; t < triangleCount; ++t) {
        const SCalcTriangle& tri = triangles[t];
        float d[3];
        int s[3];
        int positive = 0, negative = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = PlaneDistance(cutPlane, vertices[tri.index[k]].position);
            s[k] = Sign(d[k]);
            positive += s[k] == 1;
            negative += s[k] == -1;
        }
        // Triangles lying in the plane or touching it from the negative side are dropped as well.
        if (positive == 0)
            continue;
        // A triangle that only touches the plane from the positive side is kept whole and yields
        // no segment.
        if (negative == 0) {
            work.triangles.Add(tri);
            continue;
        }
        SCalcSegment segment;
        // One corner p is positive and at least one other is negative, which leaves a single
        // triangle at p. With d[p] = 1 and d[q] = -3, t is 1 / (1 + 3) = 0.25 from p towards q. A
        // corner exactly on the plane gives t = 1 or 0, so the crossing falls on that corner. The
        // divisors can't be 0, since d[p] > 0 and the others are <= 0.
        if (positive == 1) {
            const int p = s[0] == 1 ? 0 : (s[1] == 1 ? 1 : 2);
            const int q = (p + 1) % 3, r = (p + 2) % 3;
            const int32_t x1 = work.AddCrossing(tri.index[p], tri.index[q], d[p] / (d[p] - d[q]));
            const int32_t x2 = work.AddCrossing(tri.index[r], tri.index[p], d[r] / (d[r] - d[p]));
            work.Emit(tri.normal, tri.index[p], x1, x2);
            // Runs from the edge that leaves the positive side to the edge that returns to it, as
            // in the other branch, so segments have a consistent direction along the rim.
            segment = {work.vertices[x1].position, work.vertices[x2].position, work.vertices[x1].normal,
                       work.vertices[x2].normal};
        } else {
            // Two corners are positive and r is negative. What remains is the quadrilateral p, q,
            // xa, xb, split along the diagonal from q to xb; both halves keep the winding.
            const int r = s[0] == -1 ? 0 : (s[1] == -1 ? 1 : 2);
            const int p = (r + 1) % 3, q = (r + 2) % 3;
            const int32_t xa = work.AddCrossing(tri.index[q], tri.index[r], d[q] / (d[q] - d[r]));
            const int32_t xb = work.AddCrossing(tri.index[r], tri.index[p], d[r] / (d[r] - d[p]));
            work.Emit(tri.normal, tri.index[p], tri.index[q], xb);
            work.Emit(tri.normal, tri.index[q], xa, xb);
            segment = {work.vertices[xa].position, work.vertices[xb].position, work.vertices[xa].normal,
                       work.vertices[xb].normal};
        }
        if (segments)
            segments->Add(segment);
    }

    // Renumber onto the vertices in order of first use.
    int32_t* map = Block<int32_t>(work.vertexCount);
    for (int32_t i = 0; i < work.vertexCount; ++i)
        map[i] = -1;
    result->triangleCount = work.triangles.count;
    result->triangles = Block<SCalcTriangle>(work.triangles.count);
    // Sized for the worst case; result->vertexCount starts at 0 and counts only the vertices
    // really used.
    result->vertices = Block<SCalcVertex>(work.vertexCount);
    for (int32_t t = 0; t < work.triangles.count; ++t) {
        SCalcTriangle tri = work.triangles[t];
        for (int k = 0; k < 3; ++k) {
            // A reference, so the assignment below is remembered for later triangles. If the first
            // triangle has indices 7, 2, 9, they become 0, 1, 2, and a later 2 becomes 1.
            int32_t& mapped = map[tri.index[k]];
            if (mapped < 0) {
                mapped = result->vertexCount++;
                result->vertices[mapped] = work.vertices[tri.index[k]];
            }
            tri.index[k] = mapped;
        }
        result->triangles[t] = tri;
    }
    MemMgrHeapFree(map);
    MemMgrHeapFree(work.vertices);
    return result;
}

// Sums total area, centroid and, for each axis, the projected areas facing its negative (side 0)
// and positive (side 1) direction. A triangle with corners (0, 0, 0), (2, 0, 0), (0, 2, 0) has
// cross product (0, 0, 4): it adds 2 to the positive z projection and 2 * (4/9 + 4/9), about 1.78,
// to its second moment.
void CSimCalcMesh::CalcAreaRecord(SCalcAreaRecord& out) {
    double total = 0, first[3] = {0, 0, 0};
    double proj[2][3] = {}, projFirst[2][3][3] = {}, second[2][3] = {};
    for (int32_t t = 0; t < triangleCount; ++t) {
        const SCalcTriangle& tri = triangles[t];
        const SFloat3& p0 = vertices[tri.index[0]].position;
        const SFloat3& p1 = vertices[tri.index[1]].position;
        const SFloat3& p2 = vertices[tri.index[2]].position;
        const float c[3] = {(p0.x + p1.x + p2.x) * kThird, (p0.y + p1.y + p2.y) * kThird,
                            (p0.z + p1.z + p2.z) * kThird};
        const SFloat3 n = VecCross_f3(Sub(p1, p0), Sub(p2, p0));
        const float nc[3] = {n.x, n.y, n.z};
        const float unit[3] = {tri.normal.x, tri.normal.y, tri.normal.z};
        total += tri.area;
        for (int k = 0; k < 3; ++k)
            first[k] += double(tri.area) * c[k];
        for (int axis = 0; axis < 3; ++axis) {
            if (unit[axis] == 0)
                continue;
            // The side comes from the stored normal and the size from the fresh cross product, so
            // pieces of a cut are sorted like their parent triangle.
            const int side = unit[axis] > 0 ? 1 : 0;
            const double a = 0.5 * std::fabs(double(nc[axis]));
            proj[side][axis] += a;
            double squares = 0;
            for (int k = 0; k < 3; ++k) {
                // The coordinate along the projection axis is left out, so that component of the
                // projected centroid stays 0.
                if (k == axis)
                    continue;
                projFirst[side][axis][k] += a * c[k];
                squares += double(c[k]) * c[k];
            }
            // Each triangle counts as if its projected area sat at its centroid; its second moment
            // about its own centroid is not included.
            second[side][axis] += a * squares;
        }
    }
    out.area = float(total);
    out.centroid = total > 1e-12 ? SFloat3{float(first[0] / total), float(first[1] / total), float(first[2] / total)}
                                 : SFloat3{0, 0, 0};
    out.projectedNegative = {float(proj[0][0]), float(proj[0][1]), float(proj[0][2])};
    out.projectedPositive = {float(proj[1][0]), float(proj[1][1]), float(proj[1][2])};
    auto centroid = [&](int side, int axis) {
        const double a = proj[side][axis];
        // Written as a negation so that a NaN area also ends in the zero centroid.
        if (!(a > 1e-12))
            return SFloat3{0, 0, 0};
        return SFloat3{float(projFirst[side][axis][0] / a), float(projFirst[side][axis][1] / a),
                       float(projFirst[side][axis][2] / a)};
    };
    out.centroidXNegative = centroid(0, 0);
    out.centroidXPositive = centroid(1, 0);
    out.centroidYNegative = centroid(0, 1);
    out.centroidYPositive = centroid(1, 1);
    out.centroidZNegative = centroid(0, 2);
    out.centroidZPositive = centroid(1, 2);
    out.secondMomentPositive = {float(second[1][0]), float(second[1][1]), float(second[1][2])};
    out.secondMomentNegative = {float(second[0][0]), float(second[0][1]), float(second[0][2])};
}

// Integrates a pressure that varies linearly over each triangle, first evaluating it once per
// vertex. out[0..2] receives the force, out[3..5] the moment.
void CSimCalcMesh::CalcPressureForce(float out[6], float density) {
    for (int k = 0; k < 6; ++k)
        out[k] = 0;
    if (triangleCount == 0)
        return;
    float* pressure = Block<float>(vertexCount);
    const float rhoG = density * kSimGravity;
    // Not clamped at 0: with the plane of a built mesh, a vertex at z = 2 gets -2 rho g.
    for (int32_t i = 0; i < vertexCount; ++i)
        pressure[i] = PlaneDistance(plane, vertices[i].position) * rhoG;
    double force[3] = {0, 0, 0}, moment[3] = {0, 0, 0};
    for (int32_t t = 0; t < triangleCount; ++t) {
        const SCalcTriangle& tri = triangles[t];
        const float p0 = pressure[tri.index[0]], p1 = pressure[tri.index[1]], p2 = pressure[tri.index[2]];
        // The share of the triangle's pressure integral that falls to each corner, exact for
        // linear pressure. Area 6 with pressures 1, 2, 3 gives 3.5, 4 and 4.5, together 12, which
        // is the area times the mean pressure 2.
        const float w0 = tri.area * (2 * p0 + p1 + p2) * kTwelfth;
        const float w1 = tri.area * (p0 + 2 * p1 + p2) * kTwelfth;
        const float w2 = tri.area * (p0 + p1 + 2 * p2) * kTwelfth;
        const SFloat3& P0 = vertices[tri.index[0]].position;
        const SFloat3& P1 = vertices[tri.index[1]].position;
        const SFloat3& P2 = vertices[tri.index[2]].position;
        const float w = w0 + w1 + w2;
        const SFloat3& n = tri.normal;
        // Pressure pushes against the normal, hence the minus sign for normals that point outward.
        force[0] -= double(n.x) * w;
        force[1] -= double(n.y) * w;
        force[2] -= double(n.z) * w;
        const SFloat3 arm = {w0 * P0.x + w1 * P1.x + w2 * P2.x, w0 * P0.y + w1 * P1.y + w2 * P2.y,
                             w0 * P0.z + w1 * P1.z + w2 * P2.z};
        // arm is the sum of corner position times corner load. n x arm equals arm x (-n), so the
        // moment has the same sign convention as the force without a further minus.
        const SFloat3 m = VecCross_f3(n, arm);
        moment[0] += m.x;
        moment[1] += m.y;
        moment[2] += m.z;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = float(force[k]);
        out[3 + k] = float(moment[k]);
    }
    MemMgrHeapFree(pressure);
}
