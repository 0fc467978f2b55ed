// Exports: registry access.
#include "korvanel/foundation/Registry.h"

#include "foundation/core/LibInit.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/registry/RegistryApp.h"

KvRegistryApp* GetAppReg() {
    if (!LibIsStarted())
        return nullptr;
    return reinterpret_cast<KvRegistryApp*>(static_cast<CObject*>(RegistryAppInstance()));
}

KvGUID _GetUserGUID(KvRegKey root, const StrW* path) {
    return GetUserGUID(reinterpret_cast<HKEY>(root), path ? *path : StrW());
}
