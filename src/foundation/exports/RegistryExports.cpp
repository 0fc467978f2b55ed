// Exports: registry access.
#include "korvanel/foundation/Registry.h"

#include "foundation/core/ExportGuard.h"
#include "foundation/core/LibInit.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/registry/RegistryApp.h"

KvRegistryApp* GetAppReg() {
    if (!LibIsStarted())
        return nullptr;
    return ExportGuarded<KvRegistryApp*>(nullptr, nullptr, [] {
        return reinterpret_cast<KvRegistryApp*>(static_cast<CObject*>(RegistryAppInstance()));
    });
}

// Without memory the answer is the null GUID, which no stored GUID is.
KvGUID _GetUserGUID(KvRegKey root, const StrW* path) {
    return ExportGuarded<KvGUID>(
        nullptr, KvGUID{}, [&] { return GetUserGUID(reinterpret_cast<HKEY>(root), path ? *path : StrW()); });
}
