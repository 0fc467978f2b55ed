// How a list that owns its items deletes one, for every kind of item the lists are made for.
#pragma once

#include "foundation/MemMgr.h"
#include "foundation/Object.h"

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
