// Exports: design mesh visuals.
#include "korvanel/SimDsgnMesh.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/Object.h"

namespace {

CSimManager* ManagerOf(KvSimManager* manager) { return static_cast<CSimManager*>(reinterpret_cast<CObject*>(manager)); }

KvSimDsgnMeshVisual* HandleOf(CSimDsgnMeshVisual* visual) {
    return reinterpret_cast<KvSimDsgnMeshVisual*>(static_cast<CObject*>(visual));
}

} // namespace

KvSimDsgnMeshVisual* SimDsgnMeshVisualCreate(KvSimManager* manager) {
    return HandleOf(ObjectCreate<CSimDsgnMeshVisual>(ManagerOf(manager)));
}

KvSimDsgnMeshVisual* SimDsgnMeshVisualCreateFromFile(KvSimManager* manager, const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    *error = 0;
    return HandleOf(ObjectCreate<CSimDsgnMeshVisual>(ManagerOf(manager), *fileName, error));
}

KvSimDsgnMeshVisual* DynCastCSimDsgnMeshVisual(KvObject* object) {
    return HandleOf(dynamic_cast<CSimDsgnMeshVisual*>(reinterpret_cast<CObject*>(object)));
}
