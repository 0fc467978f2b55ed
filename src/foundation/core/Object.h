// CObject, the root of the engine's classes, and creation on the library heap.
#pragma once

#include "foundation/core/MemMgr.h"

#include <cstddef>
#include <new>
#include <utility>

// Engine objects are allocated on the library heap through these class-level functions; a global
// replacement of operator new would capture the host program's allocations as well.
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject() = default;

    // A heap that yields nothing (no out-of-memory reaction installed) throws std::bad_alloc here;
    // creation functions that must answer null use ObjectCreate instead.
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void* operator new[](size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
    static void operator delete[](void* block) noexcept { MemMgrHeapFree(block); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// Asks the heap for the object's size and constructs only when a block came back; null otherwise.
template <typename T, typename... Args>
T* ObjectCreate(Args&&... args) {
    void* block = MemMgrHeapAlloc(sizeof(T));
    if (!block)
        return nullptr;
    try {
        return ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        MemMgrHeapFree(block);
        throw;
    }
}

// Deletes through the virtual destructor; null is ignored.
inline void ObjectDestroy(CObject* object) { delete object; }
