// Arbitrary bytes as a boat physics file read into a fixed physics tree: every section of the layout
// must refuse bad input without a crash, and a tree left half-filled must still be deletable.
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatFile.h"

#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"
#include "support/MemoryKDQ.h"

namespace {

// Hull with a fixed keel and a rudder with its blade, mast with bracket, boom, mainsail, pole and
// spinnaker, jib, gennaker pole and gennaker, the seven sheets, traveler, anchor, screw unit and an
// empty crew group.
CSimBoat* PhysBoatFuzzSimBoat() {
    auto* sim = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimHull* hull = sim->CreateHull(GUID{});
    hull->CreateFixedKeel(GUID{});
    hull->CreateRudder(GUID{})->CreateRudderFoil(GUID{});
    CSimMast* mast = sim->CreateMast(GUID{});
    mast->CreateBoomBracket(GUID{}, GUID{})->CreateMainsail(GUID{});
    mast->CreateSpinnakerPole(GUID{}, GUID{})->CreateSpinnaker(GUID{});
    sim->CreateJib(GUID{});
    sim->CreateGennakerPole(GUID{});
    sim->CreateGennaker(GUID{});
    sim->CreateForeSheetP(GUID{});
    sim->CreateForeSheetS(GUID{});
    sim->CreateGennakerSheetP(GUID{});
    sim->CreateGennakerSheetS(GUID{});
    sim->CreateMainSheet(GUID{});
    sim->CreateSpinnakerSheetP(GUID{});
    sim->CreateSpinnakerSheetS(GUID{});
    sim->CreateTraveler(GUID{});
    sim->CreateAnchor(GUID{});
    sim->CreateSimpleScrewUnit(GUID{});
    sim->crew->CreateGroup();
    return sim;
}

CSimBoat* gPhysBoatFuzzSim = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    gPhysBoatFuzzSim = PhysBoatFuzzSimBoat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CKDQFileReader> reader = FuzzMemoryKDQReader(data, size);
    if (!reader)
        return 0;
    // A fresh tree per input: the reader appends point masses.
    auto* physics = new CPhysBoat(gPhysBoatFuzzSim);
    int32_t error = 0;
    PhysBoatRead(*reader, physics, &error);
    delete physics;
    return 0;
}
