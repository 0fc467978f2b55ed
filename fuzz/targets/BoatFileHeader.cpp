// Arbitrary bytes as a boat file whose header block is read; a header that reads is written back
// and must read again with the same names, crew and race class.
#include "SimObj/BoatFile/BoatFileHeader.h"

#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileWriter.h"
#include "support/ScratchFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchPath("kvfuzz-boat-", ".mvshp"),
                             copyPath = FuzzScratchPath("kvfuzz-boat-", "-copy.mvshp");
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    CBoatFileHeader header;
    int32_t error = 0;
    SimBoatLoadFileHeader(FuzzWide(path), false, &header, &error);
    if (error != 0)
        return 0;
    {
        const StrW copy = FuzzWide(copyPath);
        CKDQFileWriter writer(&copy, 0, nullptr, 0, &error);
        const StrW kind(kBoatFileKind);
        if (error != 0 || !writer.WriteStr(u"FileHeader", &kind, &error) ||
            !writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error))
            return 0;
        SimBoatWriteHeader(&writer, &header, &error);
        if (error != 0 || !writer.Finish(&error))
            return 0;
    }
    CBoatFileHeader again;
    SimBoatLoadFileHeader(FuzzWide(copyPath), true, &again, &error);
    if (error != 0 || again.GetNameCount() != header.GetNameCount() ||
        again.crewMasses.count != header.crewMasses.count || again.RaceClass != header.RaceClass ||
        again.ShipType != header.ShipType)
        __builtin_trap(); // what the writer wrote must read back
    std::remove(copyPath.c_str());
    return 0;
}
