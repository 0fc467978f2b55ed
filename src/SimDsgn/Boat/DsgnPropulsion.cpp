// The propulsion design parts.
#include "SimDsgn/Boat/DsgnPropulsion.h"

#include "SimObj/Parts/SimFittings.h"

// Builds the screw unit, its engine and its propeller as a chain and takes in edits to them. The
// unit's constructor makes the engine and the engine's makes the propeller, each handing its own
// GUID down. Setters store the value and call Modified; a float that is not finite is dropped and
// leaves the old value. From here the simulated unit gets only its z limits, in UpdateSim, and its
// hydrofoil, through the child slot.
CDsgnSimpleScrew::CDsgnSimpleScrew(CDsgnFrame* parent, CSimSimpleScrew* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid) {
    flags = 5;
}

void CDsgnSimpleScrew::SetBladeCount(int32_t value) {
    bladeCount = value;
    Modified();
}

void CDsgnSimpleScrew::SetFMax(float value) {
    if (!DsgnFinite(value))
        return;
    fMax = value;
    Modified();
}

void CDsgnSimpleScrew::SetRadius(float value) {
    if (!DsgnFinite(value))
        return;
    radius = value;
    Modified();
}

CDsgnSimpleEngine::CDsgnSimpleEngine(CDsgnFrame* parent, CSimSimpleEngine* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), screw(new CDsgnSimpleScrew(this, sim->screw, guid)) {
    flags = 0x1001;
}

void CDsgnSimpleEngine::SetSndEngine(const StrW* value) {
    if (!value)
        return;
    sndEngine = *value;
    Modified();
}

void CDsgnSimpleEngine::SetVRMax(float value) {
    if (!DsgnFinite(value))
        return;
    vrMax = value;
    Modified();
}

void CDsgnSimpleEngine::SetVRMin(float value) {
    if (!DsgnFinite(value))
        return;
    vrMin = value;
    Modified();
}

CDsgnSimpleScrewUnit::CDsgnSimpleScrewUnit(CDsgnFrame* parent, CSimSimpleScrewUnit* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), engine(new CDsgnSimpleEngine(this, sim->engine, guid)) {
    flags = 0x1365;
}

CSimSimpleScrewUnit* CDsgnSimpleScrewUnit::Sim() const { return static_cast<CSimSimpleScrewUnit*>(simFrame); }

// Only the z components go over; changes to x or y in rMax and rMin leave the simulated unit as it
// was.
void CDsgnSimpleScrewUnit::UpdateSim() {
    Sim()->SetRzMax(rMax.z);
    Sim()->SetRzMin(rMin.z);
}

CDsgnHydroFoil* CDsgnSimpleScrewUnit::CreateHydroFoil(const KvGUID* guid) {
    return hydroFoil.Create(this, guid, [this](const GUID& g) { return Sim()->CreateHydroFoil(g); });
}

void CDsgnSimpleScrewUnit::DeleteHydroFoil() { hydroFoil.Delete(this, Sim()->hydroFoil); }
