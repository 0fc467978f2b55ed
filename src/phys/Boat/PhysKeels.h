// The foils that hang under a hull: the five keel kinds and the rudder with its blade. Each keel is a
// hydrofoil; the ones that move cut their mesh again when their place against the hull changes. The
// rudder carries no forces of its own: its blade is the foil.
#pragma once

#include "phys/Boat/PhysHydroFoil.h"

class CControllerRel;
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
    // After a control has moved the foil: its immersed geometry is cut again at once.
    void RecutGeometry();

    SDouble4x4 ClippedAt; // foil to clipping frame at the last check
    int32_t ControlRecuts = 0; // moves by the controls that asked for a new cut
};

// The user's controls of the moving foils: a change is added to the sim part's setting, which
// clamps it; only a setting that really changed cuts the keel's geometry again.
inline constexpr float kPhysControlInput = 0.7f;

class CPhysFixedKeel : public CPhysHydroFoil {
public:
    CPhysFixedKeel(CPhysHull* hull, CSimFixedKeel* simKeel);
};

class CPhysCantingKeel : public CPhysMovingKeel {
public:
    CPhysCantingKeel(CPhysHull* hull, CSimCantingKeel* simKeel);
    ~CPhysCantingKeel() override;
    void OnCantControl(float change);

    CSimCantingKeel* SimKeel;
    CControllerRel* Controller = nullptr;
};

class CPhysSwingKeel : public CPhysMovingKeel {
public:
    CPhysSwingKeel(CPhysHull* hull, CSimSwingKeel* simKeel);
    ~CPhysSwingKeel() override;
    void OnSwingControl(float change);

    CSimSwingKeel* SimKeel;
    CControllerRel* Controller = nullptr;
};

class CPhysDaggerboard : public CPhysMovingKeel {
public:
    CPhysDaggerboard(CPhysHull* hull, CSimDaggerboard* simBoard);
    ~CPhysDaggerboard() override;
    void OnBoardControl(float change);

    CSimDaggerboard* SimBoard;
    CControllerRel* Controller = nullptr;
};

class CPhysLeeboard : public CPhysMovingKeel {
public:
    CPhysLeeboard(CPhysHull* hull, CSimLeeboard* simBoard);
    ~CPhysLeeboard() override;
    void OnBoardControl(float change); // the board's extension
    void OnSwingControl(float change); // its angle

    CSimLeeboard* SimBoard;
    CControllerRel* Controller = nullptr;
    CControllerRel* SwingController = nullptr;
};

// The blade turns about y on its own control; the move needs no new cut.
class CPhysRudderFoil : public CPhysMovingKeel {
public:
    CPhysRudderFoil(CSimPhysFrame* rudder, CPhysBoat* boat, CSimRudderFoil* simFoil);
    ~CPhysRudderFoil() override;
    void OnBladeControl(float change);

    CSimRudderFoil* SimBlade;
    CControllerRel* Controller = nullptr;
};

// Turns with its simulated rudder; holds the blade's physics when the rudder has a blade.
class CPhysRudder : public CSimPhysFrame {
public:
    CPhysRudder(CSimRudder* simRudder, CPhysHull* hull);

    CSimRudder* SimRudder;
    CPhysRudderFoil* Foil = nullptr; // a child, owned through the tree
    CPhysBoat* Boat;
};
