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

float DsgnFloaterForce(CSimCalcMesh* part) {
    float out[6];
    part->CalcPressureForce(out, kDsgnWaterDensity);
    return std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
}

// The pressure force on the part below the plane; the cut mesh is freed at once.
float DsgnFloaterSubmergedForce(CSimCalcMesh* mesh, const SFloat4& plane, CItemArray<SCalcSegment>* segments) {
    std::unique_ptr<CSimCalcMesh> part(mesh->CutByPlane(plane, segments));
    return DsgnFloaterForce(part.get());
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

    SCalcAreaRecord record;
    {
        std::unique_ptr<CSimCalcMesh> above(calcMesh->CutByPlane(DsgnFloaterPlane(water, -1, 0), nullptr));
        above->CalcAreaRecord(record);
        aeroArea = record.projectedPositive;
        aeroCenter = record.centroid;
    }

    CItemArray<SCalcSegment> segments;
    {
        std::unique_ptr<CSimCalcMesh> wetted(calcMesh->CutByPlane(DsgnFloaterPlane(water, 1, 0), &segments));
        wetted->CalcAreaRecord(record);
        hydroArea = record.area;
        hydroAreaProj = {0.5f * record.projectedNegative.x, 0.5f * record.projectedNegative.y,
                         0.5f * record.projectedNegative.z};
        hydroCenter = record.centroid;
        waterline = {kDsgnEmptyWaterline, -kDsgnEmptyWaterline, kDsgnEmptyWaterline, -kDsgnEmptyWaterline};
        for (int32_t i = segments.count - 1; i >= 0; --i)
            for (const SFloat3* p : {&segments[i].p1, &segments[i].p2}) {
                waterline.xMax = std::max(waterline.xMax, p->x);
                waterline.xMin = std::min(waterline.xMin, p->x);
                waterline.yMax = std::max(waterline.yMax, p->y);
                waterline.yMin = std::min(waterline.yMin, p->y);
            }
        massCalc = DsgnFloaterForce(wetted.get()) / kSimGravity;
    }

    // The floater 5 cm higher (the surface lower) and 5 cm deeper.
    const float risen = DsgnFloaterSubmergedForce(calcMesh, DsgnFloaterPlane(water, 1, kDsgnHeaveProbe), &segments);
    const float sunk = DsgnFloaterSubmergedForce(calcMesh, DsgnFloaterPlane(water, 1, -kDsgnHeaveProbe), &segments);
    hydroKz = (sunk - risen) / (2 * kDsgnHeaveProbe);

    // Not the waterplane's second moment: the sum over the wetted triangles facing -x (-y) of their
    // projected area times the squared distance of their centroid from that axis, which the floater
    // physics multiplies by the roll (pitch) angle as it stands.
    hydroKR = {kDsgnWaterDensity * kSimGravity * record.secondMomentNegative.x,
               kDsgnWaterDensity * kSimGravity * record.secondMomentNegative.y};
    UpdateDamping();
    Modified();
}
