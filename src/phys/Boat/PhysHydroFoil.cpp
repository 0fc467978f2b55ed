// The hydrofoil's mesh cutting, geometry, immersed span and forces.
#include "phys/Boat/PhysHydroFoil.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/ProfilePolars.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Phys/SimEnvironment.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds where the edge from a to b crosses the plane, given the signed distances sa and sb of its
// ends. With sa = 3 and sb = -1, t is 0.75, three quarters of the way to b. Callers pass sa > 0
// and sb <= 0, so the divisor cannot be zero; sb = 0 gives b itself.
SFloat3 FoilEdgePoint(const SFloat3& a, const SFloat3& b, float sa, float sb) {
    const float t = sa / (sa - sb);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

} // namespace

void HydroClipMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
                   const SFloat3& n, float d, CItemArray<SFloat3>& outVertices, CItemArray<int32_t>& outIndices) {
    outVertices.SetCount(0);
    outIndices.SetCount(0);
    // Old vertex index to new one, -1 until the vertex is first kept, so triangles that shared a
    // vertex still share it and unused vertices are not copied.
    CItemArray<int32_t> map;
    map.SetCount(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        map[i] = -1;
    const auto keep = [&](int32_t v) {
        if (map[v] < 0) {
            map[v] = outVertices.count;
            outVertices.Add(vertices[v]);
        }
        return map[v];
    };
    const auto append = [&](const SFloat3& p) {
        outVertices.Add(p);
        return outVertices.count - 1;
    };
    const auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        outIndices.Add(a);
        outIndices.Add(b);
        outIndices.Add(c);
    };
    CItemArray<SFloat3> cut; // segment ends in pairs
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        const int32_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // A triangle with an index outside the vertex array is skipped whole, before it can be
        // used to read a vertex or the map.
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        float s[3];
        int32_t positive = 0;
        for (int k = 0; k < 3; ++k) {
            const SFloat3& p = vertices[v[k]];
            s[k] = n.x * p.x + n.y * p.y + n.z * p.z + d;
            positive += s[k] > 0;
        }
        // Nothing lies strictly on the kept side: the triangle is behind the plane, touches it or
        // lies in it, and is dropped.
        if (positive == 0)
            continue;
        // Vertices exactly on the plane count as kept here, so a triangle that only touches it
        // passes uncut and adds no segment to the cap.
        if (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) {
            triangle(keep(v[0]), keep(v[1]), keep(v[2]));
            continue;
        }
        // One corner survives: the triangle shrinks to that corner and the two edge points. Taking
        // the others in cyclic order keeps the winding.
        if (positive == 1) {
            const int k = s[0] > 0 ? 0 : (s[1] > 0 ? 1 : 2);
            const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
            const SFloat3& p = vertices[v[k]];
            const SFloat3 e1 = FoilEdgePoint(p, vertices[v[o1]], s[k], s[o1]);
            const SFloat3 e2 = FoilEdgePoint(p, vertices[v[o2]], s[k], s[o2]);
            const int32_t kp = keep(v[k]);
            const int32_t i1 = append(e1), i2 = append(e2);
            triangle(kp, i1, i2);
            cut.Add(e1);
            cut.Add(e2);
            continue;
        }
        // Two kept, one cut away (s < 0): taken so that the cut-away vertex comes last.
        const int o = s[0] < 0 ? 0 : (s[1] < 0 ? 1 : 2);
        const int pk = (o + 1) % 3, qk = (o + 2) % 3;
        const SFloat3 eq = FoilEdgePoint(vertices[v[qk]], vertices[v[o]], s[qk], s[o]);
        const SFloat3 ep = FoilEdgePoint(vertices[v[pk]], vertices[v[o]], s[pk], s[o]);
        const int32_t ip = keep(v[pk]), iq = keep(v[qk]);
        const int32_t ieq = append(eq), iep = append(ep);
        // The kept part is the quad p, q, eq, ep, split along p-eq. The cut segment is stored from
        // eq to ep, the direction in which the kept surface runs along it, just as e1 to e2 above.
        triangle(ip, iq, ieq);
        triangle(ip, ieq, iep);
        cut.Add(eq);
        cut.Add(ep);
    }
    if (cut.count == 0)
        return;
    SFloat3 lo = cut[0], hi = cut[0];
    for (int32_t i = 1; i < cut.count; ++i) {
        lo = {std::min(lo.x, cut[i].x), std::min(lo.y, cut[i].y), std::min(lo.z, cut[i].z)};
        hi = {std::max(hi.x, cut[i].x), std::max(hi.y, cut[i].y), std::max(hi.z, cut[i].z)};
    }
    SFloat3 c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Moves the box centre along n onto the plane. This holds only for a normal of unit length;
    // otherwise the step off * n would be too long or too short.
    const float off = n.x * c.x + n.y * c.y + n.z * c.z + d;
    c = {c.x - off * n.x, c.y - off * n.y, c.z - off * n.z};
    const int32_t centre = append(c);
    for (int32_t i = 0; i < cut.count; i += 2) {
        const int32_t first = append(cut[i]);
        const int32_t second = append(cut[i + 1]);
        // Second before first: the cap runs along each segment against the direction of the cut
        // surface, so both share one orientation and the mesh closes.
        triangle(second, first, centre);
    }
}

CPhysHydroFoil::CPhysHydroFoil(CSimPhysFrame* parent, CPhysBoat* boat, CSimFrame* simFoil)
    : CSimPhysFrame(simFoil, parent, 0), SimFoil(simFoil), Boat(boat) {}

void CPhysHydroFoil::SetHydroMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices,
                                  int32_t indexCount, const SHydroClipPlane* plane) {
    if (plane && plane->frame) {
        MeshVertices.SetCount(0);
        MeshIndices.SetCount(0);
        for (int32_t i = 0; i < vertexCount; ++i)
            MeshVertices.Add(vertices[i]);
        for (int32_t i = 0; i < indexCount; ++i)
            MeshIndices.Add(indices[i]);
        // The uncut mesh and the plane are stored before the cut because ClipMesh reads only these
        // members. Later cuts start from the whole mesh again, so a part once cut away can come
        // back.
        ClipPlane = *plane;
        ClipMesh();
        return;
    }
    MeshVertices.Clear();
    MeshIndices.Clear();
    // Without a frame ClipMesh returns at once, so a later call cannot replace the mesh set here
    // with a cut of the emptied copies.
    ClipPlane.frame = nullptr;
    Hydro.SetMesh(vertices, vertexCount, indices, indexCount);
    UpdateGeometry();
}

void CPhysHydroFoil::ClipMesh() {
    if (!ClipPlane.frame)
        return;
    // The plane into foil coordinates: through the plane frame's global matrix, then the foil's inverse.
    SDouble4x4 toFoil;
    MatrixMultiplyAffine_d4x4(*ClipPlane.frame->GetGlobalMatrix(), *SimFoil->GetGlobalMatrixInv(), toFoil);
    SFloat3 point, normal;
    VecTransform_f3_d4x4(ClipPlane.position, toFoil, point);
    // The normal is a direction, so it is rotated only; the point also takes the translation. A
    // normal of zero length stays zero and gives d = 0, and then no triangle is kept.
    VecRotate_f3_d4x4(ClipPlane.normal, toFoil, normal);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0)
        normal = {normal.x / length, normal.y / length, normal.z / length};
    // Example: normal (0, 0, -1) through z = -0.3 gives d = -0.3. A vertex at z = -1 then has
    // distance 0.7 and stays, one at z = 0 has -0.3 and goes.
    const float d = -(normal.x * point.x + normal.y * point.y + normal.z * point.z);
    CItemArray<SFloat3> vertices;
    CItemArray<int32_t> indices;
    HydroClipMesh(MeshVertices.data, MeshVertices.count, MeshIndices.data, MeshIndices.count, normal, d, vertices,
                  indices);
    Hydro.SetMesh(vertices.data, vertices.count, indices.data, indices.count);
    UpdateGeometry();
}

void CPhysHydroFoil::UpdateGeometry() {
    BoxMin = BoxMax = {0, 0, 0};
    for (int32_t i = 0; i < Hydro.vertexCount; ++i) {
        const SFloat3& p = Hydro.vertices[i].position;
        if (i == 0) {
            BoxMin = BoxMax = p;
            continue;
        }
        BoxMin = {std::min(BoxMin.x, p.x), std::min(BoxMin.y, p.y), std::min(BoxMin.z, p.z)};
        BoxMax = {std::max(BoxMax.x, p.x), std::max(BoxMax.y, p.y), std::max(BoxMax.z, p.z)};
    }
    // Both points stay at the centroid when the mesh has no height, as with an empty mesh.
    QuarterChordPoint = ThreeQuarterChordPoint = Hydro.meshArea.centroid;
    const float height = BoxMax.z - BoxMin.z;
    if (height > 0.000001f) {
        // A quarter of the mean chord. The projected area is halved because it counts both sides:
        // 1.2 over a height of 1.5 gives a chord of 0.4 and e = 0.1, so the points lie 0.1 ahead
        // of and behind the centroid.
        const float e = ((Hydro.meshArea.projected[1] / 2) / height) / 4;
        QuarterChordPoint.x += e;
        ThreeQuarterChordPoint.x -= e;
    }
    // The stored previous positions belong to the old points and mesh. Without the restart, the
    // jump to the new ones would be taken for motion through the water.
    if (started && scene) {
        StopTree();
        StartTree(scene->GetStepRecord());
    }
}

void CPhysHydroFoil::Start(const SSimStep*) {
    const SDouble4x4& global = *SimFoil->GetGlobalMatrix();
    VecTransform_f3_d4x4_d3(QuarterChordPoint, global, PointsGlobal[0]);
    VecTransform_f3_d4x4_d3(ThreeQuarterChordPoint, global, PointsGlobal[1]);
    // Previous equals current, so the first step sees no movement of the foil.
    PointsPrevGlobal[0] = PointsGlobal[0];
    PointsPrevGlobal[1] = PointsGlobal[1];
    Hydro.TransformPoints(&global);
    Hydro.StorePreviousPoints();
}

// Must run before AddForces in each step: the current positions become the previous ones before
// new ones are calculated.
void CPhysHydroFoil::PrepareStep() {
    PointsPrevGlobal[0] = PointsGlobal[0];
    PointsPrevGlobal[1] = PointsGlobal[1];
    Hydro.StorePreviousPoints();
}

float CPhysHydroFoil::GetImmersedSpan(const SFloat3& c) {
    const SDouble4x4& global = *SimFoil->GetGlobalMatrix();
    const SDouble4x4& horToGlb = *SimFoil->GetHorToGlbMatrix();
    const SDouble4x4& glbToHor = *SimFoil->GetGlbToHorMatrix();
    CSimWaveEngine* sea = scene->GetWaveEngine();
    // Depth of a foil point below the surface, positive under water. The point goes through global
    // to horizontal coordinates, where z can be compared with the water height.
    const auto depthAt = [&](const SFloat3& p) {
        SDouble3 g;
        VecTransform_f3_d4x4_d3(p, global, g);
        SFloat3 h;
        VecTransform_d3_d4x4_f3(g, glbToHor, h);
        return sea->GetWaterHeightAt(nullptr, &horToGlb, &h) - h.z;
    };
    // The floor of 0.001 keeps the divisor below positive even if the starting point is at or
    // above the surface.
    float previous = std::max(depthAt(c), 0.001f);
    const float h = (BoxMax.z - c.z) / 6;
    float z = c.z;
    for (int k = 0; k < 6; ++k) {
        z += h;
        const float depth = depthAt({c.x, c.y, z});
        if (depth <= 0) {
            // Steps back to the surface by linear interpolation; depth is zero or negative here.
            // With h = 0.2, previous = 0.15 and depth = -0.05, z goes back by 0.05. If no sample
            // comes out of the water, z ends at the top of the box and the whole height counts.
            z += h * depth / (previous - depth);
            break;
        }
        previous = depth;
    }
    return z - BoxMin.z;
}

void CPhysHydroFoil::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!scene || Hydro.triangleCount == 0)
        return;
    const SDouble4x4 global = *SimFoil->GetGlobalMatrix();
    const SDouble4x4 glbToFoil = *SimFoil->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimFoil->GetHorToGlbMatrix();
    const float rho = Boat->WaterDensity;
    Hydro.TransformPoints(&global);
    SHydroArea wetted;
    SimForceValues buoyancy;
    const SHydroForceInput water = {scene, &horToGlb, &glbToFoil, step->dtInverse, rho, 1.0f, 0.0f,
                                    true, false, nullptr};
    // Only the buoyancy is taken from the mesh. Its drag and friction are not asked for, since
    // CalcLiftDrag gets the drag from the profile's polar and it would count twice.
    Hydro.CalcForces(&wetted, &buoyancy, nullptr, nullptr, water);
    forceRecord.Add(buoyancy);

    SFloat3 c = wetted.centroid;
    float area = wetted.projected[1] / 2;
    float span = wetted.area > 0 ? GetImmersedSpan(c) : 0;
    float chord = 0;
    if (span > 0.001f && area > 0.000001f) {
        // Mean chord of the wetted part: an area of 0.3 over a span of 1.5 gives 0.2.
        chord = area / span;
    } else {
        span = area = 0;
        c = {0, 0, 0};
    }
    // Called even with zero area, because it also brings the flow points up to date. The centroid
    // is taken as mid-chord, so a quarter chord forward is the quarter-chord point.
    CalcLiftDrag(step, {c.x + chord / 4, c.y, c.z}, chord, span, area);
    CalcGroundForces(step);
}

void CPhysHydroFoil::CalcLiftDrag(const SSimStep* step, const SFloat3& quarterChord, float chord, float span,
                                  float area) {
    const SDouble4x4& global = *SimFoil->GetGlobalMatrix();
    const SDouble4x4& glbToFoil = *SimFoil->GetGlobalMatrixInv();
    const SDouble4x4& horToGlb = *SimFoil->GetHorToGlbMatrix();
    const SDouble4x4& glbToHor = *SimFoil->GetGlbToHorMatrix();
    SFloat3 v1, v2;
    SimPointGetApparentFlow(step, &QuarterChordPoint, &global, &PointsPrevGlobal[0], scene, &glbToFoil, &horToGlb,
                            &glbToHor, &v1, &PointsGlobal[0]);
    SimPointGetApparentFlow(step, &ThreeQuarterChordPoint, &global, &PointsPrevGlobal[1], scene, &glbToFoil,
                            &horToGlb, &glbToHor, &v2, &PointsGlobal[1]);
    // Mean of the squared speeds at the two points, in the profile's x-y plane; flow along the
    // span is left out.
    const float u2 = (v1.x * v1.x + v1.y * v1.y + v2.x * v2.x + v2.y * v2.y) / 2;
    // This test has to follow the two flow calls. If a dry foil skipped them, its positions would
    // go stale and its return to the water would look like one huge movement.
    if (area <= 0.000001f || u2 <= 0.000001f)
        return;
    const float rho = Boat->WaterDensity;
    // The angle of attack is taken at the three-quarter-chord point; the polar needs no Reynolds number.
    const float alpha = Atan2F(v2.y, -v2.x);
    const float q = 0.5f * rho * u2 * area;
    // With the default correction of 2, a span of 1.5 and an area of 0.6 give 7.5. A short stub is
    // held at 1.
    const float aspect = std::max(ARCorrection * span * span / area, 1.0f);
    const SFoilPolar polar = ProfilePolarFoil({alpha, 0.0f, aspect, Cd0, Cl90});
    const float lift = polar.cl * q, drag = polar.cd * q, pitching = polar.cm * q * chord;
    float sa, ca;
    SinCosF(alpha, sa, ca);
    // Drag acts along the flow (-ca, sa), lift at right angles to it (sa, ca). At alpha = 0.1,
    // lift 100 and drag 2 give about (8, 99.7): the lift leans forward and outweighs the drag in
    // x.
    const SFloat3 force = {lift * sa - drag * ca, drag * sa + lift * ca, 0};
    // The profile's own moment goes in first, about z; the next call adds the force and its moment
    // arm.
    SimForceValues values = {0, 0, 0, 0, 0, pitching};
    SimForceAddAtPoint(force, quarterChord, values);
    forceRecord.Add(values);
}

// Runs the mesh through the same force calculation as the water, with 20000 where AddForces passes
// the water density. It relies on AddForces having transformed the mesh points for this step.
// Unlike in the water, pressure, drag and friction are all recorded, as no polar covers contact
// with the ground.
void CPhysHydroFoil::CalcGroundForces(const SSimStep* step) {
    const SDouble4x4 horToGlb = *SimFoil->GetHorToGlbMatrix();
    const SDouble4x4 glbToFoil = *SimFoil->GetGlobalMatrixInv();
    SHydroArea touched;
    SimForceValues pressure, drag, friction;
    const SHydroForceInput ground = {scene, &horToGlb, &glbToFoil, step->dtInverse, 20000.0f, 1.0f, 1.0f,
                                     false, false, nullptr};
    Hydro.CalcForces(&touched, &pressure, &drag, &friction, ground);
    forceRecord.Add(pressure);
    forceRecord.Add(drag);
    forceRecord.Add(friction);
}
