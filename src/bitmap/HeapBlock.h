// HeapBlock<T>: a work block of plain elements on the library heap for the length of one call.
#pragma once

#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Sized in 64 bits (a picture's work block may pass 2^31 bytes); at least one element, so that the
// block is never null even for an empty picture.
template <typename T>
class HeapBlock {
    static_assert(std::is_trivially_copyable_v<T>, "HeapBlock holds plain data only");

public:
    enum Fill { kUninitialised, kZeroed };

    explicit HeapBlock(int64_t count, Fill fill = kUninitialised)
        : data(static_cast<T*>(MemMgrHeapAllocOrThrow(Bytes(count)))) {
        if (fill == kZeroed)
            std::memset(static_cast<void*>(data), 0, Bytes(count));
    }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    ~HeapBlock() { MemMgrHeapFree(data); }

    T* const data;

private:
    static size_t Bytes(int64_t count) { return size_t(std::max<int64_t>(count, 1)) * sizeof(T); }
};
