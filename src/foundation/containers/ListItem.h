// What the lists share about their items: deleting an owned one, ordering and the binary search.
#pragma once

#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"

#include <cstdint>
#include <type_traits>

// Engine objects go through their virtual destructor (which frees on the library heap); untyped
// blocks and plain records were allocated on the library heap and are freed there. Null is skipped.
template <typename T>
void ListDeleteItem(T* item) {
    if (!item)
        return;
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<Plain>) {
        MemMgrHeapFree(const_cast<void*>(static_cast<const volatile void*>(item)));
    } else if constexpr (std::is_base_of_v<CObject, Plain>) {
        delete const_cast<Plain*>(item);
    } else {
        Plain* record = const_cast<Plain*>(item);
        record->~Plain();
        MemMgrHeapFree(record);
    }
}

// A compare result with its sign flipped for descending order; normalised first so that -INT_MIN
// cannot overflow.
inline int32_t ListOrdered(int32_t result, bool descending) {
    if (!descending)
        return result;
    return result < 0 ? 1 : (result > 0 ? -1 : 0);
}

// Binary search of an ordered run of `count` items; orderAt(i) compares item i with the key, the
// list's direction applied (negative, 0 or positive). True and the index of an equal item (the first
// one a probe meets), or false and the insert position.
template <typename OrderAt>
bool ListFindSorted(int32_t count, OrderAt orderAt, int32_t* index) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t r = orderAt(mid);
        if (r < 0) {
            lo = mid + 1;
            continue;
        }
        hi = mid - 1;
        if (r == 0) {
            *index = mid;
            return true;
        }
    }
    *index = lo;
    return false;
}
