// CItemArray<T>: a growable array of plain elements stored by value on the library heap.
#pragma once

#include "foundation/containers/Growth.h"
#include "foundation/core/MemMgr.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Elements are copied by bytes and new ones are zero-filled, so only plain data belongs here.
template <typename T>
class CItemArray {
    static_assert(std::is_trivially_copyable_v<T>, "CItemArray holds plain data only");

public:
    int32_t capacity = 0; // elements allocated
    int32_t count = 0;    // elements in use
    T* data = nullptr;    // capacity elements; null while capacity is 0

    CItemArray() = default;
    CItemArray(const CItemArray&) = delete;
    CItemArray& operator=(const CItemArray&) = delete;
    ~CItemArray() { Clear(); }

    T& operator[](int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return data[index];
    }

    // The element may live in this array: it is copied before the block can move.
    void Add(const T& element) {
        T copy;
        std::memcpy(static_cast<void*>(&copy), &element, sizeof(T));
        if (count == capacity)
            Grow();
        std::memcpy(static_cast<void*>(data + count), &copy, sizeof(T));
        ++count;
    }

    // Growing sets the capacity to exactly n when needed and zero-fills; shrinking only lowers count.
    void SetCount(int32_t n) {
        assert(n >= 0 && "negative count");
        if (n == count)
            return;
        ArraySetCount(data, capacity, count, n);
    }

    void SetCapacity(int32_t n) {
        assert(n >= 0 && "negative capacity");
        if (n == capacity)
            return;
        if (count > n)
            count = n;
        Reallocate(n);
    }

    void Grow() { Reallocate(GrowCapacity(capacity)); }

    void Clear() {
        if (capacity == 0)
            return;
        count = 0;
        Reallocate(0);
    }

    void Assign(const CItemArray& other) {
        if (&other == this)
            return;
        if (capacity != other.count)
            Reallocate(other.count);
        count = other.count;
        if (count > 0)
            std::memcpy(static_cast<void*>(data), other.data, size_t(count) * sizeof(T));
    }

private:
    void Reallocate(int32_t n) { ArrayReallocate(data, capacity, n); }
};
