// Exports: mesh visuals.
#include "korvanel/SimMesh.h"

#include "Sim/Mesh/SimMeshVisual.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/Object.h"

KvSimMeshVisual* SimMeshVisualCreate(KvSimManager* manager, const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    *error = 0;
    auto* simManager = static_cast<CSimManager*>(reinterpret_cast<CObject*>(manager));
    CSimMeshVisual* visual = ObjectCreate<CSimMeshVisual>(simManager, *fileName, 0, nullptr, error);
    return reinterpret_cast<KvSimMeshVisual*>(static_cast<CObject*>(visual));
}
