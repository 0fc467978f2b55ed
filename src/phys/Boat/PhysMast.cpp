/*
 * Shares the mast's mass and wind drag among sections stacked from foot to head, and sets the vane
 * from the wind at the masthead. SetDimensions stores the tube's measures and rebuilds the section
 * table, whose drag factors AddForces multiplies by air density and the squared apparent wind.
 * Start seeds each section's current global point, PrepareStep copies it to the previous one, and
 * the wind query takes both. Without a scene there is no wind to ask for, so drag and vane are
 * skipped.
 */
#include "phys/Boat/PhysMast.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {
constexpr float kMastPi = 3.14159265358979f;
constexpr float kVaneWindSquaredMin = 0.0025f; // (0.05 m/s)^2
} // namespace

CPhysMast::CPhysMast(CPhysBoat* boat, CSimMast* simMast) : CSimPhysFrame(simMast, boat, 0), Boat(boat), SimMast(simMast) {
    // The masses start at zero but must exist from here on, since UpdateSections sets them by
    // index 0 to 4.
    for (int32_t k = 0; k < kMastSectionCount; ++k)
        massRecord.AddPointMass(0, {0, 0, 0});
    if (simMast->boomBracket)
        BoomBracket = new CPhysBoomBracket(simMast->boomBracket, this, boat);
    if (simMast->spinnakerPole)
        SpinnakerPole = new CPhysSpinnakerPole(simMast->spinnakerPole, this);
}

void CPhysMast::SetDimensions(const SFloat2& radiusFoot, const SFloat2& radiusTop, float mass, float cd) {
    RadiusFoot = radiusFoot;
    RadiusTop = radiusTop;
    Mass = mass;
    Cd = cd;
    UpdateSections();
}

void CPhysMast::UpdateSections() {
    const float length = SimMast->length;
    const float h = length / 5.0f;
    const SFloat2 foot = RadiusFoot, top = RadiusTop;
    // Each point mass follows its own section's elliptic area, shared out so that the five together
    // weigh the mast's mass also when it tapers (the product of the mean radii would overstate it).
    float area[kMastSectionCount];
    float areaSum = 0;
    for (int32_t k = kMastSectionCount - 1; k >= 0; --k) {
        SPhysMastSection& s = Sections[k];
        // Sections are sampled at mid-height: a 10 m mast gives h = 2 and z = 1, 3, 5, 7 and 9.
        const float z = (float(k) + 0.5f) * h;
        const float rx = length > 0 ? foot.x + z * (top.x - foot.x) / length : foot.x;
        const float ry = length > 0 ? foot.y + z * (top.y - foot.y) / length : foot.y;
        s.position = {SimMast->AxisOffset(z), 0, z};
        s.dragX = 0.5f * Cd * 2 * h * ry; // wind along x meets the athwartships width
        s.dragY = 0.5f * Cd * 2 * h * rx;
        area[k] = kMastPi * rx * ry;
        areaSum += area[k];
    }
    for (int32_t k = kMastSectionCount - 1; k >= 0; --k) {
        // With round radii of 0.05 at the foot and 0.03 at the top, the lowest section carries
        // about 28% of the mass and the highest about 13%. A tube with no area gets zero masses
        // instead of a division by zero.
        massRecord.SetPointMass(k, areaSum > 0 ? Mass * area[k] / areaSum : 0.0f);
        massRecord.GetPointMass(k)->position = Sections[k].position;
    }
}

void CPhysMast::Start(const SSimStep* step) {
    const SDouble4x4& global = *SimMast->GetGlobalMatrix();
    for (SPhysMastSection& s : Sections)
        VecTransform_f3_d4x4_d3(s.position, global, s.currentPoint);
    // The masthead position has to be set before UpdateVane, which takes the stored value as the
    // previous point of its wind query.
    SFloat3 head = {0, 0, SimMast->length};
    SimMast->DeformPoint(head);
    VecTransform_f3_d4x4_d3(head, global, MastheadPosition);
    UpdateVane(step);
}

void CPhysMast::PrepareStep() {
    for (SPhysMastSection& s : Sections)
        s.previousPoint = s.currentPoint;
}

void CPhysMast::Update(const SSimStep* step) { UpdateVane(step); }

void CPhysMast::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!scene)
        return;
    const float rho = Boat->AirDensity;
    const SDouble4x4 global = *SimMast->GetGlobalMatrix();
    const SDouble4x4 inverse = *SimMast->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimMast->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimMast->GetGlbToHorMatrix();
    CSimBoat* simBoat = Boat->SimBoat;
    SimForceValues& f = forceRecord.values;
    for (int32_t k = kMastSectionCount - 1; k >= 0; --k) {
        SPhysMastSection& s = Sections[k];
        SFloat3 v, trueWind;
        float height = 0;
        SimPointGetApparentWind(step, &s.position, &global, &s.previousPoint, scene, &simBoat->windAtBoat, &horToGlb,
                                &glbToHor, &inverse, &v, &trueWind, &height, &s.currentPoint, simBoat->windShadow);
        // v times |v| squares the speed but keeps its sign, so -4 m/s gives -16 and the drag
        // follows the wind. Flow along the mast gives no force.
        const SFloat3 force = {rho * s.dragX * v.x * std::fabs(v.x), rho * s.dragY * v.y * std::fabs(v.y), 0};
        SimForceAddAtPoint(force, s.position, f);
    }
}

void CPhysMast::UpdateVane(const SSimStep* step) {
    if (!SimMast->vane || !scene)
        return;
    SFloat3 head = {0, 0, SimMast->length};
    SimMast->DeformPoint(head);
    const SDouble4x4 global = *SimMast->GetGlobalMatrix();
    const SDouble4x4 inverse = *SimMast->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimMast->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimMast->GetGlbToHorMatrix();
    CSimBoat* simBoat = Boat->SimBoat;
    // Copied because the same call receives MastheadPosition as its current point; the previous
    // point must stay unchanged meanwhile.
    const SDouble3 previous = MastheadPosition;
    SFloat3 v, trueWind;
    float height = 0;
    SimPointGetApparentWind(step, &head, &global, &previous, scene, &simBoat->windAtBoat, &horToGlb, &glbToHor,
                            &inverse, &v, &trueWind, &height, &MastheadPosition, simBoat->windShadow);
    // In almost still air the direction means little, so the vane keeps its last angle.
    if (v.x * v.x + v.y * v.y > kVaneWindSquaredMin)
        SimMast->vane->SetRz(std::atan2(v.y, v.x));
}
