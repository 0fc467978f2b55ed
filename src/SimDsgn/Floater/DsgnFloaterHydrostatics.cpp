// The floater's hydrostatics: where the hull meets the water surface z = 0 of the frame's parent,
// the areas above and below it, the displaced mass, the heave and roll/pitch stiffness and damping.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Phys/SimCalcMesh.h"
#include "Sim/Phys/SimMass.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct SFloaterWater {
    double down[3];    // unit, floater coordinates
    double surface[3]; // a point of the water surface
};

// The plane with normal sign x down through the surface point moved `offset` metres down.
SFloat4 DsgnFloaterPlane(const SFloaterWater& water, double sign, double offset) {
    double d = 0;
    for (int k = 0; k < 3; ++k)
        d -= sign * water.down[k] * (water.surface[k] + offset * water.down[k]);
    return {float(sign * water.down[0]), float(sign * water.down[1]), float(sign * water.down[2]), float(d)};
}

// The surface properties the hydrostatics use, in one lean pass over a cut mesh: total area, centre
// of area, areas projected along x, y and z of the triangles facing + and -, and the second moments
// of those facing -x (about x) and -y (about y). The mesh's full area record holds these among 34
// values and takes three times as long, which a drag of Pos0 would feel.
struct SFloaterSurface {
    float area = 0;
    SFloat3 centre = {0, 0, 0};
    SFloat3 positive = {0, 0, 0}, negative = {0, 0, 0};
    SFloat2 secondNegative = {0, 0};
};

SFloaterSurface DsgnFloaterSurfaceOf(const CSimCalcMesh& mesh) {
    double total = 0, first[3] = {0, 0, 0}, positive[3] = {0, 0, 0}, negative[3] = {0, 0, 0};
    double second[2] = {0, 0};
    for (int32_t t = 0; t < mesh.triangleCount; ++t) {
        const SCalcTriangle& tri = mesh.triangles[t];
        const SFloat3& p0 = mesh.vertices[tri.index[0]].position;
        const SFloat3& p1 = mesh.vertices[tri.index[1]].position;
        const SFloat3& p2 = mesh.vertices[tri.index[2]].position;
        const double c[3] = {(double(p0.x) + p1.x + p2.x) / 3, (double(p0.y) + p1.y + p2.y) / 3,
                             (double(p0.z) + p1.z + p2.z) / 3};
        const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
        const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
        const double half[3] = {0.5 * std::fabs(e1[1] * e2[2] - e1[2] * e2[1]),
                                0.5 * std::fabs(e1[2] * e2[0] - e1[0] * e2[2]),
                                0.5 * std::fabs(e1[0] * e2[1] - e1[1] * e2[0])};
        const float facing[3] = {tri.normal.x, tri.normal.y, tri.normal.z};
        total += tri.area;
        for (int k = 0; k < 3; ++k) {
            first[k] += tri.area * c[k];
            positive[k] += facing[k] > 0 ? half[k] : 0;
            negative[k] += facing[k] < 0 ? half[k] : 0;
        }
        second[0] += facing[0] < 0 ? half[0] * (c[1] * c[1] + c[2] * c[2]) : 0;
        second[1] += facing[1] < 0 ? half[1] * (c[0] * c[0] + c[2] * c[2]) : 0;
    }
    SFloaterSurface out;
    out.area = float(total);
    if (total > 1e-12)
        out.centre = {float(first[0] / total), float(first[1] / total), float(first[2] / total)};
    out.positive = {float(positive[0]), float(positive[1]), float(positive[2])};
    out.negative = {float(negative[0]), float(negative[1]), float(negative[2])};
    out.secondNegative = {float(second[0]), float(second[1])};
    return out;
}

// The size of the still-water pressure force on a cut mesh: the pressure rho g (depth below the cut
// plane) varies linearly over each triangle, so a triangle takes its area times the mean of its
// corners' pressures along its normal. The same force as the mesh's pressure integration, without
// the moments and the per-vertex pressure table that the hydrostatics do not use.
float DsgnFloaterForce(const CSimCalcMesh& part) {
    const SFloat4& plane = part.plane;
    auto depth = [&](int32_t index) {
        const SFloat3& v = part.vertices[index].position;
        return double(plane.x) * v.x + double(plane.y) * v.y + double(plane.z) * v.z + plane.w;
    };
    double force[3] = {0, 0, 0};
    for (int32_t t = 0; t < part.triangleCount; ++t) {
        const SCalcTriangle& tri = part.triangles[t];
        const double w = tri.area * (depth(tri.index[0]) + depth(tri.index[1]) + depth(tri.index[2])) / 3;
        force[0] -= tri.normal.x * w;
        force[1] -= tri.normal.y * w;
        force[2] -= tri.normal.z * w;
    }
    const double rhoG = double(kDsgnWaterDensity) * kSimGravity;
    return float(rhoG * std::sqrt(force[0] * force[0] + force[1] * force[1] + force[2] * force[2]));
}

// The pressure force on the part below the plane; the cut mesh is freed at once.
float DsgnFloaterSubmergedForce(CSimCalcMesh* mesh, const SFloat4& plane, CItemArray<SCalcSegment>* segments) {
    std::unique_ptr<CSimCalcMesh> part(mesh->CutByPlane(plane, segments));
    return DsgnFloaterForce(*part);
}

} // namespace

void CDsgnFloater::UpdateHydrostatics() {
    if (!calcMesh) {
        Modified();
        return;
    }
    // The water surface in floater coordinates: the parent's z = 0 plane, down its -z.
    const SDouble4x4& inverse = *simFrame->GetEffectiveMatrixInv();
    SFloaterWater water;
    double length = 0;
    for (int k = 0; k < 3; ++k) {
        water.down[k] = -inverse.m[2][k];
        water.surface[k] = inverse.m[3][k];
        length += water.down[k] * water.down[k];
    }
    length = std::sqrt(length);
    for (double& component : water.down)
        component /= length;

    {
        std::unique_ptr<CSimCalcMesh> above(calcMesh->CutByPlane(DsgnFloaterPlane(water, -1, 0), nullptr));
        const SFloaterSurface dry = DsgnFloaterSurfaceOf(*above);
        aeroArea = dry.positive;
        aeroCenter = dry.centre;
    }

    CItemArray<SCalcSegment> segments;
    SFloaterSurface wet;
    {
        std::unique_ptr<CSimCalcMesh> wetted(calcMesh->CutByPlane(DsgnFloaterPlane(water, 1, 0), &segments));
        wet = DsgnFloaterSurfaceOf(*wetted);
        hydroArea = wet.area;
        hydroAreaProj = {0.5f * wet.negative.x, 0.5f * wet.negative.y, 0.5f * wet.negative.z};
        hydroCenter = wet.centre;
        waterline = {kDsgnEmptyWaterline, -kDsgnEmptyWaterline, kDsgnEmptyWaterline, -kDsgnEmptyWaterline};
        for (int32_t i = segments.count - 1; i >= 0; --i)
            for (const SFloat3* p : {&segments[i].p1, &segments[i].p2}) {
                waterline.xMax = std::max(waterline.xMax, p->x);
                waterline.xMin = std::min(waterline.xMin, p->x);
                waterline.yMax = std::max(waterline.yMax, p->y);
                waterline.yMin = std::min(waterline.yMin, p->y);
            }
        massCalc = DsgnFloaterForce(*wetted) / kSimGravity;
    }

    // The floater 5 cm higher (the surface lower) and 5 cm deeper.
    const float risen = DsgnFloaterSubmergedForce(calcMesh, DsgnFloaterPlane(water, 1, kDsgnHeaveProbe), &segments);
    const float sunk = DsgnFloaterSubmergedForce(calcMesh, DsgnFloaterPlane(water, 1, -kDsgnHeaveProbe), &segments);
    hydroKz = (sunk - risen) / (2 * kDsgnHeaveProbe);

    // Not the waterplane's second moment: the sum over the wetted triangles facing -x (-y) of their
    // projected area times the squared distance of their centroid from that axis, which the floater
    // physics multiplies by the roll (pitch) angle as it stands.
    hydroKR = {kDsgnWaterDensity * kSimGravity * wet.secondNegative.x,
               kDsgnWaterDensity * kSimGravity * wet.secondNegative.y};
    UpdateDamping();
    Modified();
}
