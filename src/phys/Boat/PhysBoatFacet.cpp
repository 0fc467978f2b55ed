// The boat physics' answers to hosts.
#include "phys/Boat/PhysBoatFacet.h"

#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRope.h"

#include "Sim/Phys/SimControllers.h"

#include "SimObj/SimBoat.h"

// Passes a host's requests on to the boat physics and reads its live state, keeping no copy of
// that state here. Parts are optional, so a request for one the boat lacks gets a fallback such as
// 0, -1, NaN, false or null, and a change to it is dropped. Side and group numbers go through two
// lookup helpers that check their range. Trimming a backstay side or moving the crew calls the
// same kind of handler that a controller would, with the change as its value.
ISimBoat* CPhysBoatFacet::GetSimBoat() { return boat->SimBoat->GetInterface(); }
// A null output is skipped: each getter fills only what the host gave.
void CPhysBoatFacet::GetVelocity(SFloat3* velocity) {
    if (velocity)
        *velocity = boat->Velocity;
}

void CPhysBoatFacet::GetRates(SFloat3* rates) {
    if (rates)
        *rates = boat->Rate;
}

void CPhysBoatFacet::GetAngles(SFloat3* angles) {
    if (!angles)
        return;
    // The angles come from the simulated boat, where Integrate writes the pose, while the velocity
    // and rates above come from the physics object.
    const float* a = boat->SimBoat->angles;
    *angles = {a[0], a[1], a[2]};
}

void CPhysBoatFacet::GetGlobalPosition(SDouble3* position) {
    if (position)
        *position = *boat->SimBoat->GetGlobalPosition();
}

void CPhysBoatFacet::GetBlendWeights(float* rollPitchHeave, float* headingSurgeSway) {
    if (rollPitchHeave)
        *rollPitchHeave = boat->BlendA;
    if (headingSurgeSway)
        *headingSurgeSway = boat->BlendB;
}

float CPhysBoatFacet::GetTotalMass() { return boat->subtreeMass; }
void CPhysBoatFacet::StartRighting(float strength) { boat->StartRighting(strength); }
int32_t CPhysBoatFacet::GetRightingState() { return boat->RightingState; }

// A result of 0 can mean a backstay at 0 or no backstay at all; GetControl with the backstay's
// kind tells them apart, as it gives null for a missing one.
float CPhysBoatFacet::GetBackstay() { return boat->Backstay ? boat->Backstay->Value : 0.0f; }

void CPhysBoatFacet::SetBackstay(float value) {
    if (boat->Backstay)
        boat->Backstay->SetValue(value);
}

namespace {

SBackstaySideControl* FacetBackstaySide(CPhysBoat* boat, int32_t side) {
    // The range is checked before Control is called. The result can still be null, so each caller
    // tests it.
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
    // The -1 marks a missing side. A host can ask this first, because GetBackstaySideValue answers
    // 0 both for a missing side and for a value of 0.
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
    // The handler takes its arguments as a controller callback does: context, controller, value.
    // The last one is a change to the side, not a new position.
    if (SBackstaySideControl* record = FacetBackstaySide(boat, side))
        CPhysDualBackstay::OnSideControl(record, record->Controller, change);
}

int32_t CPhysBoatFacet::GetCrewGroupCount() { return boat->Crew ? boat->Crew->Groups.count : 0; }

float CPhysBoatFacet::GetCrewGroupPosition(int32_t group) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    // A missing group also reads as 0, so valid numbers should be taken from GetCrewGroupCount.
    return g ? g->GroupPos : 0.0f;
}

void CPhysBoatFacet::MoveCrewGroup(int32_t group, float sideChange, float fwdAftChange) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    if (!g)
        return;
    // Sideways and fore-and-aft movement are two separate handler calls, the sideways one first.
    // Both are made even when one of the changes is 0.
    CPhysCrewMemberGroup::OnSideControl(g, g->SideController, sideChange);
    CPhysCrewMemberGroup::OnFwdAftControl(g, g->FwdAftController, fwdAftChange);
}

namespace {

// The Active and Manual flags of a sheet trimmer by number; null where the boat has none.
template <typename F>
bool FacetWithSheetTrim(CPhysBoat* boat, int32_t sheet, F use) {
    // The four trimmers are unrelated record types, so their flags are passed by reference and the
    // caller's function can read or write them. The && keeps it from running on a missing trimmer,
    // and the comma turns its void result into true. The numbers 0 to 3 count trimmers, one for
    // both sides of a sail; they are not the control kinds that the haul mode calls take.
    switch (sheet) {
    case 0: return boat->MainSheetTrim && (use(boat->MainSheetTrim->Active, boat->MainSheetTrim->Manual), true);
    case 1: return boat->ForeSheetTrim && (use(boat->ForeSheetTrim->Active, boat->ForeSheetTrim->Manual), true);
    case 2:
        return boat->GennakerSheetTrim &&
               (use(boat->GennakerSheetTrim->Active, boat->GennakerSheetTrim->Manual), true);
    case 3:
        return boat->SpinnakerSheetTrim &&
               (use(boat->SpinnakerSheetTrim->Active, boat->SpinnakerSheetTrim->Manual), true);
    default: return false;
    }
}

} // namespace

bool CPhysBoatFacet::GetSheetTrimFlags(int32_t sheet, bool* active, bool* manual) {
    // Both start as false, so the outputs are defined even without a trimmer. Only the returned
    // value separates a missing trimmer from one with both flags off.
    bool a = false, m = false;
    const bool found = FacetWithSheetTrim(boat, sheet, [&](bool& isActive, bool& isManual) {
        a = isActive;
        m = isManual;
    });
    if (active)
        *active = a;
    if (manual)
        *manual = m;
    return found;
}

void CPhysBoatFacet::SetSheetTrimFlags(int32_t sheet, bool active, bool manual) {
    // Both flags are overwritten together, so a host that wants to change one has to read the
    // other first. A missing trimmer is passed over silently.
    FacetWithSheetTrim(boat, sheet, [&](bool& isActive, bool& isManual) {
        isActive = active;
        isManual = manual;
    });
}

bool CPhysBoatFacet::GetCrewTrimFlags(int32_t group, bool* active, bool* manual) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    // Either the group or its trimmer may be missing; both cases report false flags and return
    // false.
    const SCrewTrim* trim = g ? g->Trim : nullptr;
    if (active)
        *active = trim && trim->Active;
    if (manual)
        *manual = trim && trim->Manual;
    return trim != nullptr;
}

void CPhysBoatFacet::SetCrewTrimFlags(int32_t group, bool active, bool manual) {
    CPhysCrewMemberGroup* g = FacetCrewGroup(boat, group);
    if (g && g->Trim) {
        g->Trim->Active = active;
        g->Trim->Manual = manual;
    }
}

// The controller runs from 0 to 1, so -1 cannot be mistaken for a rudder position.
float CPhysBoatFacet::GetRudder() { return boat->RudderController ? boat->RudderController->current : -1.0f; }

void CPhysBoatFacet::SetRudder(float value) {
    // The comparison of the value with itself fails only for NaN. Let through, a NaN could spread
    // by way of OnRudderValue to the angle of each rudder, wheel and screw unit.
    if (boat->RudderController && value == value)
        boat->RudderController->SetValue(value);
}
// This getter and those below hand out the instrument's own record, not a copy, so the host sees
// later measurements through the same pointer, and anything it writes there changes the boat's
// record.
SBoatCompass* CPhysBoatFacet::GetCompass() { return boat->Instruments.CompassState; }
SBoatEchoSounder* CPhysBoatFacet::GetEchoSounder() { return boat->Instruments.EchoSounderState; }
SBoatGPS* CPhysBoatFacet::GetGPS() { return boat->Instruments.GPSState; }
SBoatLog* CPhysBoatFacet::GetLog() { return boat->Instruments.LogState; }
SBoatWindSensor* CPhysBoatFacet::GetWindSensor() { return boat->Instruments.WindsensorState; }
SBoatAirSensor* CPhysBoatFacet::GetAirSensor() { return boat->Instruments.AirPTSensorState; }
SBoatClock* CPhysBoatFacet::GetClock() { return boat->Instruments.ClockState; }

IController* CPhysBoatFacet::GetControl(int32_t control, int32_t index) { return boat->GetControl(control, index); }

int32_t CPhysBoatFacet::GetSheetHaulMode(int32_t sheet) {
    const CPhysSheet* s = boat->GetSheet(sheet);
    // The sheet is named by its control kind, as in GetSheet. The -1 lies outside the modes 0 to 2
    // that SetSheetHaulMode accepts, so it can only stand for a sheet the boat lacks.
    return s ? s->HaulMode : -1;
}

void CPhysBoatFacet::SetSheetHaulMode(int32_t sheet, int32_t mode) {
    // A mode outside 0..2 is refused, as a sheet number the boat lacks is: taking it as 2 let the sheet
    // run free.
    if (mode < 0 || mode > 2)
        return;
    if (CPhysSheet* s = boat->GetSheet(sheet))
        s->SetHaulMode(mode);
}

void CPhysBoatFacet::ReleaseBoom() { boat->ReleaseBoom(); }

IPhysEngine* CPhysBoatFacet::GetEngine() {
    CPhysSimpleScrewUnit* unit = boat->SimpleScrewUnit;
    // The unit holds its engine under a more general type and this cast is unchecked, so the
    // engine must be a CPhysSimpleEngine.
    auto* engine = unit ? static_cast<CPhysSimpleEngine*>(unit->Engine) : nullptr;
    // The facet is a member inside the engine, so the pointer is valid only as long as the engine
    // lives. The null test is needed because the address of a member of a null engine would not be
    // a usable null.
    return engine ? &engine->facet : nullptr;
}

// NaN for a missing foil is passed on unchanged, so the host has to test for it before using the
// number.
float CPhysBoatFacet::GetFoilPosition(int32_t control, int32_t index) { return boat->GetFoilPosition(control, index); }
