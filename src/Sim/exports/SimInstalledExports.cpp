// Exports: the installed boats and sceneries and the GUID-to-file look-ups.
#include "korvanel/SimObj.h"

#include "Sim/Installed/Zor5InstalledBoats.h"
#include "Sim/Installed/Zor5InstalledSceneries.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

namespace {

// Handles are the objects' CObject addresses, as KvInterfaceOf expects.
template <class Handle, class List>
Handle* CreateList() {
    return ExportGuarded(nullptr, static_cast<Handle*>(nullptr),
                         [] { return reinterpret_cast<Handle*>(static_cast<CObject*>(ObjectCreate<List>())); });
}

using LookUp = void (*)(const GUID&, StrW*, int32_t*);

void GUIDToFileName(LookUp lookUp, const KvGUID* guid, StrW* fileName, int32_t* error) {
    ExportGuardedVoid(error, [&] {
        int32_t ignored;
        int32_t* code = error ? error : &ignored;
        // The look-up replaces the record's characters on the library heap: a record the host built
        // over its own text is refused rather than freed.
        if (!guid || !StrWIsLibraryRecord(fileName))
            *code = kErrorInvalidParameter;
        else
            lookUp(*guid, fileName, code);
    });
}

} // namespace

KvZor5InstalledBoats* Zor5InstalledBoatsCreate(void) {
    return CreateList<KvZor5InstalledBoats, CZor5InstalledBoats>();
}

KvZor5InstalledSceneries* Zor5InstalledSceneriesCreate(void) {
    return CreateList<KvZor5InstalledSceneries, CZor5InstalledSceneries>();
}

void SimBoatGUIDToFileName(const KvGUID* guid, StrW* fileName, int32_t* error) {
    GUIDToFileName(&SimBoatGUIDToFileName, guid, fileName, error);
}

void SimSceneryGUIDToFileName(const KvGUID* guid, StrW* fileName, int32_t* error) {
    GUIDToFileName(&SimSceneryGUIDToFileName, guid, fileName, error);
}
