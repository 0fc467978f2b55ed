// Exports: registry access.
#include "korvanel/foundation/Registry.h"

#include "foundation/core/LibInit.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/registry/RegistryApp.h"

#include <cstring>

static_assert(sizeof(KvGUID) == sizeof(GUID));

KvRegistryApp* GetAppReg() {
    if (!LibIsStarted())
        return nullptr;
    return reinterpret_cast<KvRegistryApp*>(static_cast<CObject*>(RegistryAppInstance()));
}

KvGUID _GetUserGUID(KvRegKey root, const StrW* path) {
    GUID guid = GetUserGUID(reinterpret_cast<HKEY>(root), path ? *path : StrW());
    KvGUID out;
    std::memcpy(&out, &guid, sizeof out);
    return out;
}
