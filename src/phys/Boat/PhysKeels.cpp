// Keels, boards and the rudder as foils under the hull.
#include "phys/Boat/PhysKeels.h"

#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysHull.h"

#include "SimObj/Parts/SimHull.h"
#include "SimObj/Steering/SimSteering.h"

#include "foundation/maths/Matrix.h"

CPhysMovingKeel::CPhysMovingKeel(CPhysHull* hull, CSimFrame* simKeel)
    : CPhysHydroFoil(hull, hull->Boat, simKeel), ClippedAt() {}

CPhysMovingKeel::CPhysMovingKeel(CSimPhysFrame* parent, CPhysBoat* boat, CSimFrame* simKeel)
    : CPhysHydroFoil(parent, boat, simKeel), ClippedAt() {}

// Compares the foil's pose in the clipping frame with the one at the last check, so a boat that
// carries both along causes no new cut by itself. SetHydroMesh cuts without setting ClippedAt, so
// the first check after it may cut once more. The step is not used, which lets RecutGeometry pass
// null.
void CPhysMovingKeel::BeginStep(const SSimStep*) {
    if (!ClipPlane.frame)
        return;
    SDouble4x4 now;
    MatrixMultiplyAffine_d4x4(*SimFoil->GetGlobalMatrix(), *ClipPlane.frame->GetGlobalMatrixInv(), now);
    // This saves more than work: a cut restarts a running foil through UpdateGeometry, and doing
    // so in each step would wipe out the previous positions that its speed is measured from.
    if (MatrixIsEqual_d4x4(now, ClippedAt))
        return;
    ClippedAt = now;
    ClipMesh();
}

// The count goes up even when BeginStep then finds no clipping frame or no change of pose.
void CPhysMovingKeel::RecutGeometry() {
    ++ControlRecuts;
    BeginStep(nullptr);
}

namespace {
// Runs the setter with old + change; true when the stored value moved.
template <typename Set>
bool KeelControlMoved(float& stored, float change, Set set) {
    // A copy is needed, as stored refers to the live setting that the setter changes. With a limit
    // of 1, a change of 0.3 at 0.9 stores 1 and returns true; a second one leaves 1 and returns
    // false, so no cut follows.
    const float before = stored;
    set(before + change);
    return stored != before;
}
} // namespace

// Not a moving keel, so no check runs at the start of a step: its mesh is cut only when it is set.
CPhysFixedKeel::CPhysFixedKeel(CPhysHull* hull, CSimFixedKeel* simKeel)
    : CPhysHydroFoil(hull, hull->Boat, simKeel) {}

CPhysCantingKeel::CPhysCantingKeel(CPhysHull* hull, CSimCantingKeel* simKeel)
    : CPhysMovingKeel(hull, simKeel), SimKeel(simKeel) {
    // The controller is given this keel and calls OnCantControl on it; the keel owns it and
    // deletes it in the destructor.
    Controller = PhysCreateRelController<CPhysCantingKeel, &CPhysCantingKeel::OnCantControl>(
        simKeel, this, kPhysControlInput, false);
}
CPhysCantingKeel::~CPhysCantingKeel() { delete Controller; }
void CPhysCantingKeel::OnCantControl(float change) {
    if (KeelControlMoved(SimKeel->rx.current, change, [this](float v) { SimKeel->SetRx(v); }))
        RecutGeometry();
}

CPhysSwingKeel::CPhysSwingKeel(CPhysHull* hull, CSimSwingKeel* simKeel)
    : CPhysMovingKeel(hull, simKeel), SimKeel(simKeel) {
    Controller = PhysCreateRelController<CPhysSwingKeel, &CPhysSwingKeel::OnSwingControl>(simKeel, this,
                                                                                          kPhysControlInput, false);
}
CPhysSwingKeel::~CPhysSwingKeel() { delete Controller; }
void CPhysSwingKeel::OnSwingControl(float change) {
    if (KeelControlMoved(SimKeel->ry.current, change, [this](float v) { SimKeel->SetRy(v); }))
        RecutGeometry();
}

CPhysDaggerboard::CPhysDaggerboard(CPhysHull* hull, CSimDaggerboard* simBoard)
    : CPhysMovingKeel(hull, simBoard), SimBoard(simBoard) {
    Controller = PhysCreateRelController<CPhysDaggerboard, &CPhysDaggerboard::OnBoardControl>(
        simBoard, this, kPhysControlInput, false);
}
CPhysDaggerboard::~CPhysDaggerboard() { delete Controller; }
// The setting here is the board's relative position, not an angle as for the canting and swing
// keels.
void CPhysDaggerboard::OnBoardControl(float change) {
    if (KeelControlMoved(SimBoard->posRel, change, [this](float v) { SimBoard->SetPosRel(v); }))
        RecutGeometry();
}

CPhysLeeboard::CPhysLeeboard(CPhysHull* hull, CSimLeeboard* simBoard)
    : CPhysMovingKeel(hull, simBoard), SimBoard(simBoard) {
    Controller = PhysCreateRelController<CPhysLeeboard, &CPhysLeeboard::OnBoardControl>(simBoard, this,
                                                                                        kPhysControlInput, false);
    // A second controller on the same simulated board, so extension and angle change
    // independently; either one can ask for a new cut.
    SwingController = PhysCreateRelController<CPhysLeeboard, &CPhysLeeboard::OnSwingControl>(
        simBoard, this, kPhysControlInput, false);
}
CPhysLeeboard::~CPhysLeeboard() {
    delete Controller;
    delete SwingController;
}
void CPhysLeeboard::OnBoardControl(float change) {
    if (KeelControlMoved(SimBoard->posRel, change, [this](float v) { SimBoard->SetPosRel(v); }))
        RecutGeometry();
}
void CPhysLeeboard::OnSwingControl(float change) {
    if (KeelControlMoved(SimBoard->ry.current, change, [this](float v) { SimBoard->SetRy(v); }))
        RecutGeometry();
}

CPhysRudderFoil::CPhysRudderFoil(CSimPhysFrame* rudder, CPhysBoat* boat, CSimRudderFoil* simFoil)
    : CPhysMovingKeel(rudder, boat, simFoil), SimBlade(simFoil) {
    Controller = PhysCreateRelController<CPhysRudderFoil, &CPhysRudderFoil::OnBladeControl>(
        simFoil, this, kPhysControlInput, false);
}
CPhysRudderFoil::~CPhysRudderFoil() { delete Controller; }
// Sets the angle without RecutGeometry, so ControlRecuts does not count blade moves. The inherited
// BeginStep still compares poses when a clipping frame is set.
void CPhysRudderFoil::OnBladeControl(float change) { SimBlade->SetRy(SimBlade->ry.current + change); }

CPhysRudder::CPhysRudder(CSimRudder* simRudder, CPhysHull* hull)
    : CSimPhysFrame(simRudder, hull, 0), SimRudder(simRudder), Boat(hull->Boat) {
    // Foil stays null for a rudder without a blade, so users of it must check. The blade gets this
    // rudder as its parent and turns with it.
    if (simRudder->foil)
        Foil = new CPhysRudderFoil(this, Boat, simRudder->foil);
}
