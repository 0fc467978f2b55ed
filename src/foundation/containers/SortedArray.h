// CSortedArray<T>: an always-sorted array of plain values found by binary search.
#pragma once

#include "foundation/containers/Growth.h"
#include "foundation/containers/ListItem.h"
#include "foundation/core/MemMgr.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class CSortedArray {
    static_assert(std::is_trivially_copyable_v<T>, "CSortedArray holds plain data only");

public:
    // Pointers to two elements: negative, 0 or positive.
    using CompareFunc = int32_t (*)(const T* a, const T* b);

    int32_t capacity = 0;
    CompareFunc compare = nullptr;
    int32_t orderSign = 1; // 1 ascending, -1 descending
    int32_t count = 0;
    bool allowDuplicates = true;
    T* items = nullptr; // capacity elements by value; null while capacity is 0

    explicit CSortedArray(CompareFunc compareFunc = nullptr) : compare(compareFunc) {}
    CSortedArray(const CSortedArray&) = delete;
    CSortedArray& operator=(const CSortedArray&) = delete;
    ~CSortedArray() { Clear(); }

    const T& operator[](int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return items[index];
    }

    // Returns the element's index, or -1 for a refused duplicate.
    int32_t Add(const T& element) {
        T copy; // the element may live in this array, whose block can move
        std::memcpy(static_cast<void*>(&copy), &element, sizeof(T));
        int32_t index;
        if (FindSorted(copy, &index) && !allowDuplicates)
            return -1;
        ArrayOpenSlot(items, capacity, count, index);
        std::memcpy(static_cast<void*>(items + index), &copy, sizeof(T));
        ++count;
        return index;
    }

    bool FindSorted(const T& element, int32_t* index) const {
        assert(compare && "sorted array without a compare function");
        auto orderAt = [&](int32_t i) { return ListOrdered(compare(items + i, &element), orderSign < 0); };
        return ListFindSorted(count, orderAt, index);
    }

    void SetCount(int32_t n) {
        assert(n >= 0 && "negative count");
        if (n == count)
            return;
        ArraySetCount(items, capacity, count, n);
    }

    void Grow() { Reallocate(GrowCapacity(capacity)); }

    void Clear() {
        if (capacity == 0)
            return;
        count = 0;
        Reallocate(0);
    }

private:
    void Reallocate(int32_t n) { ArrayReallocate(items, capacity, n); }
};
