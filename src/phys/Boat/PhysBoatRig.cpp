// The boat's rig objects that integrate their own turn after the boat has moved.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysSpinnakerPole.h"

void CPhysBoat::IntegrateRig(const SSimStep* step) {
    if (SpinnakerPole) {
        SpinnakerPole->Integrate(step);
        if (SpinnakerPole->Spinnaker)
            SpinnakerPole->Spinnaker->Integrate(step);
    }
    if (Jib)
        Jib->Integrate(step);
    if (Gennaker)
        Gennaker->Integrate(step);
}
