// Arbitrary bytes as a boat design file, loaded from memory into a new boat: the header, the boat's
// values and every part block must refuse bad input without a crash, and the boat must delete cleanly
// with whatever the load left on it. Mesh links resolve against a folder that holds no files.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"

#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"

// fontconfig keeps blocks of its configuration unreachable for the process's life.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    // The boat's sail labels load fontconfig's configuration once, before any input runs, so that
    // the per-input leak check does not count it.
    delete new CDsgnBoat(nullptr, StrW());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX))
        return 0;
    int32_t error = 0;
    auto* stream = new CMemoryStream();
    stream->Write(data, int32_t(size), &error);
    stream->Seek(0, 0, &error);
    auto* boat = new CDsgnBoat(nullptr, StrW());
    DsgnBoatLoadStream(stream, StrW(u"/nonexistent-kvfuzz/"), false, boat, &error);
    delete boat;
    return 0;
}
