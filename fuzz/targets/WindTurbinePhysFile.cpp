// Arbitrary bytes as a wind-turbine physics file read into the drive tree of a turbine with nacelle,
// hub and three blades: tables and direction must refuse bad input without a crash, and any table that
// loads must answer lookups.
#include "phys/WindTurbines/PhysWindTurbine.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"

#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "foundation/core/LibInit.h"
#include "support/MemoryKDQ.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CKDQFileReader> reader = FuzzMemoryKDQReader(data, size);
    if (!reader)
        return 0;
    auto* turbine = new CSimWindTurbine(nullptr, GUID{});
    CSimHub* hub = turbine->CreateNacelle(GUID{})->CreateHub(GUID{});
    for (int i = 0; i < 3; ++i) {
        auto* blade = new CSimBlade(nullptr, GUID{}, turbine->nacelle);
        hub->blades.Append(blade);
        hub->AddChild(blade);
    }
    auto* physics = new CPhysWindTurbine(turbine);
    int32_t error = 0;
    PhysWindTurbineRead(*reader, physics, &error);
    for (float x : {-1.0f, 0.0f, 7.5f, 1e30f})
        (void)PhysTableLookup(physics->nacelle->LookupVRotor, x);
    delete physics;
    delete turbine;
    return 0;
}
