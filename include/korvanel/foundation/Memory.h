/* The library heap and engine objects. */
#pragma once

#include "korvanel/Export.h"

KORVANEL_BEGIN_DECLS

/* A block of at least `size` bytes (1 for 0) from the library heap; free with MemMgrFree. Null
 * when the heap cannot supply it; once the library is started an exhausted heap throws instead. */
KORVANEL_API void* MemMgrMalloc(uint32_t size);
/* Null is ignored. */
KORVANEL_API void MemMgrFree(void* block);
/* Null block: allocates. Size 0: frees and returns null. On failure the old block stays valid. */
KORVANEL_API void* MemMgrRealloc(void* block, uint32_t size);
/* False: this library is a release build. */
KORVANEL_API bool IsDebugBuild(void);
/* Deletes an engine object that the host owns; null is ignored. */
KORVANEL_API void ObjectDelete(KvObject* object);

KORVANEL_END_DECLS
