// Arbitrary bytes as a boat file loaded into a boat, with every part section answered by a fake
// step that reads one value: the container, its shared records and the gates must refuse bad input
// without a crash, and the boat must delete cleanly with whatever the load left on it.
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"
#include "korvanel/KDQFile.hpp"
#include "support/ScratchFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    for (int32_t i = 0; i < kBoatFileSectionCount; ++i)
        BoatFileSectionSteps()[i].read = [](IKDQFileReader* reader, CSimBoat*, int32_t, int32_t* error) {
            int32_t value;
            reader->ReadInt32(u"Fake", &value, error);
        };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("kvfuzz-boatfile-", ".mvshp");
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    auto* boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    int32_t error = 0;
    SimBoatLoad(FuzzWide(path), boat, &error);
    delete boat;
    return 0;
}
