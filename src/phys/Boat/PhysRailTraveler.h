// The rail and the traveler on the user's controls: each change slides the sim part, which clamps
// its position. Neither weighs anything of its own.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

class CControllerRel;
class CSimRail;
class CSimTraveler;

class CPhysRail : public CSimPhysFrame {
public:
    CPhysRail(CSimPhysFrame* parent, CSimRail* simRail);
    ~CPhysRail() override;
    void OnSlideControl(float change);

    CSimRail* SimRail;
    CControllerRel* Controller = nullptr;
};

// The control is inverted: pushing it moves the car towards 0.
class CPhysTraveler : public CSimPhysFrame {
public:
    CPhysTraveler(CSimPhysFrame* parent, CSimTraveler* simTraveler);
    ~CPhysTraveler() override;
    void OnCarControl(float change);

    CControllerRel* Controller = nullptr;
    CSimTraveler* SimTraveler;
};
