// Arbitrary bytes as a whole boat file read from memory into a boat with every real section step:
// the container and each part section must refuse bad input without a crash, hang or overread, and
// the boat must delete cleanly with whatever the load left on it. Links resolve against a folder
// that holds no files, so every mesh, wave, texture and figure load fails as a missing file does.
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileHeader.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileKind.h"
#include "support/MemoryKDQ.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX))
        return 0;
    std::unique_ptr<CKDQFileReader> reader = FuzzMemoryKDQReader(data, size);
    if (!reader)
        return 0;
    auto* boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    int32_t error = 0;
    if (KDQReadFileKind(*reader, kKDQFileHeaderName, kBoatFileKind, kBoatFileVersion, kBoatFileVersion, nullptr,
                        &error))
        SimBoatReadBody(reader.get(), boat, &error);
    reader.reset();
    delete boat;
    return 0;
}
