// Exports: the library heap and engine objects.
#include "korvanel/foundation/Memory.h"

#include "foundation/core/MemMgr.h"
#include "foundation/exports/Handles.h"

void* MemMgrMalloc(uint32_t size) { return MemMgrHeapAlloc(size); }

void MemMgrFree(void* block) { MemMgrHeapFree(block); }

void* MemMgrRealloc(void* block, uint32_t size) {
    return MemMgrHeapRealloc(block, size);
}

bool IsDebugBuild() { return false; }

void ObjectDelete(KvObject* object) { ObjectDestroy(ToObject(object)); }
