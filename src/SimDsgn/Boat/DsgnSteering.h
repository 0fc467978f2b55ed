// The steering design parts: the rudder with its blade and tiller extension, the crossbar that
// couples the rudders, the tiller extension itself and the wheel.
#pragma once

#include "SimDsgn/Boat/DsgnHydroFoil.h"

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

// The tiller extension's slot of a rudder or of the crossbar, on both sides.
struct SDsgnJoystickSlot {
    // A joystick already there stays a child of the owner on both sides.
    CDsgnJoystick* Create(CDsgnFrame* owner, CSimJoystick* (*simCreate)(CSimFrame*, const GUID&), const KvGUID* guid);
    // Without one nothing happens; simJoystick is the owner's twin reference, cleared with it.
    void Delete(CDsgnFrame* owner, CSimJoystick*& simJoystick);

    CDsgnJoystick* joystick = nullptr;
};

class CDsgnRudder final : public TDsgnFrameFace<IDsgnRudder> {
public:
    CDsgnRudder(CDsgnFrame* parent, CSimRudder* sim, const GUID& guid);
    CDsgnJoystick* CreateJoystick(const KvGUID* guid) override;
    CDsgnRudderFoil* CreateRudderFoil(const KvGUID* guid) override;
    void DeleteJoystick() override;
    void DeleteRudderFoil() override;
    CDsgnJoystick* GetJoystick() override { return slot.joystick; }
    CDsgnRudderFoil* GetRudderFoil() override { return foil; }
    float GetRz0() override { return rz0; }
    float GetRzMax() override { return rzMax; }
    float GetRzMin() override { return rzMin; }
    void SetRz0(float value) override;
    void SetRzMax(float value) override;
    void SetRzMin(float value) override;

private:
    CSimRudder* Sim() const;

    SDsgnJoystickSlot slot;
    CDsgnRudderFoil* foil = nullptr;
    float rz0, rzMax, rzMin; // radians, as given
};

class CDsgnRudderCrossbar final : public TDsgnFrameFace<IDsgnRudderCrossbar> {
public:
    CDsgnRudderCrossbar(CDsgnFrame* parent, CSimRudderCrossbar* sim, const GUID& guid);
    CDsgnJoystick* CreateJoystick(const KvGUID* guid) override;
    void DeleteJoystick() override;
    CDsgnJoystick* GetJoystick() override { return slot.joystick; }
    const SFloat3* GetPosRudderAttach() override { return &posRudderAttach; }
    void SetPosRudderAttach(const SFloat3* value) override;

private:
    CSimRudderCrossbar* Sim() const;

    SDsgnJoystickSlot slot;
    SFloat3 posRudderAttach;
};
