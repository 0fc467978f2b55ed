// CDsgnSelfTackingJibCar: the car of a self-tacking jib. Unlike other parts it has no simulated twin
// until it is given its mesh file; the simulated car is rebuilt whenever that name changes.
#pragma once

#include "SimDsgn/Frame/DsgnFrame.h"

class CSimBoat;

class CDsgnSelfTackingJibCar : public CDsgnFrame {
public:
    // parent: the boat, whose simulated boat builds the simulated car.
    CDsgnSelfTackingJibCar(CDsgnFrame* parent, CSimBoat* simBoat, const GUID& guid)
        : CDsgnFrame(parent, nullptr, guid), simBoat(simBoat) {}

    virtual const StrW* GetFileName() { return &fileName; }
    virtual float GetMaxJibRz() { return maxJibRz; }
    // The same name does nothing (error untouched besides being set to 0). Otherwise the simulated car
    // is dropped and, for a name, built anew; a mesh that cannot be loaded leaves the error, no
    // simulated car and an empty name. Marks the document modified.
    virtual void SetFileName(const StrW* name, int32_t* error);
    virtual void SetMaxJibRz(float value);

private:
    void DropSimCar();

    CSimBoat* simBoat; // not owned; null for a boat without one
    StrW fileName;
    float maxJibRz = 0.17453292f; // radians; 10 degrees
};
