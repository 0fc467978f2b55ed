/* Registry access: the program's registry object and the per-user GUID. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Strings.h"

/* A registry key handle; the two hive roots are predefined and never closed. */
typedef struct KvRegKeyObject* KvRegKey;
#define KV_HKEY_CURRENT_USER ((KvRegKey)(uintptr_t)0x80000001u)
#define KV_HKEY_LOCAL_MACHINE ((KvRegKey)(uintptr_t)0x80000002u)

/* The program's registry access object, owned by the library: made by the application start,
 * null before it and after the library ended. A C++ host calls its virtual operations. */
typedef struct KvRegistryApp KvRegistryApp;

KORVANEL_BEGIN_DECLS

KORVANEL_API KvRegistryApp* GetAppReg(void);
/* The binary value "UserGUID" under root\path; when it is missing or all zero a new GUID is made,
 * stored there (a failed store is ignored) and returned. `path` may be null for the root itself. */
KORVANEL_API KvGUID _GetUserGUID(KvRegKey root, const StrW* path);

KORVANEL_END_DECLS
