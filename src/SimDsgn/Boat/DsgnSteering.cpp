// The steering design parts.
#include "SimDsgn/Boat/DsgnSteering.h"

#include "SimObj/Steering/SimSteering.h"

// Ties the steering parts to simulated twins: constructors read the starting values from the twin,
// and later changes are kept here and sent on. The rudder and crossbar setters send each value by
// itself, while the wheel sends its three angles together. Tiller extension and rudder blade are
// made and deleted through slots that handle both sides in one call. The wheel, rudder and
// crossbar use their twin without a null check, so they need one from construction on.
CDsgnWheel::CDsgnWheel(CDsgnFrame* parent, CSimWheel* sim, const GUID& guid) : TDsgnFrameFace(parent, sim, guid) {
    flags = 0x97;
    r0.x = sim->rx.rest;
    rMax.x = sim->rx.max;
    rMin.x = sim->rx.min;
}

void CDsgnWheel::UpdateSim() {
    auto* sim = static_cast<CSimWheel*>(simFrame);
    sim->SetRx0(r0.x);
    sim->SetRxMax(rMax.x);
    sim->SetRxMin(rMin.x);
}

CDsgnRudder::CDsgnRudder(CDsgnFrame* parent, CSimRudder* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), rz0(sim->rz.rest), rzMax(sim->rz.max), rzMin(sim->rz.min) {}

CSimRudder* CDsgnRudder::Sim() const { return static_cast<CSimRudder*>(simFrame); }

CDsgnJoystick* CDsgnRudder::CreateJoystick(const KvGUID* guid) {
    // The slot settles the guid first and passes it to this factory call, so the simulated and the
    // design part share it.
    return slot.Create(this, guid, [this](const GUID& g) { return Sim()->CreateJoystick(g); });
}

// The twin's own pointer goes in by reference, so the slot can null it after deleting the
// simulated part.
void CDsgnRudder::DeleteJoystick() { slot.Delete(this, Sim()->joystick); }

CDsgnRudderFoil* CDsgnRudder::CreateRudderFoil(const KvGUID* guid) {
    return foil.Create(this, guid, [this](const GUID& g) { return Sim()->CreateRudderFoil(g); });
}

void CDsgnRudder::DeleteRudderFoil() { foil.Delete(this, Sim()->foil); }

void CDsgnRudder::SetRz0(float value) {
    if (!DsgnFinite(value))
        return;
    rz0 = value;
    Sim()->SetRz0(value);
    Modified();
}

void CDsgnRudder::SetRzMax(float value) {
    if (!DsgnFinite(value))
        return;
    rzMax = value;
    Sim()->SetRzMax(value);
    Modified();
}

void CDsgnRudder::SetRzMin(float value) {
    if (!DsgnFinite(value))
        return;
    rzMin = value;
    Sim()->SetRzMin(value);
    Modified();
}

CDsgnRudderCrossbar::CDsgnRudderCrossbar(CDsgnFrame* parent, CSimRudderCrossbar* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), posRudderAttach(sim->posRudderAttach) {}

CSimRudderCrossbar* CDsgnRudderCrossbar::Sim() const { return static_cast<CSimRudderCrossbar*>(simFrame); }

CDsgnJoystick* CDsgnRudderCrossbar::CreateJoystick(const KvGUID* guid) {
    return slot.Create(this, guid, [this](const GUID& g) { return Sim()->CreateJoystick(g); });
}

void CDsgnRudderCrossbar::DeleteJoystick() { slot.Delete(this, Sim()->joystick); }

void CDsgnRudderCrossbar::SetPosRudderAttach(const SFloat3* value) {
    // A refused value leaves both the design and the twin as they were.
    if (!DsgnFinite(value))
        return;
    posRudderAttach = *value;
    Sim()->SetPosRudderAttach(posRudderAttach);
    Modified();
}
