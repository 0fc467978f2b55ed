// CDsgnSelfTackingJibCar: the car of a self-tacking jib. Unlike other parts it has no simulated twin
// until it is given its mesh file; the simulated car is rebuilt whenever that name changes.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

class CSimBoat;

class CDsgnSelfTackingJibCar : public TDsgnFrameFace<IDsgnSelfTackingJibCar> {
public:
    // parent: the boat, whose simulated boat builds the simulated car.
    CDsgnSelfTackingJibCar(CDsgnFrame* parent, CSimBoat* simBoat, const GUID& guid)
        : TDsgnFrameFace(parent, nullptr, guid), simBoat(simBoat) {}

    const StrW* GetFileName() override { return &fileName; }
    float GetMaxJibRz() override { return maxJibRz; }
    // The same name does nothing (error untouched besides being set to 0). Otherwise the simulated car
    // is dropped and, for a name, built anew; a mesh that cannot be loaded leaves the error, no
    // simulated car and an empty name. Marks the document modified.
    void SetFileName(const StrW* name, int32_t* error) override;
    void SetMaxJibRz(float value) override;

private:
    void DropSimCar();

    CSimBoat* simBoat; // not owned; null for a boat without one
    StrW fileName;
    float maxJibRz = 0.17453292f; // radians; 10 degrees
};
