// The steering design parts.
#include "SimDsgn/Boat/DsgnSteering.h"

#include "SimDsgn/Frame/DsgnGuid.h"

#include "SimObj/Steering/SimSteering.h"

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

CDsgnJoystick* SDsgnJoystickSlot::Create(CDsgnFrame* owner, CSimJoystick* (*simCreate)(CSimFrame*, const GUID&),
                                         const KvGUID* guid) {
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    CSimJoystick* sim = simCreate(owner->GetSimFrame(), shared);
    if (!sim)
        return nullptr;
    joystick = new CDsgnJoystick(owner, sim, shared);
    owner->Modified();
    return joystick;
}

void SDsgnJoystickSlot::Delete(CDsgnFrame* owner, CSimJoystick*& simJoystick) {
    if (!joystick)
        return;
    if (simJoystick) {
        owner->GetSimFrame()->RemoveChild(simJoystick);
        delete simJoystick;
        simJoystick = nullptr;
    }
    delete joystick;
    joystick = nullptr;
    owner->Modified();
}

CDsgnRudder::CDsgnRudder(CDsgnFrame* parent, CSimRudder* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), rz0(sim->rz.rest), rzMax(sim->rz.max), rzMin(sim->rz.min) {}

CSimRudder* CDsgnRudder::Sim() const { return static_cast<CSimRudder*>(simFrame); }

CDsgnJoystick* CDsgnRudder::CreateJoystick(const KvGUID* guid) {
    return slot.Create(this, [](CSimFrame* sim, const GUID& g) { return static_cast<CSimRudder*>(sim)->CreateJoystick(g); },
                       guid);
}

void CDsgnRudder::DeleteJoystick() { slot.Delete(this, Sim()->joystick); }

CDsgnRudderFoil* CDsgnRudder::CreateRudderFoil(const KvGUID* guid) {
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    CSimRudderFoil* sim = Sim()->CreateRudderFoil(shared);
    if (!sim)
        return nullptr;
    // A foil already there stays a child on both sides.
    foil = new CDsgnRudderFoil(this, sim, shared);
    Modified();
    return foil;
}

void CDsgnRudder::DeleteRudderFoil() {
    if (!foil)
        return;
    CSimRudder* sim = Sim();
    if (sim->foil) {
        sim->RemoveChild(sim->foil);
        delete sim->foil;
        sim->foil = nullptr;
    }
    delete foil;
    foil = nullptr;
    Modified();
}

void CDsgnRudder::SetRz0(float value) {
    rz0 = value;
    Sim()->SetRz0(value);
    Modified();
}

void CDsgnRudder::SetRzMax(float value) {
    rzMax = value;
    Sim()->SetRzMax(value);
    Modified();
}

void CDsgnRudder::SetRzMin(float value) {
    rzMin = value;
    Sim()->SetRzMin(value);
    Modified();
}

CDsgnRudderCrossbar::CDsgnRudderCrossbar(CDsgnFrame* parent, CSimRudderCrossbar* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), posRudderAttach(sim->posRudderAttach) {}

CSimRudderCrossbar* CDsgnRudderCrossbar::Sim() const { return static_cast<CSimRudderCrossbar*>(simFrame); }

CDsgnJoystick* CDsgnRudderCrossbar::CreateJoystick(const KvGUID* guid) {
    return slot.Create(
        this, [](CSimFrame* sim, const GUID& g) { return static_cast<CSimRudderCrossbar*>(sim)->CreateJoystick(g); },
        guid);
}

void CDsgnRudderCrossbar::DeleteJoystick() { slot.Delete(this, Sim()->joystick); }

void CDsgnRudderCrossbar::SetPosRudderAttach(const SFloat3* value) {
    posRudderAttach = *value;
    Sim()->SetPosRudderAttach(posRudderAttach);
    Modified();
}
