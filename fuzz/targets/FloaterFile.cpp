// Arbitrary bytes as a floater file read into a floater, in every anchor mode: the header, the frame
// values, the anchor line, meshes and spheres must refuse bad input without a crash, and the floater
// must delete cleanly with whatever the load left on it.
#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Floaters/SimFloaterFile.h"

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
    auto* floater = new CSimFloater(nullptr, GUID{});
    int32_t error = 0;
    SimFloaterRead(*reader, floater, int32_t(size % 3), &error);
    floater->StepUpdate(nullptr);
    delete floater;
    return 0;
}
