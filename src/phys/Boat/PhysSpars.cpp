// The twin spars: five point masses and five drag segments each.
#include "phys/Boat/PhysSpars.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysControls.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

// Boom trim: units per second of the user's control.
inline constexpr float kBoomControlRate = 0.7f;

CPhysSpar::CPhysSpar(CSimFrame* simSpar, CSimPhysFrame* parentFrame, CPhysBoat* boat)
    : CSimPhysFrame(simSpar, parentFrame, 0), Boat(boat), SimSpar(simSpar) {
    // The points are made here without mass or position, because RebuildSegments sets them by
    // index and needs them to exist. The derived constructors call it once they know their length.
    for (int32_t i = 0; i < kSparSegments; ++i)
        massRecord.AddPointMass(0, {0, 0, 0});
}

// Cuts the spar into equal segments with a point in the middle of each, running from the origin
// towards -x. A length of 3 gives s = 0.6 and points at -0.3, -0.9, -1.5, -2.1 and -2.7.
void CPhysSpar::RebuildSegments(float length) {
    // Written so that NaN also fails the comparison and takes the minimum.
    const float L = length > kSparSizeMin ? length : kSparSizeMin;
    const float s = L / kSparSegments;
    // Pi times the mean y radius, the mean z radius and the length; 0.785 is a quarter of pi
    // because the radii enter as sums. With equal radii at both ends each point gets exactly a
    // fifth of the mass.
    const float sectionSum = 0.7853982f * (RadiusStartY + RadiusEndY) * (RadiusStartZ + RadiusEndZ) * L;
    for (int32_t i = 0; i < kSparSegments; ++i) {
        const float x = (float(i) + 0.5f) * s;
        const float rY = RadiusStartY + x * (RadiusEndY - RadiusStartY) / L;
        const float rZ = RadiusStartZ + x * (RadiusEndZ - RadiusStartZ) / L;
        SPhysSparSegment& g = Segments[i];
        g.point = {-x, 0, 0};
        g.dragAlong = 0;
        // Wind along y meets the section's z width, hence rZ here and rY below. With Cd 1, a
        // radius of 0.03 and s = 0.6 the factor is 0.5 * 0.036 = 0.018.
        g.DragY = 0.5f * Cd * (2 * rZ * s);
        g.DragZ = 0.5f * Cd * (2 * rY * s);
        // Each point carries its section's share: the elliptic section's area times its length.
        const float m = sectionSum > 0 ? Mass * kPiF * rY * rZ * s / sectionSum : 0.0f;
        massRecord.SetPointMass(i, m);
        massRecord.SetPointPosition(i, g.point);
    }
}

// Gives each segment a global position before the first PrepareStep copies current into previous.
void CPhysSpar::Start(const SSimStep*) {
    const SDouble4x4& global = *SimSpar->GetGlobalMatrix();
    for (SPhysSparSegment& g : Segments)
        VecTransform_f3_d4x4_d3(g.point, global, g.current);
}

void CPhysSpar::PrepareStep() {
    for (SPhysSparSegment& g : Segments)
        g.previous = g.current;
}

// Adds the wind drag of each segment to the force record, after the base class has added its own
// forces. Without a scene there is no wind to ask for, and the drag is left out.
void CPhysSpar::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!scene)
        return;
    const SDouble4x4 global = *SimSpar->GetGlobalMatrix();
    const SDouble4x4 glbToSpar = *SimSpar->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimSpar->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimSpar->GetGlbToHorMatrix();
    CSimBoat* simBoat = Boat->SimBoatParts;
    const float rho = Boat->AirDensity;
    for (int32_t i = kSparSegments - 1; i >= 0; --i) {
        SPhysSparSegment& g = Segments[i];
        SFloat3 wind, trueWind;
        float height;
        // Takes the segment's position at the start of the step and writes the present one to
        // g.current, which the next PrepareStep copies.
        SimPointGetApparentWind(step, &g.point, &global, &g.previous, scene, &simBoat->windAtBoat, &horToGlb,
                                &glbToHor, &glbToSpar, &wind, &trueWind, &height, &g.current, simBoat->windShadow);
        // Multiplying by the absolute value squares the speed but keeps its sign, so the force
        // follows the wind. At density 1.2, factor 0.018 and wind -10 it is -2.16.
        const SFloat3 f = {0, rho * g.DragY * wind.y * std::fabs(wind.y), rho * g.DragZ * wind.z * std::fabs(wind.z)};
        SimForceAddAtPoint(f, g.point, forceRecord.Values());
    }
}

CPhysBoom::CPhysBoom(CSimBoom* simBoom, CPhysBoomBracket* bracket)
    : CPhysSpar(simBoom, bracket, bracket->Boat), Parent(bracket) {
    RebuildSegments(Length);
    BoomController = PhysCreateControl(simBoom, kBoomControlRate, &CPhysBoom::OnBoomControl, this, true);
}

CPhysBoom::~CPhysBoom() { delete BoomController; }

void CPhysBoom::SetDimensions(float length, float startY, float startZ, float endY, float endZ, float mass, float cd) {
    Length = length;
    RadiusStartY = startY, RadiusStartZ = startZ, RadiusEndY = endY, RadiusEndZ = endZ;
    Mass = mass;
    Cd = cd;
    RebuildSegments(Length);
}

// The controller gives a change, not a value; SetBoomControl clamps the sum, so pushing on against
// an end has no effect.
void CPhysBoom::OnBoomControl(void* context, IController*, float change) {
    auto* boom = static_cast<CPhysBoom*>(context);
    boom->SetBoomControl(boom->BoomControl + change);
}

void CPhysBoom::SetBoomControl(float value) {
    const float v = value <= 0 ? 0.0f : (value >= 1 ? 1.0f : value);
    // NaN passes both comparisons above unclamped and is stopped here, leaving the last good value
    // in place.
    if (v == BoomControl || std::isnan(v))
        return;
    BoomControl = v;
    if (Boat && Boat->MainsailTuner)
        Boat->MainsailTuner->SetDownhaul(v);
}

CPhysGennakerPole::CPhysGennakerPole(CSimGennakerPole* simPole, CPhysBoat* boat) : CPhysSpar(simPole, boat, boat) {
    RebuildSegments(PoleLength());
}

float CPhysGennakerPole::PoleLength() const {
    // A pole of no length would make every point mass NaN: floored like the boom's.
    const float length = static_cast<CSimGennakerPole*>(SimSpar)->length;
    return length > kSparSizeMin ? length : kSparSizeMin;
}

// Rebuilds with the length the simulated pole has at this moment.
void CPhysGennakerPole::SetDimensions(float startY, float startZ, float endY, float endZ, float mass, float cd) {
    RadiusStartY = startY, RadiusStartZ = startZ, RadiusEndY = endY, RadiusEndZ = endZ;
    Mass = mass;
    Cd = cd;
    RebuildSegments(PoleLength());
}
