// Arbitrary bytes as a scenery file whose header block is read; a header that reads is written back
// and must read again with the same start positions.
#include "Sim/Scenery/SceneryFileHeader.h"

#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileWriter.h"
#include "support/ScratchFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("kvfuzz-scenery-", ".scn"),
                             copyPath = FuzzScratchPath("kvfuzz-scenery-", "-copy.scn");
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    CSceneryFileHeader header;
    int32_t error = 0;
    SimSceneryLoadFileHeader(FuzzWide(path), false, &header, &error);
    if (error != 0)
        return 0;
    {
        const StrW copy = FuzzWide(copyPath);
        CKDQFileWriter writer(&copy, 0, nullptr, 0, &error);
        const StrW kind(kSceneryFileKind);
        if (error != 0 || !writer.WriteStr(u"FileHeader", &kind, &error) ||
            !writer.WriteVersion(u"FileVersion", kSceneryFileVersion, &error))
            return 0;
        SceneryFileHeaderWrite(&writer, &header, &error);
        if (error != 0 || !writer.Finish(&error))
            return 0;
    }
    CSceneryFileHeader again;
    SimSceneryLoadFileHeader(FuzzWide(copyPath), true, &again, &error);
    if (error != 0 || again.GetBoatStartPositionCount() != header.GetBoatStartPositionCount() ||
        !again.Name.Equals(header.Name))
        __builtin_trap(); // what the writer wrote must read back
    std::remove(copyPath.c_str());
    return 0;
}
