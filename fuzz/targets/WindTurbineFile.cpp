// Arbitrary bytes as a wind-turbine file read into a turbine: the header, the frame tree, meshes,
// spheres, blades and tip sounds must refuse bad input without a crash or an escaping exception, and
// the turbine must delete cleanly with whatever the load left on it.
#include "SimObj/WindTurbines/SimWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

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
    int32_t error = 0;
    SimWindTurbineRead(*reader, turbine, &error);
    delete turbine;
    return 0;
}
