// Sphere unions, render matrices and the triangle-mesh helpers.
#include "Sim/Frame/SimGeometry.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace {

// Centres closer than this (metres) count as coincident in a sphere union.
constexpr float kSimGeometryCoincidentCentres = 1e-6f;

SFloat3 SimGeometrySub(const SFloat3& a, const SFloat3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
SFloat3 SimGeometryAdd(const SFloat3& a, const SFloat3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SFloat3 SimGeometryScale(const SFloat3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float SimGeometryDot(const SFloat3& a, const SFloat3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float LengthSquared(const SFloat3& a) {
    return SimGeometryDot(a, a);
}

// The shared VecCross_f3 and VecNormalizeTry_f3 with the same arithmetic (same results to the bit),
// inlined for the per-face and per-vertex loops of the mesh helpers, where the calls cost the most.
inline SFloat3 CrossF(const SFloat3& u, const SFloat3& v) {
    return {float(double(u.y) * v.z - double(u.z) * v.y), float(double(u.z) * v.x - double(u.x) * v.z),
            float(double(u.x) * v.y - double(u.y) * v.x)};
}
inline bool NormalizeTryF(const SFloat3& v, SFloat3& out) {
    const float squared = float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // Leaves out untouched on failure, so callers must act on the result or accept the old value.
    // v and out may be the same vector.
    if (squared < kVecLengthSquaredMin)
        return false;
    const float r = float(1 / std::sqrt(double(squared)));
    out = {v.x * r, v.y * r, v.z * r};
    return true;
}
// NormalizeTryF on two vectors with one packed square root and division (same results to the bit).
inline void NormalizeTryPairF(SFloat3& a, SFloat3& b) {
    const float sa = float(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    const float sb = float(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    double r[2];
    // _mm_set_pd takes the high element first, so r[0] belongs to a and r[1] to b. A zero length
    // yields infinity here, which the tests below keep from being used.
    _mm_storeu_pd(r, _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(_mm_set_pd(double(sb), double(sa)))));
    if (!(sa < kVecLengthSquaredMin)) {
        const float ra = float(r[0]);
        a = {a.x * ra, a.y * ra, a.z * ra};
    }
    if (!(sb < kVecLengthSquaredMin)) {
        const float rb = float(r[1]);
        b = {b.x * rb, b.y * rb, b.z * rb};
    }
}

// Descending by (smaller, larger): negative when the edge a comes before the key b.
int32_t CompareEdgeKeys(const SMeshEdge& a, int32_t smaller, int32_t larger) {
    // Larger indices sort first: the keys (3, 5), (3, 4), (1, 9) are already in order.
    if (a.smaller != smaller)
        return a.smaller > smaller ? -1 : 1;
    if (a.larger != larger)
        return a.larger > larger ? -1 : 1;
    return 0;
}

// Area of the triangle formed by corner j and its two neighbours, with indices wrapping round the
// polygon. Adding n before the modulo keeps the index non-negative for j = 0. With one or two
// points the neighbours coincide and the area is 0.
float TriangleAreaAt(const CItemArray<SFloat3>& polygon, int32_t j) {
    const int32_t n = polygon.count;
    const SFloat3& a = polygon.data[(j - 1 + n) % n];
    const SFloat3& b = polygon.data[j];
    const SFloat3& c = polygon.data[(j + 1) % n];
    return 0.5f * VecLength_f3(VecCross_f3(SimGeometrySub(b, a), SimGeometrySub(c, a)));
}

} // namespace

// Grows sphere A in place to the smallest sphere holding both. A radius of 0 is taken as a point,
// not as an empty sphere, so callers with nothing to bound must leave that sphere out.
void SphereUnion(SFloat3& centreA, float& radiusA, const SFloat3& centreB, float radiusB) {
    const float d = VecLength_f3(SimGeometrySub(centreA, centreB));
    if (radiusA >= d + radiusB)
        return;
    if (radiusA + d <= radiusB) {
        centreA = centreB;
        radiusA = radiusB;
        return;
    }
    if (d > kSimGeometryCoincidentCentres) {
        // The new centre lies on the line through both centres, shifted towards the larger sphere.
        // For A at x = 0 with radius 1 and B at x = 4 with radius 2, t is 0.125, the centre 4 *
        // 0.625 = 2.5 and the radius 3.5, which spans exactly -1 to 6.
        const float t = (radiusB - radiusA) * 0.5f / d;
        centreA = SimGeometryAdd(SimGeometryScale(centreA, 0.5f - t), SimGeometryScale(centreB, 0.5f + t));
        radiusA = (radiusA + d + radiusB) * 0.5f;
        return;
    }
    // Reached only when neither sphere contains the other and the centres nearly coincide. The
    // radii then differ by less than d, so the larger one is close enough and the division by a
    // tiny d is avoided.
    radiusA = radiusA > radiusB ? radiusA : radiusB;
}

// box[0] is the low corner and box[1] the high one; the differences are signed, so the order
// matters.
float BoxGetMaxExtent_f3(const SFloat3* box) {
    const float dx = box[1].x - box[0].x, dy = box[1].y - box[0].y, dz = box[1].z - box[0].z;
    float extent = dx > dy ? dx : dy;
    return extent > dz ? extent : dz;
}

// Gives the object-to-view matrix, plus the camera position and light direction in the frame's own
// coordinates. The frame's tree needs a global frame, since the global matrices throw without one.
void SimCalcRenderMatrices(SDouble4x4* objectToView, SFloat3* cameraPosition, SFloat3* lightDirection,
                           const SViewDrawContext* context, int32_t pass, CSimFrame* frame) {
    VecRotate_f3_d4x4(context->lightDirection, *frame->GetGlobalMatrixInv(), *lightDirection);
    CSimCamera* camera = context->camera;
    const SDouble3& cameraGlobal = *reinterpret_cast<const SDouble3*>(camera->GetMatrix()->m[3]);
    // The offset comes from the tree's global frame, so a value set on any other frame has no
    // effect here.
    const float offset = frame->globalFrame ? frame->globalFrame->ReflectionOffset : 0;
    if (pass == 1 && offset != 0) {
        // Works on a copy, because the shift applies to this pass only and the frame's cached
        // matrix must stay as it is.
        SDouble4x4 g = *frame->GetGlobalMatrix();
        const double length = std::sqrt(g.m[3][0] * g.m[3][0] + g.m[3][1] * g.m[3][1] + g.m[3][2] * g.m[3][2]);
        // Shortens the position vector by offset, which moves the frame towards the global origin
        // without turning it. A length of 1000 and an offset of 10 give 0.99, hence a new length
        // of 990.
        const double factor = (length - offset) / length;
        for (int k = 0; k < 3; ++k)
            g.m[3][k] *= factor;
        MatrixMultiplyAffine_d4x4(g, *camera->GetInverseMatrix(), *objectToView);
        SDouble4x4 inverse;
        // The cached inverse belongs to the unshifted matrix, so the camera position needs a fresh
        // one. The light direction is only rotated and is unaffected by the shift.
        MatrixInvert_d4x4(g, inverse);
        VecTransform_d3_d4x4_f3(cameraGlobal, inverse, *cameraPosition);
        return;
    }
    MatrixMultiplyAffine_d4x4(*frame->GetGlobalMatrix(), *camera->GetInverseMatrix(), *objectToView);
    VecTransform_d3_d4x4_f3(cameraGlobal, *frame->GetGlobalMatrixInv(), *cameraPosition);
}

// Gives each vertex the normalised sum of the unit normals of its triangles, so large and small
// triangles weigh the same. Indices left over after the last full triple are ignored.
void MeshCalcNormals(SMeshVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount) {
    for (int32_t i = 0; i < vertexCount; ++i)
        vertices[i].normal = {0, 0, 0};
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        SMeshVertex& v0 = vertices[indices[t]];
        SMeshVertex& v1 = vertices[indices[t + 1]];
        SMeshVertex& v2 = vertices[indices[t + 2]];
        // (p1 - p0) x (p2 - p0), written out: the shared TriangleNormal_f3 has its own argument order.
        SFloat3 n =
            CrossF(SimGeometrySub(v1.position, v0.position), SimGeometrySub(v2.position, v0.position));
        // A triangle with practically no area has no usable direction and adds nothing.
        if (!NormalizeTryF(n, n))
            continue;
        v0.normal = SimGeometryAdd(v0.normal, n);
        v1.normal = SimGeometryAdd(v1.normal, n);
        v2.normal = SimGeometryAdd(v2.normal, n);
    }
    // Vertices without a usable triangle, or whose face normals cancel out, get +z so that every
    // normal has a direction.
    for (int32_t i = 0; i < vertexCount; ++i)
        if (!NormalizeTryF(vertices[i].normal, vertices[i].normal))
            vertices[i].normal = {0, 0, 1};
}

// Builds tangent and binormal per vertex from positions and texture coordinates. Unit-length
// normals must already be in place, so it runs after MeshCalcNormals when that supplies them.
void MeshCalcTangents(SMeshVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount) {
    struct Sums {
        SFloat3 t, b;
    };
    // Asks for at least one element, so an empty mesh does not make a zero-sized request.
    Sums* sums = MemMgrAllocArray<Sums>(size_t(vertexCount > 0 ? vertexCount : 1));
    for (int32_t i = 0; i < vertexCount; ++i)
        sums[i] = {{0, 0, 0}, {0, 0, 0}};
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        const int32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        const SMeshVertex &v0 = vertices[i0], &v1 = vertices[i1], &v2 = vertices[i2];
        const SFloat3 e1 = SimGeometrySub(v1.position, v0.position),
                      e2 = SimGeometrySub(v2.position, v0.position);
        const float du1 = v1.u - v0.u, dv1 = v1.v - v0.v, du2 = v2.u - v0.u, dv2 = v2.v - v0.v;
        // Solves the two edges for the directions of u and v. With e1 = (1, 0, 0) along u and e2 =
        // (0, 1, 0) along v, q is -1, the tangent is (1, 0, 0) and the binormal (0, -1, 0): the
        // binormal points towards decreasing v.
        const float q = dv1 * du2 - dv2 * du1;
        // Texture coordinates that span no area define no direction, and the division by q would
        // fail.
        if (q == 0)
            continue;
        SFloat3 tangent =
            SimGeometryScale(SimGeometrySub(SimGeometryScale(e2, dv1), SimGeometryScale(e1, dv2)), 1 / q);
        SFloat3 binormal =
            SimGeometryScale(SimGeometrySub(SimGeometryScale(e2, du1), SimGeometryScale(e1, du2)), 1 / q);
        // A zero result adds nothing either way.
        NormalizeTryPairF(tangent, binormal);
        for (int32_t index : {i0, i1, i2}) {
            sums[index].t = SimGeometryAdd(sums[index].t, tangent);
            sums[index].b = SimGeometryAdd(sums[index].b, binormal);
        }
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        SMeshVertex& v = vertices[i];
        const SFloat3& n = v.normal;
        const SFloat3 T = sums[i].t, B = sums[i].b;
        if (LengthSquared(T) >= kVecLengthSquaredMin) {
            const SFloat3 t1 = SimGeometryScale(T, 1 / VecLength_f3(T));
            // Removes the part of the tangent along n, leaving it perpendicular to the normal;
            // this holds only for a unit n.
            SFloat3 tangent = SimGeometrySub(t1, SimGeometryScale(n, SimGeometryDot(n, t1)));
            NormalizeTryF(tangent, tangent);
            v.tangent = tangent;
            // The order of the operands matches the binormal's sign above: (1, 0, 0) x (0, 0, 1) =
            // (0, -1, 0). The summed binormal is used only when the tangents cancel out.
            v.binormal = CrossF(tangent, n);
        } else if (LengthSquared(B) >= kVecLengthSquaredMin) {
            const SFloat3 b1 = SimGeometryScale(B, 1 / VecLength_f3(B));
            SFloat3 binormal = SimGeometrySub(b1, SimGeometryScale(n, SimGeometryDot(n, b1)));
            NormalizeTryF(binormal, binormal);
            v.tangent = CrossF(n, binormal);
            v.binormal = binormal;
        } else {
            v.tangent = {0, 0, 0};
            v.binormal = {0, 0, 0};
        }
    }
    MemMgrHeapFree(sums);
}

void MeshBuildEdgeList(const int32_t* indices, int32_t indexCount, CItemArray<SMeshEdge>& out) {
    // Every edge once per triangle, sorted by key (ties keep the triangles' order), then runs of one
    // key merged into their first: the order and the ends of one insertion after another, in
    // n log n rather than a shift per new edge.
    const int32_t triangles = indexCount > 2 ? indexCount / 3 : 0;
    CItemArray<SMeshEdge> all;
    all.SetCount(triangles * 3);
    for (int32_t t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t from = indices[3 * t + k], to = indices[3 * t + (k + 1) % 3];
            all.data[3 * t + k] = {1, from < to ? from : to, from < to ? to : from, from, to};
        }
    // The sort must be stable: the entry that survives merging then takes from and to, and so its
    // direction, from the earliest triangle using the edge.
    std::stable_sort(all.data, all.data + all.count, [](const SMeshEdge& a, const SMeshEdge& b) {
        return CompareEdgeKeys(a, b.smaller, b.larger) < 0;
    });
    out.SetCount(0);
    out.SetCapacity(all.count);
    for (int32_t i = 0; i < all.count; ++i) {
        // Equal keys are adjacent after the sort, so comparing with the last output entry is
        // enough. Triangles (0, 1, 2) and (2, 1, 3) give five edges, with 1-2 counted twice and
        // kept as running from 1 to 2.
        if (out.count > 0 && CompareEdgeKeys(out.data[out.count - 1], all.data[i].smaller, all.data[i].larger) == 0)
            ++out.data[out.count - 1].useCount;
        else
            out.Add(all.data[i]);
    }
}

// Keeps edges used by a single triangle, in the reverse of the list's order. out is cleared first,
// so it must not be the same array as edges.
void MeshGetBorderEdges(const CItemArray<SMeshEdge>& edges, CItemArray<SMeshEdge>& out) {
    out.SetCount(0);
    for (int32_t i = edges.count - 1; i >= 0; --i)
        if (edges.data[i].useCount == 1)
            out.Add(edges.data[i]);
}

// Chains border edges from end to start into one outline, beginning with the last edge. For edges
// 0-1, 2-0, 1-3, 3-2 it yields vertices 3, 2, 0, 1. It relies on consistent winding, since an edge
// is matched only by its from end.
void MeshBuildOutline(const SMeshVertex* vertices, const CItemArray<SMeshEdge>& border, CItemArray<SFloat3>& out,
                      int32_t& incomplete) {
    out.SetCount(0);
    if (border.count == 0)
        return;
    // The edges not yet chained: border[0 .. remaining - 1] in a working copy.
    CItemArray<SMeshEdge> rest;
    rest.Assign(border);
    int32_t remaining = rest.count - 1;
    out.Add(vertices[rest.data[remaining].from].position);
    int32_t current = rest.data[remaining].to;
    for (;;) {
        int32_t found = -1;
        for (int32_t i = remaining - 1; i >= 0; --i)
            if (rest.data[i].from == current) {
                found = i;
                break;
            }
        // On a closed loop current is now the starting vertex, which is already in out and is not
        // repeated.
        if (found < 0)
            break;
        out.Add(vertices[current].position);
        current = rest.data[found].to;
        // Fills the gap with the last unchained edge, keeping the open ones contiguous at the
        // front.
        rest.data[found] = rest.data[remaining - 1];
        --remaining;
    }
    // Edges remain when the border has several loops or a break. The flag is only ever set here,
    // so the caller must clear it beforehand.
    if (remaining > 0)
        incomplete = 1;
}

// Repeatedly drops the corner with the smallest triangle area below areaLimit and measures again,
// as each removal changes its neighbours' areas. With a positive limit the result has at least
// three points or none, because one or two points have area 0. A limit of 0 removes nothing.
void PolygonSimplify_f3(const CItemArray<SFloat3>& in, CItemArray<SFloat3>& out, float areaLimit) {
    out.Assign(in);
    while (out.count > 0) {
        const int32_t n = out.count;
        float best = areaLimit;
        int32_t chosen = -1;
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t j = k % n; // 1, 2, ..., n - 1, then 0
            const float area = TriangleAreaAt(out, j);
            // Strict, so the first corner found wins a tie; corner 0 is tested last and therefore
            // goes last among equals.
            if (area < best) {
                best = area;
                chosen = j;
            }
        }
        if (chosen < 0)
            return;
        for (int32_t i = chosen; i + 1 < n; ++i)
            out.data[i] = out.data[i + 1];
        out.SetCount(n - 1);
    }
}

bool VecIsEqual_f3(const SFloat3& a, const SFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Returns 0 when all four corners lie beyond the outer distance, 2 when all lie inside the inner
// one, and 1 otherwise. Distances run from the origin and both limits are squared. With limits 100
// and 400, squared distances of 81, 90, 99 and 150 give 1.
int32_t ClassifyQuadByDistance(const SDouble3* points, double innerSquared, double outerSquared) {
    bool anyWithinOuter = false;
    bool anyBeyondInner = false;
    for (int32_t i = 0; i < 4; ++i) {
        const SDouble3& p = points[i];
        const double d = p.x * p.x + p.y * p.y + p.z * p.z;
        anyWithinOuter = anyWithinOuter || !(d > outerSquared);
        anyBeyondInner = anyBeyondInner || d >= innerSquared;
    }
    if (!anyWithinOuter)
        return 0;
    return anyBeyondInner ? 1 : 2;
}
