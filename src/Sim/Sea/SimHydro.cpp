/*
 * Computes the loads of water or ground on a triangle mesh. SetMesh takes shared, read-only
 * triangle data and builds this object's own points and vertices, where several vertices may refer
 * to one point. For each step the caller stores the old point positions, places the points anew
 * and then asks for forces, because the flow past a point is derived from the difference of the
 * two positions. CalcForces first sums loads per vertex as if all triangles were whole, then
 * visits the triangles and corrects the sums for those that touch or cross the surface. Force and
 * moment stay in double until the end because these corrections subtract what was added before.
 */
#include "Sim/Sea/SimHydro.h"

#include "Sim/Sea/SimHydroShape.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimScenery.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kSimHydroGravity = 9.80665f;

// Fills the block with zero bytes and runs no constructors, so T must be a type for which all-zero
// bytes are a valid value. A count of 0 or less gives null.
template <typename T>
T* AllocZeroed(int32_t n) {
    if (n <= 0)
        return nullptr;
    T* block = MemMgrAllocArray<T>(size_t(n));
    std::memset(static_cast<void*>(block), 0, sizeof(T) * size_t(n));
    return block;
}

// Running force f and moment m about the frame's origin. Double precision matters here: loads of
// whole triangles are added and later taken out again, and in float the remainder would carry
// visible rounding errors.
struct ForceSums {
    double f[3] = {}, m[3] = {};
    void Write(SimForceValues& out) const {
        for (int i = 0; i < 3; ++i) {
            // The output holds the force in elements 0 to 2 and the moment in 3 to 5.
            out[i] = float(f[i]);
            out[3 + i] = float(m[i]);
        }
    }
};

// Force -= n sum(w); moment += n x sum(w P) for a pressure p linear over a triangle with corners P:
// the corner weights are w_k = area (p_k + p_0 + p_1 + p_2) / 12.
inline void AddPressure(ForceSums& sums, const SFloat3& n, double areaTwelfth, const SFloat3& P0, const SFloat3& P1,
                        const SFloat3& P2, float p0, float p1, float p2) {
    // With area 12 (areaTwelfth 1) and pressures 1, 2, 3 the sum s is 6 and the weights are 7, 8,
    // 9. Their total of 24 is the area times the mean pressure 2, while the larger weight at the
    // third corner shifts the centre of pressure towards it.
    const double s = double(p0) + p1 + p2;
    const double w0 = areaTwelfth * (s + p0), w1 = areaTwelfth * (s + p1), w2 = areaTwelfth * (s + p2);
    const double w = w0 + w1 + w2;
    sums.f[0] -= n.x * w;
    sums.f[1] -= n.y * w;
    sums.f[2] -= n.z * w;
    const double r[3] = {w0 * P0.x + w1 * P1.x + w2 * P2.x, w0 * P0.y + w1 * P1.y + w2 * P2.y,
                         w0 * P0.z + w1 * P1.z + w2 * P2.z};
    // The force at P is -n w, so its moment P x (-n w) equals n x (w P). That is why the moment is
    // added while the force is subtracted.
    sums.m[0] += n.y * r[2] - n.z * r[1];
    sums.m[1] += n.z * r[0] - n.x * r[2];
    sums.m[2] += n.x * r[1] - n.y * r[0];
}

// Sums one vertex's pressure p over all its triangles.
inline void AddWeighted(ForceSums& sums, const SHydroVertexWeight& w, float p) {
    sums.f[0] += w.force.x * p;
    sums.f[1] += w.force.y * p;
    sums.f[2] += w.force.z * p;
    sums.m[0] += w.moment.x * p;
    sums.m[1] += w.moment.y * p;
    sums.m[2] += w.moment.z * p;
}

// Sums one vertex's friction stress f and its moment m over all its triangles (area: theirs).
inline void AddStress(ForceSums& sums, double area, const SFloat3& f, const SFloat3& m) {
    sums.f[0] += area * f.x;
    sums.f[1] += area * f.y;
    sums.f[2] += area * f.z;
    sums.m[0] += area * m.x;
    sums.m[1] += area * m.y;
    sums.m[2] += area * m.z;
}

// Multiplies by the whole area without dividing by 3, because the stresses already carry that
// third from c2 in CalcForces. The moment is the mean of the corner moments times the area, not an
// exact integral. AddStress must use the same scaling, or removing a triangle would not cancel
// what the vertex pass added.
inline void AddFriction(ForceSums& sums, double area, const SFloat3& f0, const SFloat3& f1, const SFloat3& f2,
                        const SFloat3& m0, const SFloat3& m1, const SFloat3& m2) {
    sums.f[0] += area * (double(f0.x) + f1.x + f2.x);
    sums.f[1] += area * (double(f0.y) + f1.y + f2.y);
    sums.f[2] += area * (double(f0.z) + f1.z + f2.z);
    sums.m[0] += area * (double(m0.x) + m1.x + m2.x);
    sums.m[1] += area * (double(m0.y) + m1.y + m2.y);
    sums.m[2] += area * (double(m0.z) + m1.z + m2.z);
}

float SimHydroDot(const SFloat3& a, const SFloat3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Row vector times matrix in double, rounded once to float: the per-point work of every step.
inline SFloat3 SimHydroRotate(const SFloat3& v, const SDouble4x4& m) {
    return {float(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0]),
            float(v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1]),
            float(v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2])};
}
// Like SimHydroRotate but with the translation row added, so for positions and not for directions.
// The input is double because global coordinates can be large; rounding to float happens after the
// translation has brought them near the target origin.
inline SFloat3 SimHydroTransform(const SDouble3& v, const SDouble4x4& m) {
    return {float(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0]),
            float(v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1]),
            float(v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2])};
}

// A unit vector along v (the formula of VecNormalizeTry_f3, inline: every cut corner takes one).
inline bool Normalized(const SFloat3& v, SFloat3& out) {
    const float squared = float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // Too short a vector has no usable direction. The caller then has to supply one, since out is
    // not written.
    if (squared < kVecLengthSquaredMin)
        return false;
    const float r = float(1 / std::sqrt(double(squared)));
    out = {v.x * r, v.y * r, v.z * r};
    return true;
}

// The part of a perpendicular to the unit vector c (the formula of VecOrthogonalizeTry_f3,
// inline) and its length; false where it is too short to have a direction.
inline bool Tangential(const SFloat3& a, const SFloat3& c, SFloat3& out, float& length) {
    // For c = (0, 0, 1) and a = (3, 4, 5), cc is 1 and ac is 5, which gives out = (3, 4, 0) and
    // length 5. Multiplying a by cc keeps out perpendicular to c even when c is not exactly of
    // unit length. On failure length is not set.
    const double cc = double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z;
    const double ac = double(a.x) * c.x + double(a.y) * c.y + double(a.z) * c.z;
    out = {float(cc * a.x - ac * c.x), float(cc * a.y - ac * c.y), float(cc * a.z - ac * c.z)};
    const float squared = out.x * out.x + out.y * out.y + out.z * out.z;
    if (squared < kVecLengthSquaredMin)
        return false;
    length = std::sqrt(squared);
    return true;
}

} // namespace

void SimHydroGroundHeights(CSimBaseScenery* scenery, SHydroPoint* points, int32_t count, const SDouble3* reference) {
    if (count <= 0)
        return;
    // The heights are read from position.z, so the caller must have brought the points into the
    // horizontal frame first, as CalcForces does. The scenery works on its own records, and the
    // results are copied back by index.
    std::vector<SSceneryGroundPoint> records(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        records[size_t(i)].point = points[i].globalPosition;
        records[size_t(i)].height = points[i].position.z;
    }
    SceneryGetGroundHeights(scenery, records.data(), count, reference);
    for (int32_t i = 0; i < count; ++i) {
        points[i].waterHeight = records[size_t(i)].ground;
        points[i].depth = records[size_t(i)].depth;
        points[i].side = records[size_t(i)].side;
    }
}

CSimHydro::~CSimHydro() { FreeBuffers(); }

// Triangles and vertexWeights point into the shape, so they are cleared but not freed here;
// releasing the shape gives up this object's hold on them. The counts go to 0 together with the
// pointers, so loops over an emptied object do nothing.
void CSimHydro::FreeBuffers() {
    MemMgrHeapFree(waterlines);
    HydroMeshShapeRelease(shape);
    MemMgrHeapFree(points);
    MemMgrHeapFree(vertices);
    shape = nullptr;
    vertexWeights = nullptr;
    waterlines = nullptr;
    triangles = nullptr;
    points = nullptr;
    vertices = nullptr;
    waterlineCount = triangleCount = pointCount = vertexCount = 0;
    meshArea = {};
}

void CSimHydro::GetIndices(int32_t* out) {
    for (int32_t t = 0; t < triangleCount; ++t)
        for (int32_t k = 0; k < 3; ++k)
            out[3 * t + k] = triangles[t].indices[k];
}

void CSimHydro::GetVertices(SFloat3* out) {
    for (int32_t i = 0; i < vertexCount; ++i)
        out[i] = vertices[i].point->meshPosition;
}

void CSimHydro::SetMesh(const SFloat3* vertexArray, int32_t count, const int32_t* indices, int32_t indexCount) {
    FreeBuffers();
    // Integer division drops an incomplete last triangle: 7 indices give 2 triangles.
    const int32_t triangleTotal = indexCount > 0 ? indexCount / 3 : 0;
    if (triangleTotal == 0 || count <= 0)
        return;
    // Unsigned, without an early exit so that the check runs in vector steps: a negative index is a
    // large one.
    uint32_t outside = 0;
    for (int32_t i = 0; i < triangleTotal * 3; ++i)
        outside |= uint32_t(uint32_t(indices[i]) >= uint32_t(count));
    // A single bad index rejects the whole mesh. The old one is already freed at this point, so
    // the object is left empty.
    if (outside)
        return;

    // The mesh's own records are shared with every other hydro object holding the same mesh; the
    // points and vertices carry this object's state.
    shape = HydroMeshShapeAcquire(vertexArray, count, indices, triangleTotal);
    // The casts remove const only to fit the member types. Writing through these pointers would
    // change the mesh for other objects that share the shape.
    triangles = const_cast<SHydroTriangle*>(shape->triangles);
    vertexWeights = const_cast<SHydroVertexWeight*>(shape->weights);
    triangleCount = triangleTotal;
    meshArea = shape->area;

    // Global and previous positions start at zero. Both must be set before the first CalcForces in
    // which motion matters, otherwise the distance from the global origin would count as movement
    // within one step.
    points = AllocZeroed<SHydroPoint>(shape->pointCount);
    pointCount = shape->pointCount;
    for (int32_t p = 0; p < pointCount; ++p)
        points[p].meshPosition = shape->pointPositions[p];

    vertices = MemMgrAllocArray<SHydroVertex>(size_t(count));
    vertexCount = count;
    // Vertices hold pointers into the points array, so that array must not be moved or replaced
    // while they exist. The vertex block is not zeroed by its allocation, hence all fields are
    // given here.
    for (int32_t i = 0; i < count; ++i)
        vertices[i] = {&points[shape->pointOf[i]], shape->normals[i], 0, {0, 0, 0}, {0, 0, 0}, vertexArray[i], 0, 0, 0};
}

void CSimHydro::TransformPoints(const SDouble4x4* matrix) {
    // In double, inline: the points of every hull move each substep.
    const SDouble4x4& m = *matrix;
    for (int32_t p = 0; p < pointCount; ++p) {
        const SFloat3& v = points[p].meshPosition;
        points[p].globalPosition = {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                                    v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                                    v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
    }
}

// Must run before TransformPoints places the points for the new step. Run after it, both positions
// are equal and the hull seems to stand still.
void CSimHydro::StorePreviousPoints() {
    for (int32_t p = 0; p < pointCount; ++p)
        points[p].previousPosition = points[p].globalPosition;
}

void CSimHydro::CalcForces(SHydroArea* wetted, SimForceValues* pressureOut, SimForceValues* dragOut,
                           SimForceValues* frictionOut, const SHydroForceInput& in) {
    *wetted = {};
    // Results are cleared before the test for an empty mesh, so a caller gets zeros and not old
    // values. Wetted and pressure must not be null, whereas drag and friction may be.
    std::fill(*pressureOut, *pressureOut + 6, 0.0f);
    if (dragOut)
        std::fill(*dragOut, *dragOut + 6, 0.0f);
    if (frictionOut)
        std::fill(*frictionOut, *frictionOut + 6, 0.0f);
    if (triangleCount == 0)
        return;
    const float c1 = 0.5f * in.density * in.dragCoefficient;
    const float rhoG = kSimHydroGravity * in.density;
    // The division by 3 turns a sum over three corners into a mean, so AddFriction and AddStress
    // can multiply by plain area.
    const float c2 = 0.5f * in.density * in.frictionCoefficient / 3.0f;
    const SDouble4x4& horToGlb = *in.horToGlb;
    const SDouble4x4& glbToFrame = *in.glbToFrame;

    // Depths are measured in the horizontal frame the query is given (along the local vertical).
    SDouble4x4 glbToHor;
    MatrixInvert_d4x4(horToGlb, glbToHor);
    for (int32_t p = 0; p < pointCount; ++p)
        points[p].position = SimHydroTransform(points[p].globalPosition, glbToHor);

    // Global velocity of a point from its last two positions. The subtraction is done in double
    // before rounding, so small steps far from the origin keep their precision. A move of 0.05
    // with dtInverse 100 gives 5.
    const auto motion = [&](const SHydroPoint& p) {
        return SFloat3{float((p.globalPosition.x - p.previousPosition.x) * in.dtInverse),
                       float((p.globalPosition.y - p.previousPosition.y) * in.dtInverse),
                       float((p.globalPosition.z - p.previousPosition.z) * in.dtInverse)};
    };
    if (in.waterMode) {
        in.scene->GetWaveEngine()->FillHydroPoints(&horToGlb, points, pointCount, in.plane);
        for (int32_t i = 0; i < pointCount; ++i) {
            SHydroPoint& p = points[i];
            // Depth 2 at density 1000 without a correction gives 2 * 9.80665 * 1000 = 19613.3 Pa.
            // A negative correction can outweigh the depth, and the clamp then stops the water
            // from pulling on the hull.
            p.pressure = std::max((p.depth * kSimHydroGravity + p.pressureCorrection) * in.density, 0.0f);
            // The wave engine's velocity is turned from the horizontal frame to global axes, where
            // the point's own motion is subtracted. The difference then goes into frame axes,
            // because the normals and positions it is combined with are in those.
            const SFloat3 water = SimHydroRotate(p.waterVelocity, horToGlb);
            const SFloat3 v = motion(p);
            p.relativeFlow = SimHydroRotate({water.x - v.x, water.y - v.y, water.z - v.z}, glbToFrame);
        }
    } else {
        const SDouble3 reference = {horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]};
        in.scene->GetGroundHeights(points, pointCount, &reference);
        for (int32_t i = 0; i < pointCount; ++i) {
            SHydroPoint& p = points[i];
            p.pressure = std::max(p.depth * rhoG, 0.0f);
            const SFloat3 v = motion(p);
            // The ground itself does not move, so the relative flow is just the reversed motion of
            // the point.
            p.relativeFlow = SimHydroRotate({-v.x, -v.y, -v.z}, glbToFrame);
        }
    }

    // Drag pressure and friction (with its moment) at a mesh position with a normal and a relative flow.
    const auto flowLoads = [&](const SFloat3& r, const SFloat3& normal, const SFloat3& flow, float& drag,
                               SFloat3& friction, SFloat3& frictionMoment) {
        // Flow against the normal gives a positive pressure, flow away from it suction. With c1 =
        // 500 and a flow of 2 straight onto the surface this is -500 * (-2) * 2 = 2000 Pa. Loads
        // that were not asked for are left as they are, so callers set them to zero first.
        if (dragOut)
            drag = -c1 * SimHydroDot(normal, flow) * std::sqrt(SimHydroDot(flow, flow));
        if (frictionOut) {
            SFloat3 t;
            float s;
            // Flow straight along the normal has no tangential part and so no direction for
            // friction, which is then zero.
            if (Tangential(flow, normal, t, s)) {
                // c2 s^2 along t / s: one product, no division.
                const float f = c2 * s;
                friction = {f * t.x, f * t.y, f * t.z};
                frictionMoment = {r.y * friction.z - r.z * friction.y, r.z * friction.x - r.x * friction.z,
                                  r.x * friction.y - r.y * friction.x};
            } else {
                friction = frictionMoment = {0, 0, 0};
            }
        }
    };
    // Each vertex takes its point's state, and its loads are summed over all its triangles as if
    // they were whole; loads above the surface are zero so that dry triangles add nothing.
    ForceSums pressureSums, dragSums, frictionSums;
    for (int32_t i = 0; i < vertexCount; ++i) {
        SHydroVertex& v = vertices[i];
        const SHydroPoint& p = *v.point;
        // Side and depth are copied for dry vertices too, because the triangle pass sorts by side
        // and needs the negative depth to find the crossing. The loads are reset so that a vertex
        // which has left the water does not keep those of the last step.
        v.side = p.side;
        v.depth = p.depth;
        v.pressure = 0;
        v.dragPressure = 0;
        v.friction = v.frictionMoment = {0, 0, 0};
        const SHydroVertexWeight& w = vertexWeights[i];
        // A vertex of no triangle (zero weights) is never integrated.
        if (p.side < 0 || !(w.area > 0))
            continue;
        // Vertices exactly on the surface (side 0) also get here and may add loads. The triangle
        // pass takes these out again where a triangle has no corner below.
        v.pressure = p.pressure;
        AddWeighted(pressureSums, w, v.pressure);
        if (dragOut || frictionOut)
            flowLoads(v.position, v.normal, p.relativeFlow, v.dragPressure, v.friction, v.frictionMoment);
        if (dragOut)
            AddWeighted(dragSums, w, v.dragPressure);
        if (frictionOut)
            AddStress(frictionSums, w.area, v.friction, v.frictionMoment);
    }

    SHydroAreaSums wetSums;
    // One slot per triangle is enough, since a cut triangle records one segment. The block is kept
    // for later calls until the mesh is replaced. A call that does not record leaves the earlier
    // segments and their count in place.
    if (in.recordWaterline && !waterlines)
        waterlines = AllocZeroed<SHydroWaterline>(triangleCount);
    if (in.recordWaterline)
        waterlineCount = 0;

    // Takes a triangle summed as whole in the vertex pass back out.
    const auto removeWhole = [&](const SHydroTriangle& tri, const SHydroVertex& v0, const SHydroVertex& v1,
                                 const SHydroVertex& v2) {
        // Adding the negated corner loads through the same linear formula cancels this triangle's
        // share of the vertex sums. The neighbours' shares of the same vertices stay.
        AddPressure(pressureSums, tri.normal, tri.areaTwelfth, v0.position, v1.position, v2.position, -v0.pressure,
                    -v1.pressure, -v2.pressure);
        if (dragOut)
            AddPressure(dragSums, tri.normal, tri.areaTwelfth, v0.position, v1.position, v2.position,
                        -v0.dragPressure, -v1.dragPressure, -v2.dragPressure);
        if (frictionOut) {
            const auto minus = [](const SFloat3& f) { return SFloat3{-f.x, -f.y, -f.z}; };
            AddFriction(frictionSums, tri.area, minus(v0.friction), minus(v1.friction), minus(v2.friction),
                        minus(v0.frictionMoment), minus(v1.frictionMoment), minus(v2.frictionMoment));
        }
    };
    // One corner of a triangle cut at the waterline.
    struct Corner {
        SFloat3 position, normal, flow;
        float pressure, drag;
        SFloat3 friction, frictionMoment;
    };
    const auto vertexCorner = [&](const SHydroVertex& v) {
        return Corner{v.position, v.normal,   v.point->relativeFlow, v.pressure,
                      v.dragPressure, v.friction, v.frictionMoment};
    };
    const auto integrateCut = [&](const SHydroTriangle& tri, const Corner& c0, const Corner& c1, const Corner& c2) {
        SFloat3 ignored, centroid;
        double area, projected[3];
        HydroTriangleRecord(c0.position, c1.position, c2.position, ignored, area, projected, centroid);
        // Sub-triangles lie in the triangle's plane: they take its normal, whatever order the cut
        // gives their corners.
        const double twelfth = area / 12;
        AddPressure(pressureSums, tri.normal, twelfth, c0.position, c1.position, c2.position, c0.pressure,
                    c1.pressure, c2.pressure);
        if (dragOut)
            AddPressure(dragSums, tri.normal, twelfth, c0.position, c1.position, c2.position, c0.drag, c1.drag,
                        c2.drag);
        if (frictionOut)
            AddFriction(frictionSums, area, c0.friction, c1.friction, c2.friction, c0.frictionMoment,
                        c1.frictionMoment, c2.frictionMoment);
        wetSums.Add(area, projected, centroid);
    };

    for (int32_t t = 0; t < triangleCount; ++t) {
        const SHydroTriangle& tri = triangles[t];
        const SHydroVertex& v0 = vertices[tri.indices[0]];
        const SHydroVertex& v1 = vertices[tri.indices[1]];
        const SHydroVertex& v2 = vertices[tri.indices[2]];
        // Side 0 counts in neither number. Sides (1, 0, 0) give below 1 and above 0, a whole wet
        // triangle; (0, 0, -1) gives below 0 and above 1, a dry one that may hold surface loads;
        // (1, 0, -1) is cut.
        const int32_t below = (v0.side > 0) + (v1.side > 0) + (v2.side > 0);
        const int32_t above = (v0.side < 0) + (v1.side < 0) + (v2.side < 0);
        if (below == 0) {
            // Dry, or touching the surface only: loads of its corners on the surface come back out.
            if (above < 3)
                removeWhole(tri, v0, v1, v2);
            continue;
        }
        if (above == 0) {
            // Wholly under the surface: its loads are in the vertex sums.
            const double projected[3] = {tri.projected[0], tri.projected[1], tri.projected[2]};
            wetSums.Add(tri.area, projected, tri.centroid);
            continue;
        }
        // From here on there is at least one corner below and one above. The whole triangle comes
        // out first, then its wet part goes back in as one or two smaller triangles.
        removeWhole(tri, v0, v1, v2);
        // Corners ordered by side, stably: below, middle, above.
        const SHydroVertex* v[3] = {&v0, &v1, &v2};
        // Three compare-and-swap steps sort by falling side. Sides (-1, 0, 1) become (0, -1, 1),
        // then (0, 1, -1), then (1, 0, -1). Equal sides are not swapped.
        if (v[1]->side > v[0]->side)
            std::swap(v[0], v[1]);
        if (v[2]->side > v[1]->side) {
            std::swap(v[1], v[2]);
            if (v[1]->side > v[0]->side)
                std::swap(v[0], v[1]);
        }
        const auto crossing = [&](const SHydroVertex& A, const SHydroVertex& B) {
            // A must be below the surface and B on or above it, which keeps the divisor above
            // zero. Depths 3 and -1 give s = 3 / 4, so the crossing lies three quarters of the way
            // to B. If B has depth 0, s is 1 and the crossing is B itself.
            const float s = A.depth / (A.depth - B.depth);
            const auto lerp = [s](const SFloat3& u, const SFloat3& w) {
                return SFloat3{u.x + s * (w.x - u.x), u.y + s * (w.y - u.y), u.z + s * (w.z - u.z)};
            };
            Corner c;
            c.position = lerp(A.position, B.position);
            // Opposite vertex normals can cancel out when blended; the triangle's own normal then
            // takes their place.
            if (!Normalized(lerp(A.normal, B.normal), c.normal))
                c.normal = tri.normal;
            c.flow = lerp(A.point->relativeFlow, B.point->relativeFlow);
            // The crossing lies on the surface, so its pressure is zero. Drag and friction do not
            // vanish there and are computed from the blended flow and normal.
            c.pressure = 0;
            c.drag = 0;
            c.friction = c.frictionMoment = {0, 0, 0};
            flowLoads(c.position, c.normal, c.flow, c.drag, c.friction, c.frictionMoment);
            return c;
        };
        Corner first, second;
        const Corner a = vertexCorner(*v[0]);
        // With one corner below, the wet part is a triangle. A middle corner on the surface also
        // leads here, and its crossing then falls on that corner.
        if (below == 1) {
            first = crossing(*v[0], *v[1]);
            second = crossing(*v[0], *v[2]);
            integrateCut(tri, a, first, second);
        } else {
            // With two corners below, the wet part is a quadrilateral, split along the line from b
            // to the first crossing.
            first = crossing(*v[0], *v[2]);
            second = crossing(*v[1], *v[2]);
            const Corner b = vertexCorner(*v[1]);
            integrateCut(tri, a, b, first);
            integrateCut(tri, b, first, second);
        }
        if (in.recordWaterline) {
            SHydroWaterline& w = waterlines[waterlineCount++];
            w.points[0] = first.position;
            w.points[1] = second.position;
            w.normalFlow[0] = dragOut ? SimHydroDot(first.normal, first.flow) : 0.0f;
            w.normalFlow[1] = dragOut ? SimHydroDot(second.normal, second.flow) : 0.0f;
            w.normals[0] = first.normal;
            w.normals[1] = second.normal;
        }
    }
    pressureSums.Write(*pressureOut);
    if (dragOut)
        dragSums.Write(*dragOut);
    if (frictionOut)
        frictionSums.Write(*frictionOut);
    wetSums.Write(*wetted);
}

void CSimHydro::GetWaterlineBounds(float& xMin, float& xMax, float& yMin, float& yMax) const {
    // Without segments the waterlines array may be null, so this test has to come before the first
    // element is read.
    if (waterlineCount <= 0) {
        xMin = xMax = yMin = yMax = 0;
        return;
    }
    // Starting from a real point and not from zero keeps the mesh origin out of the box when the
    // waterline does not surround it. The coordinates are mesh positions, not global ones.
    xMin = xMax = waterlines[0].points[0].x;
    yMin = yMax = waterlines[0].points[0].y;
    for (int32_t i = 0; i < waterlineCount; ++i)
        for (const SFloat3& p : waterlines[i].points) {
            xMin = p.x < xMin ? p.x : xMin;
            xMax = p.x > xMax ? p.x : xMax;
            yMin = p.y < yMin ? p.y : yMin;
            yMax = p.y > yMax ? p.y : yMax;
        }
}
