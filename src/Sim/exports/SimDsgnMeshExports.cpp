// Exports: design mesh visuals.
#include "korvanel/SimDsgnMesh.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"

#include "foundation/core/Object.h"

namespace {

// Makes design mesh visuals for a host and converts object handles back to them. A manager handle
// of another kind is refused before anything is built. The variant with a file name also reports
// through its error slot, which is set to 0 before the constructor receives it.
CSimManager* ManagerOf(KvSimManager* manager) { return HandleObjectOf<CSimManager>(manager); }

// A null visual stays null through both casts, so failed creations and failed conversions need no
// test of their own.
KvSimDsgnMeshVisual* HandleOf(CSimDsgnMeshVisual* visual) {
    return reinterpret_cast<KvSimDsgnMeshVisual*>(static_cast<CObject*>(visual));
}

} // namespace

KvSimDsgnMeshVisual* SimDsgnMeshVisualCreate(KvSimManager* manager) {
    if (IsOtherKind<CSimManager>(manager))
        return nullptr;
    return HandleOf(ObjectCreate<CSimDsgnMeshVisual>(ManagerOf(manager)));
}

KvSimDsgnMeshVisual* SimDsgnMeshVisualCreateFromFile(KvSimManager* manager, const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(fileName) || IsOtherKind<CSimManager>(manager)) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    *error = 0;
    return HandleOf(ObjectCreate<CSimDsgnMeshVisual>(ManagerOf(manager), *fileName, error));
}

KvSimDsgnMeshVisual* DynCastCSimDsgnMeshVisual(KvObject* object) {
    return HandleOf(HandleObjectOf<CSimDsgnMeshVisual>(object));
}
