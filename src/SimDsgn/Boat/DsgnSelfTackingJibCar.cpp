// The self-tacking jib car: its mesh file builds the simulated car.
#include "SimDsgn/Boat/DsgnSelfTackingJibCar.h"

#include "SimObj/SimBoat.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

// Keeps a simulated car in step with the mesh file name. SetFileName drops the old car before
// asking the simulated boat for a new one, and SetMaxJibRz writes through to the car when there is
// one. The angle is also kept here, so a car built later starts with it.
void CDsgnSelfTackingJibCar::DropSimCar() {
    if (simBoat && simBoat->selfTackingJibCar) {
        CSimSelfTackingJibCar* car = simBoat->selfTackingJibCar;
        simBoat->RemoveChild(car);
        simBoat->selfTackingJibCar = nullptr;
        delete car;
    }
    // Both are cleared so that neither can lead to the deleted car.
    simFrame = nullptr;
    mass.frame = nullptr;
}

void CDsgnSelfTackingJibCar::SetFileName(const StrW* name, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!name) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (*name == fileName)
        return;
    fileName = *name;
    DropSimCar();
    if (fileName.length > 0 && simBoat) {
        CSimSelfTackingJibCar* car = simBoat->CreateSelfTackingJibCar(guid, fileName, error);
        if (*error != 0) {
            // A car may come back even with an error. The name is emptied below, so giving the
            // same name again tries anew instead of matching the early return.
            if (car) {
                simBoat->RemoveChild(car);
                simBoat->selfTackingJibCar = nullptr;
                delete car;
            }
            fileName = StrW();
        } else if (car) {
            SetSimFrame(car, true);
            car->jibAngleMax = maxJibRz;
        }
    }
    Modified();
}

void CDsgnSelfTackingJibCar::SetMaxJibRz(float value) {
    if (!DsgnFinite(value))
        return;
    maxJibRz = value;
    if (simFrame)
        static_cast<CSimSelfTackingJibCar*>(simFrame)->jibAngleMax = value;
    Modified();
}
