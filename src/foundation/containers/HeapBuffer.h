// CHeapBuffer<T>: a fixed-size block of plain elements that is replaced, not resized.
#pragma once

#include "foundation/core/MemMgr.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Its users refill the block completely after every size change, so SetSize never copies.
template <typename T>
class CHeapBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "CHeapBuffer holds plain data only");

public:
    int32_t count = 0; // elements
    T* data = nullptr; // count elements; null when count is 0 or less

    explicit CHeapBuffer(int32_t n = 0) { SetSize(n); }
    CHeapBuffer(const CHeapBuffer&) = delete;
    CHeapBuffer& operator=(const CHeapBuffer&) = delete;
    ~CHeapBuffer() { MemMgrHeapFree(data); }

    T& operator[](int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return data[index];
    }

    // Same size: contents kept. Another size: a new block with undefined contents.
    void SetSize(int32_t n) {
        if (n == count)
            return;
        MemMgrHeapFree(data);
        data = nullptr;
        count = 0; // a failed allocation leaves an empty buffer, not a dangling one
        if (n > 0)
            data = MemMgrAllocArray<T>(size_t(n));
        count = n;
    }

    // Takes over a library-heap block of n elements (freed with MemMgrHeapFree); the old block is freed.
    void Adopt(T* block, int32_t n) {
        MemMgrHeapFree(data);
        data = n > 0 ? block : nullptr;
        count = n > 0 ? n : 0;
        if (n <= 0)
            MemMgrHeapFree(block);
    }

    // A new block holding the n elements; n 0 empties.
    void Assign(const T* elements, int32_t n) {
        SetSize(n);
        if (n > 0)
            std::memcpy(static_cast<void*>(data), elements, size_t(n) * sizeof(T));
    }

    void Swap(CHeapBuffer& other) noexcept {
        std::swap(count, other.count);
        std::swap(data, other.data);
    }

    // The first element, then copies in blocks that double in size.
    void Fill(const T& value) {
        if (count <= 0)
            return;
        std::memcpy(static_cast<void*>(data), &value, sizeof(T));
        size_t done = 1;
        size_t total = size_t(count);
        while (done < total) {
            size_t block = done < total - done ? done : total - done;
            std::memcpy(static_cast<void*>(data + done), data, block * sizeof(T));
            done += block;
        }
    }
};
