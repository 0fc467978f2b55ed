// Exports: the simulated scenery and the scenery file header.
#include "korvanel/SimScenery.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SceneryFileHeader.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/Object.h"

#include <new>

namespace {

// Handles are the objects' CObject addresses, as KvInterfaceOf expects.
template <class Handle>
Handle* ToHandle(CObject* object) {
    return reinterpret_cast<Handle*>(object);
}

} // namespace

KvSimScenery* SimSceneryCreate(KvSimManager* manager) {
    auto* simManager = HandleObjectOf<CSimManager>(manager);
    if (manager && !simManager)
        return nullptr;
    // The scenery's own parts (its tile) may find the heap empty too: null, not an exception, for a C host.
    try {
        return ToHandle<KvSimScenery>(ObjectCreate<CSimScenery>(simManager));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KvSceneryFileHeader* SimSceneryFileHeaderCreate(void) {
    return ToHandle<KvSceneryFileHeader>(ObjectCreate<CSceneryFileHeader>());
}

void SimSceneryLoadFileHeader(const StrW* fileName, bool refuseText, KvSceneryFileHeader* header, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    CSceneryFileHeader* target = HandleObjectOf<CSceneryFileHeader>(header);
    if (AnyNull(fileName, target)) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimSceneryLoadFileHeader(*fileName, refuseText, target, error);
}
