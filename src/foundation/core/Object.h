// CObject, the root of the engine's classes, and creation on the library heap.
#pragma once

#include "foundation/core/MemMgr.h"
#include "korvanel/Object.hpp"

#include <cstddef>
#include <new>
#include <utility>

// Engine objects are allocated on the library heap through CObject's class-level functions
// (korvanel/Object.hpp); a global replacement of operator new would capture the host program's
// allocations as well.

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
