// The boat's rig objects that integrate their own turn after the boat has moved.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysSail.h"

void CPhysBoat::IntegrateRig(const SSimStep* step) {
    if (Jib)
        Jib->Integrate(step);
}
