// The steering parts: the rudder with its blade and tiller extension, the crossbar that joins the
// tillers of two hulls, the wheel and the masthead vane.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"

#include "Sim/Frame/SimFrame.h"

class CSimBoat;

// The tiller extension: it turns towards the helmsman's hands (the first member of the crew's first
// group) when his figure has both hand bones; until then it keeps its set matrix.
class CSimJoystick : public CSimFrame {
public:
    CSimJoystick(CSimManager* manager, const GUID& guid, CSimBoat* boat = nullptr, CSimFrame* owner = nullptr)
        : CSimFrame(guid, manager, 0), boat(boat), owner(owner) {}
    // Turns the x axis at the hand on the helmsman's side, or between both hands near the centre line.
    void ApplyRotation(SDouble4x4& m) override;

    CSimBoat* boat;   // not owned
    CSimFrame* owner; // the rudder or crossbar that made it
};

// The blade: it kicks up about its own y axis; no rest angle.
class CSimRudderFoil : public CSimFrame {
public:
    CSimRudderFoil(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}
    void ApplyRotation(SDouble4x4& m) override;
    void SetRy(float value) { ry.SetCurrent(this, value); }
    void SetRyMax(float value) { ry.SetMax(this, value); }
    void SetRyMin(float value) { ry.SetMin(this, value); }

    SSimAngleLimits ry;
};

class CSimRudder : public CSimFrame {
public:
    CSimRudder(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    void ApplyRotation(SDouble4x4& m) override;
    // A changed angle marks the tiller extension and the crossbar with its extension dirty too.
    void SetRz(float value);
    void SetRz0(float value) { rz.SetRest(value); }
    void SetRzMax(float value) { rz.SetMax(this, value); }
    void SetRzMin(float value) { rz.SetMin(this, value); }
    CSimRudderFoil* CreateRudderFoil(const GUID& guid);
    CSimJoystick* CreateJoystick(const GUID& guid);

    CSimBoat* boat;
    SSimAngleLimits rz;
    CSimRudderFoil* foil = nullptr;   // child once created
    CSimJoystick* joystick = nullptr; // child once created
};

class CSimWheel : public CSimFrame {
public:
    CSimWheel(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) { rx.hasRest = true; }
    void ApplyRotation(SDouble4x4& m) override;
    void SetRx(float value) { rx.SetCurrent(this, value); }
    void SetRx0(float value) { rx.SetRest(value); }
    void SetRxMax(float value) { rx.SetMax(this, value); }
    void SetRxMin(float value) { rx.SetMin(this, value); }

    SSimAngleLimits rx;
};

// The bar between the tillers of the first rudders of hulls 0 and 1: its matrix joins their attach
// points whatever the rudder angles. On a boat of one hull it keeps its own matrix.
class CSimRudderCrossbar : public CSimFrame {
public:
    CSimRudderCrossbar(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    void ApplyRotation(SDouble4x4& m) override;
    CSimJoystick* CreateJoystick(const GUID& guid);
    void SetPosRudderAttach(const SFloat3& value);

    CSimBoat* boat;
    CSimJoystick* joystick = nullptr;
    SFloat3 posRudderAttach = {0, 0, 0}; // rudder coordinates
};

class CSimVane : public CSimFrame {
public:
    CSimVane(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {}
    void ApplyRotation(SDouble4x4& m) override;
    // Reduced into -pi..pi.
    void SetRz(float value);

    float rz = 0; // radians
};
