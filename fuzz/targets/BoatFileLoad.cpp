// Arbitrary bytes as a whole boat file read from memory into a boat with every real section step:
// the container and each part section must refuse bad input without a crash, hang or overread, and
// the boat must delete cleanly with whatever the load left on it. Links resolve against a scratch
// folder that holds only the figure files the seeds name, so that a load goes on past the crew and
// the jib car; every mesh, wave and texture load fails as a missing file does.
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileHeader.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileKind.h"
#include "modelio/FrameTreeFile.h"
#include "support/MemoryKDQ.h"
#include "support/ScratchFile.h"

#include <filesystem>

namespace {

// A one-frame figure whose root is the "Hips" a crew member needs, under the names the seeds use.
const StrW& BoatLoadFuzzFolder() {
    static const StrW folder = [] {
        const std::filesystem::path dir = FuzzScratchPath("kvfuzz-boatload-", "");
        std::filesystem::create_directories(dir);
        CSimFrame figure(GUID{}, nullptr, 0);
        const StrW hips(u"Hips");
        figure.SetName(&hips);
        int32_t error = 0;
        for (const char* name : {"sailor.mvobj", "car.mvobj"})
            SimFrameSaveMVOBJ(&figure, FuzzWide((dir / name).string()), false, &error);
        return FuzzWide(dir.string() + "/");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    BoatLoadFuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX))
        return 0;
    std::unique_ptr<CKDQFileReader> reader = FuzzMemoryKDQReader(data, size, &BoatLoadFuzzFolder());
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
