// Keels, boards and the rudder as foils under the hull.
#include "phys/Boat/PhysKeels.h"

#include "phys/Boat/PhysHull.h"

#include "SimObj/Parts/SimHull.h"

#include "foundation/maths/Matrix.h"

CPhysMovingKeel::CPhysMovingKeel(CPhysHull* hull, CSimFrame* simKeel)
    : CPhysHydroFoil(hull, hull->Boat, simKeel), ClippedAt() {}

CPhysMovingKeel::CPhysMovingKeel(CSimPhysFrame* parent, CPhysBoat* boat, CSimFrame* simKeel)
    : CPhysHydroFoil(parent, boat, simKeel), ClippedAt() {}

void CPhysMovingKeel::BeginStep(const SSimStep*) {
    if (!ClipPlane.frame)
        return;
    SDouble4x4 now;
    MatrixMultiplyAffine_d4x4(*SimFoil->GetGlobalMatrix(), *ClipPlane.frame->GetGlobalMatrixInv(), now);
    if (MatrixIsEqual_d4x4(now, ClippedAt))
        return;
    ClippedAt = now;
    ClipMesh();
}

CPhysFixedKeel::CPhysFixedKeel(CPhysHull* hull, CSimFixedKeel* simKeel)
    : CPhysHydroFoil(hull, hull->Boat, simKeel) {}
CPhysCantingKeel::CPhysCantingKeel(CPhysHull* hull, CSimCantingKeel* simKeel) : CPhysMovingKeel(hull, simKeel) {}
CPhysSwingKeel::CPhysSwingKeel(CPhysHull* hull, CSimSwingKeel* simKeel) : CPhysMovingKeel(hull, simKeel) {}
CPhysDaggerboard::CPhysDaggerboard(CPhysHull* hull, CSimDaggerboard* simBoard) : CPhysMovingKeel(hull, simBoard) {}
CPhysLeeboard::CPhysLeeboard(CPhysHull* hull, CSimLeeboard* simBoard) : CPhysMovingKeel(hull, simBoard) {}
CPhysRudderFoil::CPhysRudderFoil(CSimPhysFrame* rudder, CPhysBoat* boat, CSimRudderFoil* simFoil)
    : CPhysMovingKeel(rudder, boat, simFoil) {}

CPhysRudder::CPhysRudder(CSimRudder* simRudder, CPhysHull* hull)
    : CSimPhysFrame(simRudder, hull, 0), SimRudder(simRudder), Boat(hull->Boat) {
    if (simRudder->foil)
        Foil = new CPhysRudderFoil(this, Boat, simRudder->foil);
}
