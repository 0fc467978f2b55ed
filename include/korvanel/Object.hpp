// CObject, the root of every engine object, as C++ hosts see it.
//
// Objects that the exports hand out are reached from C++ through abstract classes (the .hpp headers
// beside this one) that derive from CObject alone, so that the handle a C export returns, the
// CObject and the interface share one address: a host converts with KvInterfaceOf and frees with
// ObjectDelete (or delete, which runs the engine's own destructor and heap). Hosts never create
// engine objects themselves; only the engine's build sees the allocation functions.
#pragma once

#include "korvanel/Export.h"

#ifdef KORVANEL_INTERNAL
#include "foundation/core/MemMgr.h"
#include <cstddef>
#endif

class CObject {
public:
    virtual ~CObject() = default;

#ifdef KORVANEL_INTERNAL
    // A heap that yields nothing (no out-of-memory reaction installed) throws std::bad_alloc here;
    // creation functions that must answer null use ObjectCreate instead.
    static void* operator new(std::size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void* operator new[](std::size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
    static void operator delete[](void* block) noexcept { MemMgrHeapFree(block); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
#endif

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The C++ interface of an object handle: Interface derives from CObject alone, and the handle is the
// object's CObject address. Null stays null.
template <typename Interface, typename Handle>
Interface* KvInterfaceOf(Handle* handle) {
    return static_cast<Interface*>(reinterpret_cast<CObject*>(handle));
}
