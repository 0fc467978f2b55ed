// The boat physics' answers to hosts.
#include "phys/Boat/PhysBoatFacet.h"

#include "phys/Boat/PhysBoat.h"

#include "SimObj/SimBoat.h"

ISimBoat* CPhysBoatFacet::GetSimBoat() { return boat->SimBoat->GetInterface(); }
void CPhysBoatFacet::GetVelocity(SFloat3* velocity) { *velocity = boat->Velocity; }
void CPhysBoatFacet::GetRates(SFloat3* rates) { *rates = boat->Rate; }

void CPhysBoatFacet::GetAngles(SFloat3* angles) {
    const float* a = boat->SimBoat->angles;
    *angles = {a[0], a[1], a[2]};
}

void CPhysBoatFacet::GetGlobalPosition(SDouble3* position) { *position = *boat->SimBoat->GetGlobalPosition(); }

void CPhysBoatFacet::GetBlendWeights(float* rollPitchHeave, float* headingSurgeSway) {
    *rollPitchHeave = boat->BlendA;
    *headingSurgeSway = boat->BlendB;
}

float CPhysBoatFacet::GetTotalMass() { return boat->subtreeMass; }
void CPhysBoatFacet::StartRighting(float strength) { boat->StartRighting(strength); }
int32_t CPhysBoatFacet::GetRightingState() { return boat->RightingState; }
