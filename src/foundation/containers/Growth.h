// The one growth rule of every list and array of the library, and the block moves they share.
#pragma once

#include "foundation/core/MemMgr.h"

#include <cstdint>
#include <cstring>

// From empty the capacities run 4, 8, 12, 28, 44, 60, 76, 95, 118, ...: + 4 up to 8, + 16 up to 64,
// then + a quarter.
constexpr int32_t GrowCapacity(int32_t capacity) {
    if (capacity <= 8)
        return capacity + 4;
    if (capacity <= 64)
        return capacity + 16;
    return capacity + capacity / 4;
}

// The helpers below move elements by their bytes: they serve pointers and plain records only.

// Sets a heap block to exactly n elements (0 frees it and leaves null). Out of memory throws and
// leaves block and capacity as they were.
template <typename E>
void ArrayReallocate(E*& block, int32_t& capacity, int32_t n) {
    if (n == 0) {
        MemMgrHeapFree(block);
        block = nullptr;
    } else {
        block = static_cast<E*>(MemMgrHeapReallocOrThrow(block, size_t(n) * sizeof(E)));
    }
    capacity = n;
}

// Room for one element at `index` of items[0 .. count - 1]: a full block grows by the rule, then the
// elements from `index` on move up one place. The caller stores the element and raises the count.
template <typename E>
void ArrayOpenSlot(E*& items, int32_t& capacity, int32_t count, int32_t index) {
    if (count == capacity)
        ArrayReallocate(items, capacity, GrowCapacity(capacity));
    std::memmove(static_cast<void*>(items + index + 1), items + index, size_t(count - index) * sizeof(E));
}

// The elements after `index` move down one place over it; the caller lowers the count.
template <typename E>
void ArrayCloseSlot(E* items, int32_t count, int32_t index) {
    std::memmove(static_cast<void*>(items + index), items + index + 1, size_t(count - index - 1) * sizeof(E));
}

// Growing sets the capacity to exactly n when needed and zero-fills the new elements; shrinking only
// lowers the count.
template <typename E>
void ArraySetCount(E*& items, int32_t& capacity, int32_t& count, int32_t n) {
    if (n > capacity)
        ArrayReallocate(items, capacity, n);
    if (n > count)
        std::memset(static_cast<void*>(items + count), 0, size_t(n - count) * sizeof(E));
    count = n;
}
