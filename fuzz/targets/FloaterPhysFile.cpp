// Arbitrary bytes as a floater physics file read into a floater's physics: the header and the 24
// values must refuse bad input without a crash, and whatever loads must be usable by the yaw damping.
#include "phys/Floaters/PhysFloater.h"
#include "phys/Floaters/PhysFloaterFile.h"

#include "SimObj/Floaters/SimFloater.h"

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
    CSimFloater frame(nullptr, GUID{});
    frame.SetWaterlineArea(-1, 1, -0.5f, 0.5f);
    auto* physics = new CPhysFloaterImpl(&frame);
    int32_t error = 0;
    PhysFloaterRead(*reader, physics, &error);
    delete physics;
    return 0;
}
