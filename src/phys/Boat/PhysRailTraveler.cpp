/*
 * Binds a relative control to the rail and another to the traveler; each callback adds its change
 * to the sim part's present position, so the position lives in the sim part alone.
 */
#include "phys/Boat/PhysRailTraveler.h"

#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysKeels.h"

#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Ropes/SimTraveler.h"

CPhysRail::CPhysRail(CSimPhysFrame* parent, CSimRail* simRail) : CSimPhysFrame(simRail, parent, 0), SimRail(simRail) {
    Controller = PhysCreateRelController<CPhysRail, &CPhysRail::OnSlideControl>(simRail, this, kPhysControlInput,
                                                                                false);
}

CPhysRail::~CPhysRail() { delete Controller; }

void CPhysRail::OnSlideControl(float change) { SimRail->SetPosRel(SimRail->posRel + change); }

CPhysTraveler::CPhysTraveler(CSimPhysFrame* parent, CSimTraveler* simTraveler)
    : CSimPhysFrame(simTraveler, parent, 0), SimTraveler(simTraveler) {
    // The last argument differs from the rail's and is what inverts the control. OnCarControl
    // therefore adds the change as it arrives; negating it there would undo the inversion.
    Controller = PhysCreateRelController<CPhysTraveler, &CPhysTraveler::OnCarControl>(simTraveler, this,
                                                                                     kPhysControlInput, true);
}

CPhysTraveler::~CPhysTraveler() { delete Controller; }

void CPhysTraveler::OnCarControl(float change) { SimTraveler->SetPos(SimTraveler->pos + change); }
