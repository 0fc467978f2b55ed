// The foils that hang under a hull: the five keel kinds and the rudder with its blade. Each keel is a
// hydrofoil; the ones that move cut their mesh again when their place against the hull changes. The
// rudder carries no forces of its own: its blade is the foil.
#pragma once

#include "phys/Boat/PhysHydroFoil.h"

class CPhysHull;
class CSimCantingKeel;
class CSimDaggerboard;
class CSimFixedKeel;
class CSimLeeboard;
class CSimRudder;
class CSimRudderFoil;
class CSimSwingKeel;

// A foil whose mesh is cut again when it has moved against its clipping frame since the last cut.
class CPhysMovingKeel : public CPhysHydroFoil {
public:
    CPhysMovingKeel(CPhysHull* hull, CSimFrame* simKeel);
    CPhysMovingKeel(CSimPhysFrame* parent, CPhysBoat* boat, CSimFrame* simKeel);
    void BeginStep(const SSimStep* step) override;

    SDouble4x4 ClippedAt; // foil to clipping frame at the last check
};

class CPhysFixedKeel : public CPhysHydroFoil {
public:
    CPhysFixedKeel(CPhysHull* hull, CSimFixedKeel* simKeel);
};

class CPhysCantingKeel : public CPhysMovingKeel {
public:
    CPhysCantingKeel(CPhysHull* hull, CSimCantingKeel* simKeel);
};

class CPhysSwingKeel : public CPhysMovingKeel {
public:
    CPhysSwingKeel(CPhysHull* hull, CSimSwingKeel* simKeel);
};

class CPhysDaggerboard : public CPhysMovingKeel {
public:
    CPhysDaggerboard(CPhysHull* hull, CSimDaggerboard* simBoard);
};

class CPhysLeeboard : public CPhysMovingKeel {
public:
    CPhysLeeboard(CPhysHull* hull, CSimLeeboard* simBoard);
};

class CPhysRudderFoil : public CPhysMovingKeel {
public:
    CPhysRudderFoil(CSimPhysFrame* rudder, CPhysBoat* boat, CSimRudderFoil* simFoil);
};

// Turns with its simulated rudder; holds the blade's physics when the rudder has a blade.
class CPhysRudder : public CSimPhysFrame {
public:
    CPhysRudder(CSimRudder* simRudder, CPhysHull* hull);

    CSimRudder* SimRudder;
    CPhysRudderFoil* Foil = nullptr; // a child, owned through the tree
    CPhysBoat* Boat;
};
