// The steering design parts: the rudder with its blade and tiller extension, the crossbar that
// couples the rudders, the tiller extension itself and the wheel.
#pragma once

#include "SimDsgn/Boat/DsgnHydroFoil.h"
#include "SimDsgn/Frame/DsgnGuid.h"

#include "Sim/Frame/SimFrame.h"

class CSimJoystick;
class CSimRudder;
class CSimRudderCrossbar;
class CSimWheel;

class CDsgnJoystick final : public TDsgnFrameFace<IDsgnJoystick> {
public:
    using TDsgnFrameFace::TDsgnFrameFace;
};

// The wheel turns about x: its rest angle and limits are the x components of the frame's R0, RMax
// and RMin, sent to the simulated wheel whenever a limit changes.
class CDsgnWheel final : public TDsgnFrameFace<IDsgnWheel> {
public:
    CDsgnWheel(CDsgnFrame* parent, CSimWheel* sim, const GUID& guid);
    void UpdateSim() override;
};

// A sub-part slot of a design part and its twin (tiller extension, rudder blade, drive-leg foil):
// the twin's factory makes the simulated part first, then the design part is made beside it.
template <typename Design>
struct TDsgnChildSlot {
    // A part already there stays a child of the owner on both sides.
    template <typename SimCreate>
    Design* Create(CDsgnFrame* owner, const KvGUID* guid, SimCreate simCreate) {
        const GUID shared = DsgnGuidOrNewFor(guid);
        auto* sim = simCreate(shared);
        if (!sim)
            return nullptr;
        part = new Design(owner, sim, shared);
        owner->Modified();
        return part;
    }
    // Without a part nothing happens; simPart is the twin owner's reference, cleared with it.
    template <typename Sim>
    void Delete(CDsgnFrame* owner, Sim*& simPart) {
        if (!part)
            return;
        if (simPart) {
            owner->GetSimFrame()->RemoveChild(simPart);
            delete simPart;
            simPart = nullptr;
        }
        delete part;
        part = nullptr;
        owner->Modified();
    }

    Design* part = nullptr;
};

class CDsgnRudder final : public TDsgnFrameFace<IDsgnRudder> {
public:
    CDsgnRudder(CDsgnFrame* parent, CSimRudder* sim, const GUID& guid);
    CDsgnJoystick* CreateJoystick(const KvGUID* guid) override;
    CDsgnRudderFoil* CreateRudderFoil(const KvGUID* guid) override;
    void DeleteJoystick() override;
    void DeleteRudderFoil() override;
    CDsgnJoystick* GetJoystick() override { return slot.part; }
    CDsgnRudderFoil* GetRudderFoil() override { return foil.part; }
    float GetRz0() override { return rz0; }
    float GetRzMax() override { return rzMax; }
    float GetRzMin() override { return rzMin; }
    void SetRz0(float value) override;
    void SetRzMax(float value) override;
    void SetRzMin(float value) override;

private:
    CSimRudder* Sim() const;

    TDsgnChildSlot<CDsgnJoystick> slot;
    TDsgnChildSlot<CDsgnRudderFoil> foil;
    float rz0, rzMax, rzMin; // radians, as given
};

class CDsgnRudderCrossbar final : public TDsgnFrameFace<IDsgnRudderCrossbar> {
public:
    CDsgnRudderCrossbar(CDsgnFrame* parent, CSimRudderCrossbar* sim, const GUID& guid);
    CDsgnJoystick* CreateJoystick(const KvGUID* guid) override;
    void DeleteJoystick() override;
    CDsgnJoystick* GetJoystick() override { return slot.part; }
    const SFloat3* GetPosRudderAttach() override { return &posRudderAttach; }
    void SetPosRudderAttach(const SFloat3* value) override;

private:
    CSimRudderCrossbar* Sim() const;

    TDsgnChildSlot<CDsgnJoystick> slot;
    SFloat3 posRudderAttach;
};
