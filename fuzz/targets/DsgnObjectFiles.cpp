// Arbitrary bytes as a floater design file and as a wind-turbine design file, each read into a new
// design and as a header alone: the header, the values, meshes, spheres, the calculation mesh and
// the nacelle, hub and blade blocks must refuse bad input without a crash or an escaping exception,
// and the designs must delete cleanly with whatever the load left on them. Links resolve against a
// folder that holds no files.
#include "SimDsgn/Floater/DsgnFloater.h"
#include "SimDsgn/Floater/DsgnFloaterFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbineFile.h"

#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"

namespace {

CStream* FuzzDsgnStream(const uint8_t* data, size_t size) {
    auto* stream = new CMemoryStream();
    int32_t error = 0;
    if (size > 0)
        stream->Write(data, int32_t(size), &error);
    stream->Seek(0, 0, &error);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX))
        return 0;
    const StrW folder(u"/nonexistent-kvfuzz/");
    int32_t error = 0;
    auto* floater = new CDsgnFloater(nullptr);
    DsgnFloaterLoadStream(FuzzDsgnStream(data, size), folder, false, floater, &error);
    delete floater;
    auto* turbine = new CDsgnWindTurbine(nullptr);
    DsgnWindTurbineLoadStream(FuzzDsgnStream(data, size), folder, false, turbine, &error);
    delete turbine;
    CDsgnFloaterFileHeader floaterHeader;
    DsgnFloaterLoadFileHeaderStream(FuzzDsgnStream(data, size), folder, false, &floaterHeader, &error);
    CDsgnWindTurbineFileHeader turbineHeader;
    DsgnWindTurbineLoadFileHeaderStream(FuzzDsgnStream(data, size), folder, false, &turbineHeader, &error);
    return 0;
}
