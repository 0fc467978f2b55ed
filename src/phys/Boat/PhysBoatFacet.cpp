// The boat physics' answers to hosts.
#include "phys/Boat/PhysBoatFacet.h"

#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"

#include "Sim/Phys/SimControllers.h"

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

float CPhysBoatFacet::GetBackstay() { return boat->Backstay ? boat->Backstay->Value : 0.0f; }

void CPhysBoatFacet::SetBackstay(float value) {
    if (boat->Backstay)
        boat->Backstay->SetValue(value);
}

namespace {

SBackstaySideControl* FacetBackstaySide(CPhysBoat* boat, int32_t side) {
    if (!boat->DualBackstay || side < 0 || side > 1)
        return nullptr;
    return boat->DualBackstay->Control(side);
}

CPhysCrewMemberGroup* FacetCrewGroup(CPhysBoat* boat, int32_t group) {
    if (!boat->Crew || group < 0 || group >= boat->Crew->Groups.count)
        return nullptr;
    return boat->Crew->Groups[group];
}

} // namespace

int32_t CPhysBoatFacet::GetBackstaySideState(int32_t side) {
    SBackstaySideControl* record = FacetBackstaySide(boat, side);
    return record ? record->Side->state : -1;
}

float CPhysBoatFacet::GetBackstaySideValue(int32_t side) {
    SBackstaySideControl* record = FacetBackstaySide(boat, side);
    return record ? record->Value : 0.0f;
}

void CPhysBoatFacet::SetBackstaySideUp(int32_t side, bool up) {
    if (SBackstaySideControl* record = FacetBackstaySide(boat, side))
        boat->DualBackstay->SetSideUp(record, up);
}

void CPhysBoatFacet::TrimBackstaySide(int32_t side, float change) {
    if (SBackstaySideControl* record = FacetBackstaySide(boat, side))
        CPhysDualBackstay::OnSideControl(record, record->Controller, change);
}

int32_t CPhysBoatFacet::GetCrewGroupCount() { return boat->Crew ? boat->Crew->Groups.count : 0; }

float CPhysBoatFacet::GetCrewGroupPosition(int32_t group) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    return g ? g->GroupPos : 0.0f;
}

void CPhysBoatFacet::MoveCrewGroup(int32_t group, float sideChange, float fwdAftChange) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    if (!g)
        return;
    CPhysCrewMemberGroup::OnSideControl(g, g->SideController, sideChange);
    CPhysCrewMemberGroup::OnFwdAftControl(g, g->FwdAftController, fwdAftChange);
}

SBoatCompass* CPhysBoatFacet::GetCompass() { return boat->Instruments.CompassState; }
SBoatEchoSounder* CPhysBoatFacet::GetEchoSounder() { return boat->Instruments.EchoSounderState; }
SBoatGPS* CPhysBoatFacet::GetGPS() { return boat->Instruments.GPSState; }
SBoatLog* CPhysBoatFacet::GetLog() { return boat->Instruments.LogState; }
SBoatWindSensor* CPhysBoatFacet::GetWindSensor() { return boat->Instruments.WindsensorState; }
SBoatAirSensor* CPhysBoatFacet::GetAirSensor() { return boat->Instruments.AirPTSensorState; }
SBoatClock* CPhysBoatFacet::GetClock() { return boat->Instruments.ClockState; }
