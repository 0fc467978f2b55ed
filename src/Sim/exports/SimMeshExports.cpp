// Exports: mesh visuals.
#include "korvanel/SimMesh.h"

#include "Sim/Mesh/SimMeshVisual.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/Object.h"

// Builds a mesh visual from a file for a host. Bad arguments end in an error code and null;
// otherwise the code starts at 0 and the constructor gets the slot to report in.
KvSimMeshVisual* SimMeshVisualCreate(KvSimManager* manager, const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName) || IsOtherKind<CSimManager>(manager)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    *error = 0;
    auto* simManager = HandleObjectOf<CSimManager>(manager);
    CSimMeshVisual* visual = ObjectCreate<CSimMeshVisual>(simManager, *fileName, 0, nullptr, error);
    return reinterpret_cast<KvSimMeshVisual*>(static_cast<CObject*>(visual));
}
